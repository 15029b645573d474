#include "support/test_desktop.hpp"

#include <fcntl.h>
#include <gio/gio.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>
#include <png.h>
#include <xcb/xcb.h>
#include <xcb/xtest.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <regex>
#include <sstream>
#include <stdexcept>
#include <functional>
#include <thread>
#include <utility>

namespace tarvik::testing {

namespace {

namespace fs = std::filesystem;

// Long enough for a loaded machine; a peer that takes longer counts as not starting.
constexpr int startLimitMilliseconds = 20000;
// How long an application may take to join the accessibility bus: Firefox took up to 33 s on a
// loaded machine, so three times that. A program that ends meanwhile ends the wait at once.
constexpr int applicationJoinLimitMilliseconds = 100000;

// Whether the process is gone or has ended and waits to be reaped.
bool processHasEnded(pid_t processIdentifier) {
    std::ifstream stat("/proc/" + std::to_string(processIdentifier) + "/stat");
    std::string line;
    if (!std::getline(stat, line)) return true;
    const size_t name = line.rfind(')');
    return name == std::string::npos || line.compare(name, 3, ") Z") == 0 || line.compare(name, 3, ") X") == 0;
}

std::optional<std::string> programPath(const std::string& name) {
    if (name.find('/') != std::string::npos) return access(name.c_str(), X_OK) == 0 ? std::optional(name) : std::nullopt;
    std::string path = std::getenv("PATH") ? std::getenv("PATH") : "/usr/bin:/bin";
    path += ":/usr/libexec:/usr/lib/at-spi2-core";
    size_t start = 0;
    while (start <= path.size()) {
        const size_t end = path.find(':', start);
        const std::string folder = path.substr(start, end == std::string::npos ? std::string::npos : end - start);
        if (!folder.empty()) {
            const std::string candidate = folder + "/" + name;
            if (access(candidate.c_str(), X_OK) == 0) return candidate;
        }
        if (end == std::string::npos) break;
        start = end + 1;
    }
    return std::nullopt;
}

// Reads one line from a descriptor a child writes to, within the start limit.
std::optional<std::string> readLine(int descriptor) {
    std::string line;
    for (;;) {
        pollfd entry{.fd = descriptor, .events = POLLIN, .revents = 0};
        const int ready = poll(&entry, 1, startLimitMilliseconds);
        if (ready < 0 && errno == EINTR) continue;
        if (ready <= 0) return std::nullopt;
        char character = 0;
        const ssize_t count = read(descriptor, &character, 1);
        if (count < 0 && errno == EINTR) continue;
        if (count <= 0) return line.empty() ? std::nullopt : std::optional(line);
        if (character == '\n') return line;
        line += character;
    }
}

struct GObjectDeleter {
    void operator()(gpointer object) const { g_object_unref(object); }
};
using Connection = std::unique_ptr<GDBusConnection, GObjectDeleter>;

Connection connect(const std::string& address) {
    GError* error = nullptr;
    GDBusConnection* connection = g_dbus_connection_new_for_address_sync(
        address.c_str(),
        static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                          G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
        nullptr, nullptr, &error);
    if (error) g_error_free(error);
    return Connection(connection);
}

// Waits until `name` has an owner on the bus, within the start limit.
bool waitForName(GDBusConnection* connection, const char* name) {
    GMainContext* context = g_main_context_new();
    g_main_context_push_thread_default(context);
    bool appeared = false;
    bool timedOut = false;
    const guint watch = g_bus_watch_name_on_connection(
        connection, name, G_BUS_NAME_WATCHER_FLAGS_NONE,
        [](GDBusConnection*, const gchar*, const gchar*, gpointer flag) { *static_cast<bool*>(flag) = true; }, nullptr,
        &appeared, nullptr);
    GSource* limit = g_timeout_source_new(startLimitMilliseconds);
    g_source_set_callback(
        limit, [](gpointer flag) -> gboolean { *static_cast<bool*>(flag) = true; return G_SOURCE_REMOVE; }, &timedOut,
        nullptr);
    g_source_attach(limit, context);
    while (!appeared && !timedOut) g_main_context_iteration(context, TRUE);
    g_source_destroy(limit);
    g_source_unref(limit);
    g_bus_unwatch_name(watch);
    while (g_main_context_iteration(context, FALSE)) {
    }
    g_main_context_pop_thread_default(context);
    g_main_context_unref(context);
    return appeared;
}

std::optional<std::string> askAccessibilityBusAddress(GDBusConnection* session) {
    GError* error = nullptr;
    GVariant* reply = g_dbus_connection_call_sync(session, "org.a11y.Bus", "/org/a11y/bus", "org.a11y.Bus", "GetAddress",
                                                  nullptr, G_VARIANT_TYPE("(s)"), G_DBUS_CALL_FLAGS_NO_AUTO_START,
                                                  startLimitMilliseconds, nullptr, &error);
    if (!reply) {
        g_error_free(error);
        return std::nullopt;
    }
    const gchar* address = nullptr;
    g_variant_get(reply, "(&s)", &address);
    std::string result = address;
    g_variant_unref(reply);
    return result;
}

bool startRegistry(GDBusConnection* accessibility) {
    GError* error = nullptr;
    GVariant* reply = g_dbus_connection_call_sync(accessibility, "org.a11y.atspi.Registry", "/org/a11y/atspi/accessible/root",
                                                  "org.a11y.atspi.Accessible", "GetChildren", nullptr, nullptr,
                                                  G_DBUS_CALL_FLAGS_NONE, startLimitMilliseconds, nullptr, &error);
    if (!reply) {
        g_error_free(error);
        return false;
    }
    g_variant_unref(reply);
    return true;
}

bool switchAccessibilityOn(GDBusConnection* session) {
    GError* error = nullptr;
    GVariant* reply = g_dbus_connection_call_sync(
        session, "org.a11y.Bus", "/org/a11y/bus", "org.freedesktop.DBus.Properties", "Set",
        g_variant_new("(ssv)", "org.a11y.Status", "IsEnabled", g_variant_new_boolean(TRUE)), nullptr,
        G_DBUS_CALL_FLAGS_NO_AUTO_START, startLimitMilliseconds, nullptr, &error);
    if (!reply) {
        g_error_free(error);
        return false;
    }
    g_variant_unref(reply);
    return true;
}

}  // namespace

std::unique_ptr<TestDesktop> TestDesktop::start(Options options, std::string& whyNot) {
    for (const char* program : {"Xvfb", "dbus-daemon"}) {
        if (!programPath(program)) {
            whyNot = std::string(program) + " is not installed (scripts/install-deps installs it)";
            return nullptr;
        }
    }
    if (options.accessibility && !programPath("at-spi-bus-launcher")) {
        whyNot = "at-spi-bus-launcher is not installed (scripts/install-deps installs at-spi2-core)";
        return nullptr;
    }
    if (options.keyring && !programPath("gnome-keyring-daemon")) {
        whyNot = "gnome-keyring-daemon is not installed (scripts/install-deps installs gnome-keyring)";
        return nullptr;
    }

    std::unique_ptr<TestDesktop> desktop(new TestDesktop());
    char pattern[] = "/tmp/tarvik-desktop-XXXXXX";
    if (!mkdtemp(pattern)) {
        whyNot = std::string("no temporary folder: ") + std::strerror(errno);
        return nullptr;
    }
    desktop->folder_ = pattern;
    fs::create_directories(desktop->folder_ / "runtime");
    fs::permissions(desktop->folder_ / "runtime", fs::perms::owner_all, fs::perm_options::replace);
    fs::create_directories(desktop->folder_ / "home");

    try {
        // The X server writes the display it chose to a descriptor once it accepts connections.
        int displayPipe[2];
        if (pipe2(displayPipe, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
        desktop->spawn({"Xvfb", "-displayfd", "3", "-nolisten", "tcp", "-screen", "0", options.screen + "x24", "-noreset"},
                       {}, Descriptors{.third = displayPipe[1]});
        close(displayPipe[1]);
        const std::optional<std::string> display = readLine(displayPipe[0]);
        close(displayPipe[0]);
        if (!display || display->empty()) {
            whyNot = "the X server (Xvfb) did not start";
            return nullptr;
        }
        desktop->display_ = ":" + *display;

        int busPipe[2];
        if (pipe2(busPipe, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
        // The session bus lies where a systemd user session puts it: "bus" in the runtime folder.
        desktop->spawn({"dbus-daemon", "--session", "--nofork", "--nopidfile", "--print-address=3",
                        "--address=unix:path=" + (desktop->folder_ / "runtime" / "bus").string()},
                       desktop->environment(), Descriptors{.third = busPipe[1]});
        close(busPipe[1]);
        const std::optional<std::string> address = readLine(busPipe[0]);
        close(busPipe[0]);
        if (!address || address->empty()) {
            whyNot = "the D-Bus session bus (dbus-daemon) did not start";
            return nullptr;
        }
        desktop->sessionBusAddress_ = *address;

        if (options.accessibility) {
            Connection session = connect(desktop->sessionBusAddress_);
            if (!session) {
                whyNot = "the private D-Bus session bus refused a connection";
                return nullptr;
            }
            desktop->spawn({"at-spi-bus-launcher", "--launch-immediately"}, desktop->environment(), {});
            std::optional<std::string> bus;
            if (waitForName(session.get(), "org.a11y.Bus")) bus = askAccessibilityBusAddress(session.get());
            if (!bus || bus->empty()) {
                whyNot = "the accessibility bus (at-spi-bus-launcher) did not start";
                return nullptr;
            }
            desktop->accessibilityBusAddress_ = *bus;
            // The registry runs before any application starts, as on a person's desktop, so an
            // application is listed once it has started.
            Connection accessibility = connect(desktop->accessibilityBusAddress_);
            if (!accessibility || !startRegistry(accessibility.get())) {
                whyNot = "the accessibility registry (at-spi2-registryd) did not start";
                return nullptr;
            }
            if (options.accessibilitySwitchedOn && !switchAccessibilityOn(session.get())) {
                whyNot = "the accessibility bus refused to switch accessibility on";
                return nullptr;
            }
        }

        if (options.keyring) {
            int inputPipe[2];
            if (pipe2(inputPipe, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
            // The daemon reads the login password from its standard input and creates the login
            // keyring with it, unlocked, as the default collection (an empty password creates none,
            // and storing would then wait on a prompt for a new keyring).
            desktop->spawn({"gnome-keyring-daemon", "--foreground", "--unlock", "--components=secrets"},
                           desktop->environment(), Descriptors{.input = inputPipe[0]});
            close(inputPipe[0]);
            static constexpr char password[] = "tarvik-test-keyring";
            [[maybe_unused]] const ssize_t written = write(inputPipe[1], password, sizeof(password) - 1);
            close(inputPipe[1]);
            Connection session = connect(desktop->sessionBusAddress_);
            if (!session || !waitForName(session.get(), "org.freedesktop.secrets")) {
                whyNot = "the keyring (gnome-keyring-daemon) did not start";
                return nullptr;
            }
        }
    } catch (const std::exception& error) {
        whyNot = error.what();
        return nullptr;
    }
    desktop->setProcessEnvironment();
    return desktop;
}

TestDesktop::~TestDesktop() {
    for (const auto& [name, value] : savedEnvironment_) {
        if (value) setenv(name.c_str(), value->c_str(), 1);
        else unsetenv(name.c_str());
    }
    // Programs first, then the buses, the X server last: each peer goes before what it uses.
    while (!children_.empty()) {
        const Child child = children_.back();
        children_.pop_back();
        stop(child.processIdentifier, child.name == "Xvfb" ? SIGTERM : SIGKILL);
        closeOutput(child.output, child.drain);
    }
    for (const auto& [output, drain] : finishedOutputs_) closeOutput(output, drain);
    std::error_code ignored;
    if (!folder_.empty()) fs::remove_all(folder_, ignored);
}

std::map<std::string, std::string> TestDesktop::environment() const {
    std::map<std::string, std::string> result;
    for (char** entry = environ; *entry; ++entry) {
        const std::string text = *entry;
        const size_t equals = text.find('=');
        if (equals != std::string::npos) result[text.substr(0, equals)] = text.substr(equals + 1);
    }
    for (const char* name : {"NO_AT_BRIDGE", "AT_SPI_BUS_ADDRESS", "DBUS_SESSION_BUS_ADDRESS", "WAYLAND_DISPLAY",
                             "QT_QPA_PLATFORM", "GTK_MODULES", "DBUS_SYSTEM_BUS_ADDRESS"}) {
        result.erase(name);
    }
    result["DISPLAY"] = display_;
    result["XDG_RUNTIME_DIR"] = (folder_ / "runtime").string();
    result["HOME"] = (folder_ / "home").string();
    result["XDG_CONFIG_HOME"] = (folder_ / "home" / ".config").string();
    result["XDG_DATA_HOME"] = (folder_ / "home" / ".local" / "share").string();
    result["XDG_CACHE_HOME"] = (folder_ / "home" / ".cache").string();
    result["XDG_SESSION_TYPE"] = "x11";
    result["GSETTINGS_BACKEND"] = "memory";
    result["GDK_BACKEND"] = "x11";
    result["QT_QPA_PLATFORM"] = "xcb";
#if defined(__SANITIZE_ADDRESS__)
    // Mesa's software GL driver, which GLX loads for a Qt window here, keeps blocks in its statics
    // and is unloaded before the leak check runs, so they read as leaks of an unknown module that
    // no suppression can name. Under AddressSanitizer, Qt programs draw without GL instead.
    result.emplace("QT_XCB_GL_INTEGRATION", "none");
    result.emplace("QT_QUICK_BACKEND", "software");
    // The software renderer keeps its textures to the end of the process; Qt is built without
    // frame pointers, so only the slow unwinder follows them out of Qt to the frames the library
    // suppressions name.
    std::string& leakOptions = result["LSAN_OPTIONS"];
    leakOptions += (leakOptions.empty() ? "" : ":") + std::string("fast_unwind_on_malloc=0");
#endif
    // Programs find the accessibility bus through the session bus, as on a person's desktop (Qt's
    // bridge stays off when handed the address directly).
    if (!sessionBusAddress_.empty()) result["DBUS_SESSION_BUS_ADDRESS"] = sessionBusAddress_;
    return result;
}

// Starts a child that dies with this process. `output` is the parent's end of the child's
// standard output, closed with the child.
pid_t TestDesktop::spawn(const std::vector<std::string>& arguments, const std::map<std::string, std::string>& environment,
                         Descriptors descriptors, int output) {
    const std::optional<std::string> path = programPath(arguments.at(0));
    if (!path) throw std::runtime_error(arguments.at(0) + " is not installed");
    // Everything the child needs is built before fork: after it only async-signal-safe calls.
    std::vector<std::string> environmentText;
    for (const auto& [name, value] : environment) environmentText.push_back(name + "=" + value);
    std::vector<char*> argv;
    for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    std::vector<char*> envp;
    for (std::string& entry : environmentText) envp.push_back(entry.data());
    envp.push_back(nullptr);
    const bool inheritEnvironment = environment.empty();
    const pid_t parent = getpid();

    const pid_t child = fork();
    if (child < 0) throw std::runtime_error(std::string("fork failed: ") + std::strerror(errno));
    if (child == 0) {
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        if (getppid() != parent) _exit(127);
        setpgid(0, 0);
        const int devNull = open("/dev/null", O_RDWR);
        dup2(descriptors.input >= 0 ? descriptors.input : devNull, 0);
        if (descriptors.output >= 0) dup2(descriptors.output, 1);
        if (descriptors.error >= 0) dup2(descriptors.error, 2);
        if (descriptors.third >= 0) dup2(descriptors.third, 3);
        for (int descriptor = descriptors.third >= 0 ? 4 : 3; descriptor < 1024; ++descriptor) close(descriptor);
        if (inheritEnvironment) execv(path->c_str(), argv.data());
        else execve(path->c_str(), argv.data(), envp.data());
        _exit(127);
    }
    children_.push_back(Child{child, arguments.at(0), output, nullptr});
    return child;
}

// Each child leads a process group of its own, so what it started (the accessibility bus's
// daemon, a registry it activated) goes with it.
void TestDesktop::stop(pid_t processIdentifier, int signal) {
    if (signal != SIGKILL) {
        const int descriptor = static_cast<int>(syscall(SYS_pidfd_open, processIdentifier, 0));
        ::kill(-processIdentifier, signal);
        ::kill(-processIdentifier, SIGCONT);
        bool ended = false;
        if (descriptor >= 0) {
            pollfd entry{.fd = descriptor, .events = POLLIN, .revents = 0};
            ended = poll(&entry, 1, 5000) == 1;
            close(descriptor);
        }
        if (!ended) ::kill(-processIdentifier, SIGKILL);
    }
    ::kill(-processIdentifier, SIGKILL);
    int status = 0;
    while (waitpid(processIdentifier, &status, 0) < 0 && errno == EINTR) {
    }
}

void TestDesktop::setProcessEnvironment() {
    const std::map<std::string, std::string> values{{"DISPLAY", display_},
                                                    {"DBUS_SESSION_BUS_ADDRESS", sessionBusAddress_},
                                                    {"AT_SPI_BUS_ADDRESS", accessibilityBusAddress_},
                                                    {"XDG_RUNTIME_DIR", (folder_ / "runtime").string()}};
    for (const auto& [name, value] : values) {
        const char* old = std::getenv(name.c_str());
        savedEnvironment_[name] = old ? std::optional<std::string>(old) : std::nullopt;
        if (value.empty()) unsetenv(name.c_str());
        else setenv(name.c_str(), value.c_str(), 1);
    }
    // The system bus of a test is never the machine's: the private session bus stands in for it,
    // so a test's stand-in for a system service (logind) is found where the real one would be.
    const char* systemBus = std::getenv("DBUS_SYSTEM_BUS_ADDRESS");
    savedEnvironment_["DBUS_SYSTEM_BUS_ADDRESS"] = systemBus ? std::optional<std::string>(systemBus) : std::nullopt;
    setenv("DBUS_SYSTEM_BUS_ADDRESS", sessionBusAddress_.c_str(), 1);
}

// Reads a pipe on a thread of its own until it ends or is stopped, keeping what it read for
// readAvailable and copying it to standard error.
class TestDesktop::OutputDrain {
public:
    explicit OutputDrain(int descriptor) : descriptor_(descriptor), thread_([this] { run(); }) {}
    ~OutputDrain() { stop(); }
    OutputDrain(const OutputDrain&) = delete;
    OutputDrain& operator=(const OutputDrain&) = delete;

    void stop() {
        stopping_ = true;
        if (thread_.joinable()) thread_.join();
    }
    std::string take() {
        std::lock_guard lock(mutex_);
        return std::exchange(unread_, {});
    }
    std::string whole() {
        std::lock_guard lock(mutex_);
        return whole_;
    }
    // Waits, within the start limit, for a line of its own; false when the pipe ends first.
    bool waitForLine(const std::string& line) {
        std::unique_lock lock(mutex_);
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(startLimitMilliseconds);
        for (;;) {
            size_t start = 0;
            for (size_t end; (end = unread_.find('\n', start)) != std::string::npos; start = end + 1) {
                if (std::string_view(unread_).substr(start, end - start) == line) {
                    unread_.erase(0, end + 1);
                    return true;
                }
            }
            unread_.erase(0, start);
            if (ended_ || !changed_.wait_until(lock, deadline, [&] { return ended_ || unread_.find('\n') != std::string::npos; }))
                return false;
        }
    }

private:
    void run() {
        char buffer[4096];
        while (!stopping_) {
            pollfd entry{.fd = descriptor_, .events = POLLIN, .revents = 0};
            const int ready = poll(&entry, 1, 100);
            if (ready < 0 && errno == EINTR) continue;
            if (ready < 0) break;
            if (ready == 0) continue;
            const ssize_t count = read(descriptor_, buffer, sizeof buffer);
            if (count < 0 && errno == EINTR) continue;
            if (count <= 0) break;
            (void)!write(STDERR_FILENO, buffer, static_cast<size_t>(count));
            std::lock_guard lock(mutex_);
            unread_.append(buffer, static_cast<size_t>(count));
            whole_.append(buffer, static_cast<size_t>(count));
            changed_.notify_all();
        }
        std::lock_guard lock(mutex_);
        ended_ = true;
        changed_.notify_all();
    }

    const int descriptor_;
    std::atomic<bool> stopping_ = false;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::string unread_;
    // Everything the program wrote, for checks over its whole run.
    std::string whole_;
    bool ended_ = false;
    std::thread thread_;
};

TestDesktop::Program TestDesktop::launch(const std::vector<std::string>& arguments,
                                         const std::map<std::string, std::string>& environment) {
    return launch(arguments, environment, false);
}

TestDesktop::Program TestDesktop::launchWithErrors(const std::vector<std::string>& arguments,
                                                   const std::map<std::string, std::string>& environment) {
    return launch(arguments, environment, true);
}

TestDesktop::Program TestDesktop::launch(const std::vector<std::string>& arguments,
                                         const std::map<std::string, std::string>& environment, bool withErrors) {
    std::map<std::string, std::string> all = this->environment();
    for (const auto& [name, value] : environment) all[name] = value;
    int outputPipe[2];
    if (pipe2(outputPipe, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
    pid_t child = 0;
    try {
        child = spawn(arguments, all,
                      Descriptors{.output = outputPipe[1], .error = withErrors ? outputPipe[1] : -1}, outputPipe[0]);
    } catch (...) {
        close(outputPipe[0]);
        close(outputPipe[1]);
        throw;
    }
    close(outputPipe[1]);
    Program program{child, arguments.at(0), outputPipe[0], nullptr};
    if (withErrors) {
        program.drain = std::make_shared<OutputDrain>(outputPipe[0]);
        for (Child& known : children_) {
            if (known.processIdentifier == child) known.drain = program.drain;
        }
    }
    return program;
}

void TestDesktop::closeOutput(int output, const std::shared_ptr<OutputDrain>& drain) {
    if (drain) drain->stop();
    if (output >= 0) close(output);
}

bool TestDesktop::waitForLine(const Program& program, const std::string& line) {
    if (program.drain) return program.drain->waitForLine(line);
    for (;;) {
        const std::optional<std::string> read = readLine(program.output);
        if (!read) return false;
        if (*read == line) return true;
    }
}

void TestDesktop::kill(const Program& program) {
    for (auto it = children_.begin(); it != children_.end(); ++it) {
        if (it->processIdentifier != program.processIdentifier) continue;
        const int output = it->output;
        const std::shared_ptr<OutputDrain> drain = it->drain;
        children_.erase(it);
        stop(program.processIdentifier, SIGKILL);
        closeOutput(output, drain);
        return;
    }
}

namespace {

bool registryLists(GDBusConnection* accessibility, pid_t processIdentifier) {
    GVariant* reply = g_dbus_connection_call_sync(accessibility, "org.a11y.atspi.Registry", "/org/a11y/atspi/accessible/root",
                                                  "org.a11y.atspi.Accessible", "GetChildren", nullptr,
                                                  G_VARIANT_TYPE("(a(so))"), G_DBUS_CALL_FLAGS_NONE, startLimitMilliseconds,
                                                  nullptr, nullptr);
    if (!reply) return false;
    bool found = false;
    GVariantIter* children = nullptr;
    g_variant_get(reply, "(a(so))", &children);
    const gchar* name = nullptr;
    const gchar* path = nullptr;
    while (!found && g_variant_iter_next(children, "(&s&o)", &name, &path)) {
        GVariant* owner = g_dbus_connection_call_sync(accessibility, "org.freedesktop.DBus", "/org/freedesktop/DBus",
                                                      "org.freedesktop.DBus", "GetConnectionUnixProcessID",
                                                      g_variant_new("(s)", name), G_VARIANT_TYPE("(u)"),
                                                      G_DBUS_CALL_FLAGS_NONE, startLimitMilliseconds, nullptr, nullptr);
        if (!owner) continue;
        guint32 process = 0;
        g_variant_get(owner, "(u)", &process);
        g_variant_unref(owner);
        found = static_cast<pid_t>(process) == processIdentifier;
    }
    g_variant_iter_free(children);
    g_variant_unref(reply);
    return found;
}

}  // namespace

bool TestDesktop::waitForAccessibleApplication(pid_t processIdentifier) const {
    Connection accessibility = connect(accessibilityBusAddress_);
    if (!accessibility) return false;
    GMainContext* context = g_main_context_new();
    g_main_context_push_thread_default(context);
    bool changed = false;
    // The registry announces each application it adds; a short re-check covers a missed one.
    const guint subscription = g_dbus_connection_signal_subscribe(
        accessibility.get(), nullptr, "org.a11y.atspi.Event.Object", "ChildrenChanged", "/org/a11y/atspi/accessible/root",
        nullptr, G_DBUS_SIGNAL_FLAGS_NONE,
        [](GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*, GVariant*, gpointer flag) {
            *static_cast<bool*>(flag) = true;
        },
        &changed, nullptr);
    const gint64 deadline = g_get_monotonic_time() + static_cast<gint64>(applicationJoinLimitMilliseconds) * 1000;
    bool found = registryLists(accessibility.get(), processIdentifier);
    while (!found && g_get_monotonic_time() < deadline && !processHasEnded(processIdentifier)) {
        GSource* recheck = g_timeout_source_new(50);
        g_source_set_callback(
            recheck, [](gpointer flag) -> gboolean { *static_cast<bool*>(flag) = true; return G_SOURCE_REMOVE; }, &changed,
            nullptr);
        g_source_attach(recheck, context);
        while (!changed) g_main_context_iteration(context, TRUE);
        g_source_destroy(recheck);
        g_source_unref(recheck);
        changed = false;
        found = registryLists(accessibility.get(), processIdentifier);
    }
    g_dbus_connection_signal_unsubscribe(accessibility.get(), subscription);
    while (g_main_context_iteration(context, FALSE)) {
    }
    g_main_context_pop_thread_default(context);
    g_main_context_unref(context);
    return found;
}

namespace {

// One short connection to the desktop's X server, for the window manager's part.
struct XConnection {
    xcb_connection_t* connection = nullptr;
    xcb_window_t root = 0;

    explicit XConnection(const std::string& display) {
        connection = xcb_connect(display.c_str(), nullptr);
        if (xcb_connection_has_error(connection)) throw std::runtime_error("no connection to the test X server");
        root = xcb_setup_roots_iterator(xcb_get_setup(connection)).data->root;
    }
    ~XConnection() { xcb_disconnect(connection); }
    XConnection(const XConnection&) = delete;
    XConnection& operator=(const XConnection&) = delete;

    xcb_atom_t atom(const char* name) const {
        xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(
            connection, xcb_intern_atom(connection, 0, static_cast<uint16_t>(std::strlen(name)), name), nullptr);
        const xcb_atom_t result = reply ? reply->atom : static_cast<xcb_atom_t>(XCB_ATOM_NONE);
        std::free(reply);
        return result;
    }
    void setRootCardinal(const char* property, xcb_atom_t type, uint32_t value) const {
        xcb_change_property(connection, XCB_PROP_MODE_REPLACE, root, atom(property), type, 32, 1, &value);
        sync();
    }
    // Waits until the server has handled every request sent so far.
    void sync() const { std::free(xcb_get_input_focus_reply(connection, xcb_get_input_focus(connection), nullptr)); }
};

}  // namespace

std::optional<uint32_t> TestDesktop::clickUntilMenuShows(pid_t processIdentifier, int x, int y) {
    for (int click = 0; click < 6; ++click) {
        // Without --sync: xdotool's wait for a move never ends when the pointer is there already.
        if (run({"xdotool", "mousemove", std::to_string(x), std::to_string(y), "click", "1"}) != 0) return std::nullopt;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        do {
            const std::vector<uint32_t> shown = shownWindows(processIdentifier, "_NET_WM_WINDOW_TYPE_POPUP_MENU");
            if (!shown.empty()) return shown.front();
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        } while (std::chrono::steady_clock::now() < deadline);
    }
    return std::nullopt;
}

std::vector<uint32_t> TestDesktop::shownWindows(pid_t processIdentifier, const std::string& type) const {
    const XConnection x(display_);
    const xcb_atom_t processAtom = x.atom("_NET_WM_PID");
    const xcb_atom_t typeAtom = x.atom("_NET_WM_WINDOW_TYPE");
    const xcb_atom_t wanted = type.empty() ? static_cast<xcb_atom_t>(XCB_ATOM_NONE) : x.atom(type.c_str());
    xcb_query_tree_reply_t* tree = xcb_query_tree_reply(x.connection, xcb_query_tree(x.connection, x.root), nullptr);
    if (!tree) return {};
    std::vector<uint32_t> found;
    const xcb_window_t* children = xcb_query_tree_children(tree);
    for (int index = 0; index < xcb_query_tree_children_length(tree); ++index) {
        xcb_get_property_reply_t* process = xcb_get_property_reply(
            x.connection, xcb_get_property(x.connection, 0, children[index], processAtom, XCB_ATOM_CARDINAL, 0, 1), nullptr);
        const bool ours = process && xcb_get_property_value_length(process) == 4 &&
                          *static_cast<const uint32_t*>(xcb_get_property_value(process)) ==
                              static_cast<uint32_t>(processIdentifier);
        std::free(process);
        if (!ours) continue;
        xcb_get_window_attributes_reply_t* attributes = xcb_get_window_attributes_reply(
            x.connection, xcb_get_window_attributes(x.connection, children[index]), nullptr);
        const bool shown = attributes && attributes->map_state == XCB_MAP_STATE_VIEWABLE;
        std::free(attributes);
        if (!shown) continue;
        if (wanted != XCB_ATOM_NONE) {
            xcb_get_property_reply_t* types = xcb_get_property_reply(
                x.connection, xcb_get_property(x.connection, 0, children[index], typeAtom, XCB_ATOM_ATOM, 0, 32), nullptr);
            const auto* listed = types ? static_cast<const xcb_atom_t*>(xcb_get_property_value(types)) : nullptr;
            const int count = types ? xcb_get_property_value_length(types) / 4 : 0;
            const bool typed = listed && std::find(listed, listed + count, wanted) != listed + count;
            std::free(types);
            if (!typed) continue;
        }
        found.push_back(children[index]);
    }
    std::free(tree);
    return found;
}

std::optional<uint32_t> TestDesktop::topLevelWindow(pid_t processIdentifier) const {
    const std::vector<uint32_t> shown = shownWindows(processIdentifier);
    if (shown.empty()) return std::nullopt;
    return shown.front();
}

bool TestDesktop::activate(pid_t processIdentifier) const {
    const std::optional<uint32_t> window = topLevelWindow(processIdentifier);
    if (!window) return false;
    const XConnection x(display_);
    const uint32_t above = XCB_STACK_MODE_ABOVE;
    xcb_configure_window(x.connection, *window, XCB_CONFIG_WINDOW_STACK_MODE, &above);
    xcb_set_input_focus(x.connection, XCB_INPUT_FOCUS_POINTER_ROOT, *window, XCB_CURRENT_TIME);
    x.setRootCardinal("_NET_ACTIVE_WINDOW", XCB_ATOM_WINDOW, *window);
    return true;
}

void TestDesktop::setCurrentDesktop(uint32_t desktop) const {
    const XConnection x(display_);
    x.setRootCardinal("_NET_CURRENT_DESKTOP", XCB_ATOM_CARDINAL, desktop);
}

void TestDesktop::closeWindow(uint32_t window) const {
    const XConnection x(display_);
    xcb_client_message_event_t event{};
    event.response_type = XCB_CLIENT_MESSAGE;
    event.format = 32;
    event.window = window;
    event.type = x.atom("WM_PROTOCOLS");
    event.data.data32[0] = x.atom("WM_DELETE_WINDOW");
    event.data.data32[1] = XCB_CURRENT_TIME;
    xcb_send_event(x.connection, 0, window, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char*>(&event));
    x.sync();
}

struct TestDesktop::DesktopMenu::Connection : XConnection {
    using XConnection::XConnection;

    xcb_window_t window(int16_t x, int16_t y, uint16_t width, uint16_t height, const char* type) const {
        const xcb_window_t made = xcb_generate_id(connection);
        const uint32_t overrideRedirect = 1;
        xcb_create_window(connection, XCB_COPY_FROM_PARENT, made, root, x, y, width, height, 0,
                          XCB_WINDOW_CLASS_INPUT_OUTPUT, XCB_COPY_FROM_PARENT, XCB_CW_OVERRIDE_REDIRECT, &overrideRedirect);
        const xcb_atom_t typeAtom = atom(type);
        xcb_change_property(connection, XCB_PROP_MODE_REPLACE, made, atom("_NET_WM_WINDOW_TYPE"), XCB_ATOM_ATOM, 32, 1,
                            &typeAtom);
        return made;
    }
};

TestDesktop::DesktopMenu::~DesktopMenu() = default;

std::unique_ptr<TestDesktop::DesktopMenu> TestDesktop::makeDesktopMenu(int16_t x, int16_t y, uint16_t width,
                                                                       uint16_t height) const {
    std::unique_ptr<DesktopMenu> made(new DesktopMenu());
    made->x_ = std::make_unique<DesktopMenu::Connection>(display_);
    const DesktopMenu::Connection& connection = *made->x_;
    const xcb_window_t dock = connection.window(0, 0, 100, 20, "_NET_WM_WINDOW_TYPE_DOCK");
    made->menu_ = connection.window(x, y, width, height, "_NET_WM_WINDOW_TYPE_POPUP_MENU");
    xcb_change_property(connection.connection, XCB_PROP_MODE_REPLACE, made->menu_, XCB_ATOM_WM_TRANSIENT_FOR,
                        XCB_ATOM_WINDOW, 32, 1, &dock);
    connection.sync();
    return made;
}

void TestDesktop::DesktopMenu::show(bool shown) {
    if (shown) xcb_map_window(x_->connection, menu_);
    else xcb_unmap_window(x_->connection, menu_);
    x_->sync();
}

void TestDesktop::DesktopMenu::pressWhileShowing(uint8_t button, bool shown) {
    // The server hears no other client until both are done.
    xcb_grab_server(x_->connection);
    xcb_test_fake_input(x_->connection, XCB_BUTTON_PRESS, button, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
    if (shown) xcb_map_window(x_->connection, menu_);
    else xcb_unmap_window(x_->connection, menu_);
    xcb_ungrab_server(x_->connection);
    xcb_test_fake_input(x_->connection, XCB_BUTTON_RELEASE, button, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
    x_->sync();
}

int TestDesktop::run(const std::vector<std::string>& arguments) {
    pid_t child = 0;
    try {
        child = spawn(arguments, environment(), {});
    } catch (const std::exception&) {
        return -1;
    }
    children_.pop_back();
    int status = 0;
    while (waitpid(child, &status, 0) < 0) {
        if (errno != EINTR) return -1;
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

bool TestDesktop::waitForWindow(const std::string& namePattern) {
    for (int attempt = 0; attempt < 5; ++attempt) {
        if (run({"xdotool", "search", "--sync", "--onlyvisible", "--name", namePattern}) == 0) return true;
    }
    return false;
}

}  // namespace tarvik::testing

namespace tarvik::testing {

std::optional<int> TestDesktop::waitForExit(const Program& program, double seconds) {
    const int descriptor = static_cast<int>(syscall(SYS_pidfd_open, program.processIdentifier, 0));
    if (descriptor < 0) return std::nullopt;
    pollfd entry{.fd = descriptor, .events = POLLIN, .revents = 0};
    int ready = 0;
    do {
        ready = poll(&entry, 1, static_cast<int>(seconds * 1000));
    } while (ready < 0 && errno == EINTR);
    close(descriptor);
    if (ready != 1) return std::nullopt;
    int status = 0;
    while (waitpid(program.processIdentifier, &status, 0) < 0 && errno == EINTR) {
    }
    for (auto it = children_.begin(); it != children_.end(); ++it) {
        if (it->processIdentifier != program.processIdentifier) continue;
        // The pipe stays open for the test to read what is left; it closes with the desktop.
        finishedOutputs_.emplace_back(program.output, it->drain);
        children_.erase(it);
        break;
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::string TestDesktop::readAvailable(const Program& program) {
    if (program.drain) return program.drain->take();
    std::string text;
    for (;;) {
        pollfd entry{.fd = program.output, .events = POLLIN, .revents = 0};
        if (poll(&entry, 1, 0) != 1 || !(entry.revents & POLLIN)) return text;
        char buffer[4096];
        const ssize_t count = read(program.output, buffer, sizeof buffer);
        if (count <= 0) return text;
        text.append(buffer, static_cast<size_t>(count));
    }
}

std::string TestDesktop::writtenSoFar(const Program& program) { return program.drain ? program.drain->whole() : std::string(); }

std::vector<std::string> qmlWarnings(const std::string& log) {
    std::vector<std::string> found;
    const std::regex located(R"(\.qml:\d+)");
    std::istringstream lines(log);
    for (std::string line; std::getline(lines, line);) {
        if (std::regex_search(line, located) || line.rfind("qml: ", 0) == 0) found.push_back(line);
    }
    return found;
}

namespace {

const char* watcherXml = R"xml(<node>
  <interface name="org.kde.StatusNotifierWatcher">
    <method name="RegisterStatusNotifierItem"><arg direction="in" type="s"/></method>
    <method name="RegisterStatusNotifierHost"><arg direction="in" type="s"/></method>
    <property name="RegisteredStatusNotifierItems" type="as" access="read"/>
    <property name="IsStatusNotifierHostRegistered" type="b" access="read"/>
    <property name="ProtocolVersion" type="i" access="read"/>
    <signal name="StatusNotifierItemRegistered"><arg type="s"/></signal>
  </interface>
</node>)xml";

constexpr int trayCallMilliseconds = 10000;

TestDesktop::TrayHost::MenuEntry menuEntry(GVariant* layout) {
    TestDesktop::TrayHost::MenuEntry entry;
    GVariant* properties = nullptr;
    GVariantIter* children = nullptr;
    g_variant_get(layout, "(i@a{sv}av)", &entry.id, &properties, &children);
    const gchar* text = nullptr;
    if (g_variant_lookup(properties, "label", "&s", &text)) entry.label = text;
    gboolean flag = TRUE;
    if (g_variant_lookup(properties, "enabled", "b", &flag)) entry.enabled = flag;
    if (g_variant_lookup(properties, "visible", "b", &flag)) entry.visible = flag;
    if (g_variant_lookup(properties, "type", "&s", &text)) entry.type = text;
    g_variant_unref(properties);
    GVariant* child = nullptr;
    while (g_variant_iter_next(children, "v", &child)) {
        entry.children.push_back(menuEntry(child));
        g_variant_unref(child);
    }
    g_variant_iter_free(children);
    return entry;
}

}  // namespace

std::unique_ptr<TestDesktop::TrayHost> TestDesktop::startTrayHost() {
    std::unique_ptr<TrayHost> host(new TrayHost());
    host->busAddress_ = sessionBusAddress_;
    TrayHost* self = host.get();
    host->service_ = std::make_unique<BusService>(
        sessionBusAddress_, "org.kde.StatusNotifierWatcher", watcherXml, [self](GDBusConnection* connection, GDBusNodeInfo* info) {
            static const GDBusInterfaceVTable watcher = {
                [](GDBusConnection* connection, const gchar* sender, const gchar*, const gchar*, const gchar* method,
                   GVariant* parameters, GDBusMethodInvocation* invocation, gpointer data) {
                    auto* host = static_cast<TrayHost*>(data);
                    if (std::strcmp(method, "RegisterStatusNotifierItem") == 0) {
                        const gchar* service = nullptr;
                        g_variant_get(parameters, "(&s)", &service);
                        // An item may name itself by its object path alone; its bus name is the sender.
                        const std::string name = service[0] == '/' ? std::string(sender) : std::string(service);
                        {
                            std::lock_guard lock(host->mutex_);
                            host->items_.push_back(name);
                        }
                        host->registered_.notify_all();
                        g_dbus_connection_emit_signal(connection, nullptr, "/StatusNotifierWatcher",
                                                      "org.kde.StatusNotifierWatcher", "StatusNotifierItemRegistered",
                                                      g_variant_new("(s)", name.c_str()), nullptr);
                    }
                    g_dbus_method_invocation_return_value(invocation, nullptr);
                },
                [](GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* name, GError**,
                   gpointer data) -> GVariant* {
                    auto* host = static_cast<TrayHost*>(data);
                    if (std::strcmp(name, "IsStatusNotifierHostRegistered") == 0) return g_variant_new_boolean(TRUE);
                    if (std::strcmp(name, "ProtocolVersion") == 0) return g_variant_new_int32(0);
                    GVariantBuilder items;
                    g_variant_builder_init(&items, G_VARIANT_TYPE("as"));
                    std::lock_guard lock(host->mutex_);
                    for (const std::string& item : host->items_) g_variant_builder_add(&items, "s", item.c_str());
                    return g_variant_builder_end(&items);
                },
                nullptr, {}};
            g_dbus_connection_register_object(connection, "/StatusNotifierWatcher", info->interfaces[0], &watcher, self,
                                              nullptr, nullptr);
        });
    return host;
}

TestDesktop::TrayHost::~TrayHost() = default;

std::optional<std::string> TestDesktop::TrayHost::waitForItem() {
    std::unique_lock lock(mutex_);
    if (!registered_.wait_for(lock, std::chrono::milliseconds(startLimitMilliseconds), [this] { return !items_.empty(); }))
        return std::nullopt;
    return items_.front();
}

std::optional<std::string> TestDesktop::TrayHost::menuPath(const std::string& item) const {
    Connection bus = connect(busAddress_);
    if (!bus) return std::nullopt;
    GVariant* reply = g_dbus_connection_call_sync(
        bus.get(), item.c_str(), "/StatusNotifierItem", "org.freedesktop.DBus.Properties", "Get",
        g_variant_new("(ss)", "org.kde.StatusNotifierItem", "Menu"), G_VARIANT_TYPE("(v)"), G_DBUS_CALL_FLAGS_NONE,
        trayCallMilliseconds, nullptr, nullptr);
    if (!reply) return std::nullopt;
    GVariant* value = nullptr;
    g_variant_get(reply, "(v)", &value);
    std::string path = g_variant_get_string(value, nullptr);
    g_variant_unref(value);
    g_variant_unref(reply);
    return path;
}

std::vector<TestDesktop::TrayHost::MenuEntry> TestDesktop::TrayHost::menu(const std::string& item) const {
    const std::optional<std::string> path = menuPath(item);
    Connection bus = connect(busAddress_);
    if (!path || !bus) return {};
    GVariant* shown = g_dbus_connection_call_sync(bus.get(), item.c_str(), path->c_str(), "com.canonical.dbusmenu",
                                                  "AboutToShow", g_variant_new("(i)", 0), nullptr,
                                                  G_DBUS_CALL_FLAGS_NONE, trayCallMilliseconds, nullptr, nullptr);
    if (shown) g_variant_unref(shown);
    GVariant* reply = g_dbus_connection_call_sync(
        bus.get(), item.c_str(), path->c_str(), "com.canonical.dbusmenu", "GetLayout",
        g_variant_new("(ii@as)", 0, -1, g_variant_new_strv(nullptr, 0)), G_VARIANT_TYPE("(u(ia{sv}av))"),
        G_DBUS_CALL_FLAGS_NONE, trayCallMilliseconds, nullptr, nullptr);
    if (!reply) return {};
    guint32 revision = 0;
    GVariant* layout = nullptr;
    g_variant_get(reply, "(u@(ia{sv}av))", &revision, &layout);
    const MenuEntry root = menuEntry(layout);
    g_variant_unref(layout);
    g_variant_unref(reply);
    return root.children;
}

std::optional<TestDesktop::TrayHost::MenuEntry> TestDesktop::TrayHost::waitForEntry(const std::string& item,
                                                                                   const std::string& label,
                                                                                   double seconds) const {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (true) {
        if (std::optional<MenuEntry> found = find(menu(item), label)) return found;
        if (std::chrono::steady_clock::now() >= deadline) return std::nullopt;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
}

bool TestDesktop::TrayHost::click(const std::string& item, int32_t id) const {
    const std::optional<std::string> path = menuPath(item);
    Connection bus = connect(busAddress_);
    if (!path || !bus) return false;
    GVariant* reply = g_dbus_connection_call_sync(
        bus.get(), item.c_str(), path->c_str(), "com.canonical.dbusmenu", "Event",
        g_variant_new("(isvu)", id, "clicked", g_variant_new_int32(0), 0U), nullptr, G_DBUS_CALL_FLAGS_NONE,
        trayCallMilliseconds, nullptr, nullptr);
    if (!reply) return false;
    g_variant_unref(reply);
    return true;
}

bool TestDesktop::TrayHost::activate(const std::string& item, int32_t x, int32_t y) const {
    Connection bus = connect(busAddress_);
    if (!bus) return false;
    GVariant* reply = g_dbus_connection_call_sync(bus.get(), item.c_str(), "/StatusNotifierItem", "org.kde.StatusNotifierItem",
                                                  "Activate", g_variant_new("(ii)", x, y), nullptr, G_DBUS_CALL_FLAGS_NONE,
                                                  trayCallMilliseconds, nullptr, nullptr);
    if (!reply) return false;
    g_variant_unref(reply);
    return true;
}

std::optional<std::string> TestDesktop::TrayHost::tooltip(const std::string& item) const {
    Connection bus = connect(busAddress_);
    if (!bus) return std::nullopt;
    GVariant* reply = g_dbus_connection_call_sync(
        bus.get(), item.c_str(), "/StatusNotifierItem", "org.freedesktop.DBus.Properties", "Get",
        g_variant_new("(ss)", "org.kde.StatusNotifierItem", "ToolTip"), G_VARIANT_TYPE("(v)"), G_DBUS_CALL_FLAGS_NONE,
        trayCallMilliseconds, nullptr, nullptr);
    if (!reply) return std::nullopt;
    GVariant* value = nullptr;
    g_variant_get(reply, "(v)", &value);
    const gchar* title = nullptr;
    std::optional<std::string> result;
    if (g_variant_is_of_type(value, G_VARIANT_TYPE("(sa(iiay)ss)"))) {
        g_variant_get_child(value, 2, "&s", &title);
        result = title;
    }
    g_variant_unref(value);
    g_variant_unref(reply);
    return result;
}

std::vector<TestDesktop::TrayHost::Pixmap> TestDesktop::TrayHost::iconPixmaps(const std::string& item) const {
    std::vector<Pixmap> pixmaps;
    Connection bus = connect(busAddress_);
    if (!bus) return pixmaps;
    GVariant* reply = g_dbus_connection_call_sync(
        bus.get(), item.c_str(), "/StatusNotifierItem", "org.freedesktop.DBus.Properties", "Get",
        g_variant_new("(ss)", "org.kde.StatusNotifierItem", "IconPixmap"), G_VARIANT_TYPE("(v)"), G_DBUS_CALL_FLAGS_NONE,
        trayCallMilliseconds, nullptr, nullptr);
    if (!reply) return pixmaps;
    GVariant* value = nullptr;
    g_variant_get(reply, "(v)", &value);
    if (g_variant_is_of_type(value, G_VARIANT_TYPE("a(iiay)"))) {
        const gsize count = g_variant_n_children(value);
        for (gsize index = 0; index < count; ++index) {
            GVariant* entry = g_variant_get_child_value(value, index);
            Pixmap pixmap;
            GVariant* bytes = nullptr;
            g_variant_get(entry, "(ii@ay)", &pixmap.width, &pixmap.height, &bytes);
            gsize length = 0;
            const auto* data = static_cast<const uint8_t*>(g_variant_get_fixed_array(bytes, &length, 1));
            pixmap.argb.assign(data, data + length);
            g_variant_unref(bytes);
            g_variant_unref(entry);
            pixmaps.push_back(std::move(pixmap));
        }
    }
    g_variant_unref(value);
    g_variant_unref(reply);
    return pixmaps;
}

namespace {

// Writes rows of RGB pixels as a PNG; `fill` writes row `y` into the buffer it is handed.
bool writeRgbPng(FILE* output, int width, int height, const std::function<void(int, uint8_t*)>& fill) {
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    if (!png) return false;
    png_infop info = png_create_info_struct(png);
    if (!info) {
        png_destroy_write_struct(&png, nullptr);
        return false;
    }
    std::vector<uint8_t> row(static_cast<size_t>(width) * 3);
    if (setjmp(png_jmpbuf(png)) != 0) {
        png_destroy_write_struct(&png, &info);
        return false;
    }
    png_init_io(png, output);
    png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 8, PNG_COLOR_TYPE_RGB,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    for (int y = 0; y < height; ++y) {
        fill(y, row.data());
        png_write_row(png, row.data());
    }
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return true;
}

}  // namespace

std::optional<TestDesktop::Image> TestDesktop::grab(std::string& whyNot) const {
    const XConnection x(display_);
    const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(x.connection)).data;
    const int width = screen->width_in_pixels;
    const int height = screen->height_in_pixels;
    const std::unique_ptr<xcb_get_image_reply_t, decltype(&std::free)> reply(
        xcb_get_image_reply(x.connection,
                            xcb_get_image(x.connection, XCB_IMAGE_FORMAT_Z_PIXMAP, x.root, 0, 0, screen->width_in_pixels,
                                          screen->height_in_pixels, ~0u),
                            nullptr),
        &std::free);
    // Xvfb's 24-bit screens come as four bytes a pixel, blue first.
    if (!reply || reply->depth != 24 ||
        xcb_get_image_data_length(reply.get()) < static_cast<int>(static_cast<size_t>(width) * height * 4)) {
        whyNot = "the screen is not a 24-bit image";
        return std::nullopt;
    }
    const uint8_t* pixels = xcb_get_image_data(reply.get());
    Image image{.width = width, .height = height, .rgb = std::vector<uint8_t>(static_cast<size_t>(width) * height * 3)};
    for (size_t pixel = 0; pixel < static_cast<size_t>(width) * height; ++pixel) {
        image.rgb[pixel * 3] = pixels[pixel * 4 + 2];
        image.rgb[pixel * 3 + 1] = pixels[pixel * 4 + 1];
        image.rgb[pixel * 3 + 2] = pixels[pixel * 4];
    }
    return image;
}

bool TestDesktop::screenshot(const std::filesystem::path& file, std::string& whyNot) const {
    const std::optional<Image> image = grab(whyNot);
    if (!image) return false;
    FILE* output = std::fopen(file.c_str(), "wb");
    if (!output) {
        whyNot = "could not write " + file.string();
        return false;
    }
    bool written = writeRgbPng(output, image->width, image->height, [&](int y, uint8_t* row) {
        std::copy_n(image->rgb.data() + static_cast<size_t>(y) * image->width * 3, static_cast<size_t>(image->width) * 3, row);
    });
    if (std::fclose(output) != 0) written = false;
    if (!written) whyNot = "could not write " + file.string();
    return written;
}

bool TestDesktop::startWindowManager() {
    // Without its compositor, the screen read back is what the windows drew.
    const Program manager = launch({"xfwm4", "--compositor=off"});
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (std::chrono::steady_clock::now() < deadline) {
        if (waitForExit(manager, 0.2).has_value()) return false;
        // A window manager names its check window on the root window once it manages the screen.
        if (run({"sh", "-c", "xprop -root _NET_SUPPORTING_WM_CHECK | grep -q 'window id'"}) == 0) return true;
    }
    return false;
}

namespace {

// The panel's configuration: one panel along the top, an Applications menu button, a Whisker menu
// button, and the rest empty.
constexpr const char* xfcePanelChannel = R"(<?xml version="1.0" encoding="UTF-8"?>
<channel name="xfce4-panel" version="1.0">
  <property name="configver" type="int" value="2"/>
  <property name="panels" type="array">
    <value type="int" value="1"/>
    <property name="panel-1" type="empty">
      <property name="position" type="string" value="p=6;x=0;y=0"/>
      <property name="length" type="uint" value="100"/>
      <property name="position-locked" type="bool" value="true"/>
      <property name="size" type="uint" value="26"/>
      <property name="plugin-ids" type="array">
        <value type="int" value="1"/>
        <value type="int" value="2"/>
        <value type="int" value="3"/>
      </property>
    </property>
  </property>
  <property name="plugins" type="empty">
    <property name="plugin-1" type="string" value="applicationsmenu"/>
    <property name="plugin-2" type="string" value="whiskermenu"/>
    <property name="plugin-3" type="string" value="separator">
      <property name="expand" type="bool" value="true"/>
      <property name="style" type="uint" value="0"/>
    </property>
  </property>
</channel>
)";

// A window plugged into the panel by another process, with where it is on the screen.
struct PluggedWindow {
    pid_t process = 0;
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
};

// The windows other processes plugged into the windows of `panel`, a few levels below them.
std::vector<PluggedWindow> pluggedWindows(const std::string& display, pid_t panel) {
    const XConnection x(display);
    const xcb_atom_t processAtom = x.atom("_NET_WM_PID");
    const auto processOf = [&](xcb_window_t window) -> pid_t {
        xcb_get_property_reply_t* reply = xcb_get_property_reply(
            x.connection, xcb_get_property(x.connection, 0, window, processAtom, XCB_ATOM_CARDINAL, 0, 1), nullptr);
        pid_t process = 0;
        if (reply && xcb_get_property_value_length(reply) == 4)
            process = static_cast<pid_t>(*static_cast<const uint32_t*>(xcb_get_property_value(reply)));
        std::free(reply);
        return process;
    };
    const auto childrenOf = [&](xcb_window_t window) {
        std::vector<xcb_window_t> children;
        if (xcb_query_tree_reply_t* tree = xcb_query_tree_reply(x.connection, xcb_query_tree(x.connection, window), nullptr)) {
            const xcb_window_t* listed = xcb_query_tree_children(tree);
            children.assign(listed, listed + xcb_query_tree_children_length(tree));
            std::free(tree);
        }
        return children;
    };
    // Every window down to a frame's grandchildren: the panel's own, framed by the window manager.
    std::vector<xcb_window_t> level = childrenOf(x.root);
    std::vector<xcb_window_t> panelWindows;
    for (int depth = 0; depth < 3 && !level.empty(); ++depth) {
        std::vector<xcb_window_t> next;
        for (const xcb_window_t window : level) {
            if (processOf(window) == panel) panelWindows.push_back(window);
            else if (depth < 2) for (const xcb_window_t child : childrenOf(window)) next.push_back(child);
        }
        level = std::move(next);
    }
    std::vector<PluggedWindow> plugged;
    for (const xcb_window_t window : panelWindows) {
        std::vector<xcb_window_t> below = childrenOf(window);
        for (int depth = 0; depth < 3 && !below.empty(); ++depth) {
            std::vector<xcb_window_t> next;
            for (const xcb_window_t child : below) {
                const pid_t owner = processOf(child);
                if (owner != 0 && owner != panel) {
                    xcb_get_geometry_reply_t* geometry =
                        xcb_get_geometry_reply(x.connection, xcb_get_geometry(x.connection, child), nullptr);
                    xcb_translate_coordinates_reply_t* place = xcb_translate_coordinates_reply(
                        x.connection, xcb_translate_coordinates(x.connection, child, x.root, 0, 0), nullptr);
                    if (geometry && place)
                        plugged.push_back({owner, place->dst_x, place->dst_y, geometry->width, geometry->height});
                    std::free(geometry);
                    std::free(place);
                    continue;
                }
                for (const xcb_window_t grandchild : childrenOf(child)) next.push_back(grandchild);
            }
            below = std::move(next);
        }
    }
    return plugged;
}

}  // namespace

std::optional<TestDesktop::Xfce> TestDesktop::startXfce(std::string& whyNot) {
    for (const char* program : {"/usr/bin/xfce4-panel", "/usr/bin/xfdesktop", "/usr/bin/xfsettingsd", "/usr/bin/xfwm4"}) {
        if (::access(program, X_OK) != 0) {
            whyNot = std::string("no ") + program + " to start";
            return std::nullopt;
        }
    }
    if (::access("/usr/share/xfce4/panel/plugins/whiskermenu.desktop", R_OK) != 0) {
        whyNot = "no Whisker menu plugin (xfce4-whiskermenu-plugin)";
        return std::nullopt;
    }
    const std::filesystem::path channels = folder_ / "home" / ".config" / "xfce4" / "xfconf" / "xfce-perchannel-xml";
    std::filesystem::create_directories(channels);
    std::ofstream(channels / "xfce4-panel.xml") << xfcePanelChannel;
    launch({"xfsettingsd", "--no-daemon"});
    if (!startWindowManager()) {
        whyNot = "xfwm4 did not take the screen";
        return std::nullopt;
    }
    Xfce xfce;
    xfce.panel = launch({"xfce4-panel", "--disable-wm-check"});
    xfce.background = launch({"xfdesktop"});
    // The panel is ready once the Whisker menu's process has plugged its button into it.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (std::chrono::steady_clock::now() < deadline) {
        const std::vector<PluggedWindow> plugged = pluggedWindows(display_, xfce.panel.processIdentifier);
        if (!plugged.empty()) {
            const PluggedWindow& whisker = plugged.front();
            xfce.whiskerProcess = whisker.process;
            xfce.whiskerButton = {whisker.x + whisker.width / 2, whisker.y + whisker.height / 2};
            // The Applications button fills the panel from its left end to the Whisker button.
            xfce.applicationsButton = {whisker.x / 2, whisker.y + whisker.height / 2};
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
    }
    if (xfce.whiskerProcess == 0) {
        whyNot = "the panel did not show its Whisker menu button";
        return std::nullopt;
    }
    // xfdesktop names its window once it draws the background.
    if (!waitForWindow("^Desktop$")) {
        whyNot = "xfdesktop did not show the desktop";
        return std::nullopt;
    }
    return xfce;
}

std::optional<TestDesktop::TrayHost::MenuEntry> TestDesktop::TrayHost::find(const std::vector<MenuEntry>& entries,
                                                                           const std::string& label) {
    for (const MenuEntry& candidate : entries) {
        if (candidate.label == label) return candidate;
        if (std::optional<MenuEntry> inner = find(candidate.children, label)) return inner;
    }
    return std::nullopt;
}

}  // namespace tarvik::testing
