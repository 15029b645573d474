#include "mcp/tarvik_opener.hpp"

#include <fcntl.h>
#include <poll.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <utility>

#include "mcp/boot_clock.hpp"

namespace tarvik {

namespace {

// How often the socket is tried while the application starts.
constexpr double pollInterval = 0.25;

// In a child of a threaded process: only calls that are safe after fork.
[[noreturn]] void execute(char* const* arguments, char* const* environment, int report) {
    const int null = ::open("/dev/null", O_RDWR);
    if (null >= 0) {
        ::dup2(null, 0);
        ::dup2(null, 1);
        ::dup2(null, 2);
    }
    ::execve(arguments[0], arguments, environment);
    const int error = errno;
    [[maybe_unused]] ssize_t written = ::write(report, &error, sizeof error);
    ::_exit(127);
}

void readFully(int fd, void* into, size_t size, ssize_t& got) {
    do {
        got = ::read(fd, into, size);
    } while (got < 0 && errno == EINTR);
}

bool exitedCleanly(pid_t child) {
    int status = 0;
    while (::waitpid(child, &status, 0) < 0) {
        if (errno != EINTR) return false;
    }
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// A descriptor closed when it goes.
class OwnedDescriptor {
public:
    explicit OwnedDescriptor(int fd = -1) : fd_(fd) {}
    ~OwnedDescriptor() { reset(); }
    OwnedDescriptor(OwnedDescriptor&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
    OwnedDescriptor& operator=(OwnedDescriptor&& other) noexcept {
        if (this != &other) {
            reset();
            fd_ = std::exchange(other.fd_, -1);
        }
        return *this;
    }
    int get() const { return fd_; }
    void reset() {
        if (fd_ >= 0) ::close(fd_);
        fd_ = -1;
    }

private:
    int fd_;
};

}  // namespace

struct TarvikOpener::Started {
    bool started = false;
    // Readable once the started application has ended; none where a launcher started it.
    OwnedDescriptor ended{};
};

TarvikOpener::Started TarvikOpener::start() {
    std::vector<std::string> words{command_->executable.string()};
    words.insert(words.end(), command_->arguments.begin(), command_->arguments.end());
    std::vector<char*> arguments;
    for (std::string& word : words) arguments.push_back(word.data());
    arguments.push_back(nullptr);
    std::vector<std::string> entries;
    for (const auto& [name, value] : environment_ ? environment_() : Environment{}) entries.push_back(name + "=" + value);
    std::vector<char*> environment;
    for (std::string& entry : entries) environment.push_back(entry.data());
    environment.push_back(nullptr);

    // The process that runs the command reports a failed exec through this pipe; a successful
    // exec closes it.
    int report[2];
    if (::pipe2(report, O_CLOEXEC) != 0) return {};
    OwnedDescriptor reportRead(report[0]);

    if (command_->exitsAfterLaunch) {
        const pid_t child = ::fork();
        if (child == 0) {
            ::close(report[0]);
            ::setsid();
            execute(arguments.data(), environment.data(), report[1]);
        }
        ::close(report[1]);
        if (child < 0) return {};
        // A launcher hands over and exits; it gets the start time-out to do so.
        const double deadline = BootClock::seconds() + startTimeout_;
        int status = 0;
        for (;;) {
            const pid_t ended = ::waitpid(child, &status, WNOHANG);
            if (ended == child) break;
            if (ended < 0 && errno != EINTR) return {};
            if (BootClock::seconds() >= deadline) {
                ::kill(child, SIGKILL);
                ::waitpid(child, &status, 0);
                return {};
            }
            BootClock::pause(0.02);
        }
        int execError = 0;
        ssize_t reported = 0;
        readFully(reportRead.get(), &execError, sizeof execError, reported);
        return {.started = reported <= 0 && WIFEXITED(status) && WEXITSTATUS(status) == 0};
    }

    // The application is started by an intermediate child that then exits, so it is nobody's
    // child here. The intermediate waits until this process watches the application: until then
    // the application's id cannot go to another process, even if it has already ended.
    int identity[2];
    int hold[2];
    if (::pipe2(identity, O_CLOEXEC) != 0) {
        ::close(report[1]);
        return {};
    }
    if (::pipe2(hold, O_CLOEXEC) != 0) {
        ::close(report[1]);
        ::close(identity[0]);
        ::close(identity[1]);
        return {};
    }
    const pid_t child = ::fork();
    if (child == 0) {
        // Only the ends this process uses stay open: the hold ends when this process's own copy
        // of its write end is gone too.
        ::close(hold[1]);
        ::close(identity[0]);
        ::close(report[0]);
        ::setsid();
        const pid_t application = ::fork();
        if (application == 0) execute(arguments.data(), environment.data(), report[1]);
        ::close(report[1]);
        [[maybe_unused]] ssize_t written = ::write(identity[1], &application, sizeof application);
        char byte = 0;
        while (::read(hold[0], &byte, 1) < 0 && errno == EINTR) {
        }
        ::_exit(application < 0 ? 1 : 0);
    }
    ::close(report[1]);
    ::close(identity[1]);
    ::close(hold[0]);
    OwnedDescriptor identityRead(identity[0]);
    OwnedDescriptor holdWrite(hold[1]);
    if (child < 0) return {};
    pid_t application = -1;
    ssize_t got = 0;
    readFully(identityRead.get(), &application, sizeof application, got);
    OwnedDescriptor ended;
    if (got == sizeof application && application > 0) {
        ended = OwnedDescriptor(static_cast<int>(::syscall(SYS_pidfd_open, application, 0)));
    }
    holdWrite.reset();
    const bool handedOver = exitedCleanly(child);
    int execError = 0;
    ssize_t reported = 0;
    readFully(reportRead.get(), &execError, sizeof execError, reported);
    if (!handedOver || got != sizeof application || application <= 0 || reported > 0) return {};
    return {.started = true, .ended = std::move(ended)};
}

TarvikOpener::Outcome TarvikOpener::openAndWait() {
    if (!command_) return Outcome::notRunning;
    std::lock_guard lock(mutex_);
    if (connection_.answers()) return Outcome::answers;
    if (gaveUp_) return Outcome::notRunning;
    const Started started = start();
    if (!started.started) {
        gaveUp_ = true;
        return Outcome::couldNotStart;
    }
    const double deadline = BootClock::seconds() + startTimeout_;
    const auto copyRuns = [this] { return copyRuns_ && copyRuns_(); };
    // The started copy ended while another one runs: it handed over, and the socket to wait for
    // is the other copy's.
    bool handedOver = false;
    for (;;) {
        if (connection_.answers()) return Outcome::answers;
        if (handedOver && !copyRuns()) {
            // The copy that runs ended too, without a socket.
            if (connection_.answers()) return Outcome::answers;
            gaveUp_ = true;
            return Outcome::couldNotStart;
        }
        const double left = deadline - BootClock::seconds();
        if (left <= 0) break;
        const double wait = std::min(pollInterval, left);
        if (handedOver || started.ended.get() < 0) {
            BootClock::pause(wait);
            continue;
        }
        pollfd entry{.fd = started.ended.get(), .events = POLLIN, .revents = 0};
        if (::poll(&entry, 1, static_cast<int>(wait * 1000) + 1) > 0) {
            if (connection_.answers()) return Outcome::answers;
            if (!copyRuns()) {
                gaveUp_ = true;
                return Outcome::couldNotStart;
            }
            handedOver = true;
        }
    }
    gaveUp_ = true;
    return Outcome::notRunning;
}

}  // namespace tarvik
