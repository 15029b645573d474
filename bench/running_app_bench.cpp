// The application as a person runs it: the built `tarvik` on a private desktop with a tray host and
// a GTK window in front, over a small state (30 rows) and the 2,000-row state. Reported, from
// /proc/PID/status and smaps_rollup: resident memory, the process's own (anonymous) part and the
// part mapped from files (libraries and fonts, clean and shared), at idle before any window, with
// the task window open (a second launch), 5 and 30 s after it closes, again after a second
// opening (the tray's "Tasks…") and close, and after 50 openings and closes in all; and the
// processor time over two minutes of idle at the 15-second poll, before any window and once the
// windows have closed, with the threads that spent it. Goals: idle at most 0.3 % and 60 MB (small
// state) or 80 MB (2,000 rows); open at most 150 MB; after a close, anonymous memory within 10 MB
// of idle; after the 50th close, within 5 MB of the first close.
//
// Another keeps the small GTK window in front for ten minutes with no window of the application
// ever opened, in five spans of two minutes: whether the idle grows with the polls alone, apart
// from what the task window's openings leave.
//
// A second case puts a large window in front (5,000 elements, 50,000 characters) that does not
// change, and reports the whole process's processor time over two minutes of idle and per poll.
// Goal: at most 1 % of a core.
//
// A third and a fourth put a Qt Quick window, then a GTK 3 window, in front and type into its text
// field all through the span, a key every quarter second, as a person writing; reported: the
// captures of that window stored per minute (each a read that found new text: one a poll at most),
// the processor time and the accessibility-bus calls per key.
//
// A fourth leaves the small GTK window in front and opens a large Qt window (5,000 elements, 50,000
// characters) behind it that does not change, which the sweep of the applications behind finds at
// every poll; reported: the processor time of the application and of the Qt window, and the calls
// on the accessibility bus per poll.
//
// The same window behind is measured over ten minutes too, which take in the look due once what
// was kept of it is five minutes old (goal: the window at most 0.05 % of a core), with the window's
// own processor time once the application has quit. A WebKitGTK page
// of 5,000 paragraphs that does not change, in front and behind, is measured with its web process
// (goals: at most 0.3 % of a core in the application and 0.3 % in the web process above what it
// spends on its own).
//
// A fourth is the desktop a person has: a window manager, a small window in front, large Qt and GTK
// windows and a terminal behind, measured idle, while a person types into Qt Quick and GTK 3 (with
// the accessibility calls per key), and with the task window open and untouched; every figure
// with the load average at the time, as the machine's load moves them. Goals: idle at most 0.3 %,
// typing at most 0.5 % above idle, the open task window at most 0.05 % above idle.
//
// Office windows that do not change, LibreOffice Writer with about fifty pages and a Java Swing
// window, each in front and behind, are measured with their programs (goals: at most 0.3 % of a
// core in the application and 0.3 % in the program above its own).
//
// Run from the checkout (the desktop case takes about 10 minutes, the whole file about 25):
//   cmake -S . -B build -G Ninja -DTARVIK_BENCH=ON && cmake --build build --target running_app_bench
//   build/bench/running_app_bench --benchmark_filter=OnAPersonsDesktop
// TARVIK_BENCH_IDLE_SECONDS shortens the idle spans while looking for a cost;
// TARVIK_BENCH_APP_PROGRAM measures another build's `tarvik` on the same desktops;
// TARVIK_BENCH_OPENINGS sets how many times RunningApplication opens the task window.

#include <benchmark/benchmark.h>
#include <dirent.h>
#include <gio/gio.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "gtk_window_in_front.hpp"
#include "large_state.hpp"
#include "model/local_state_store.hpp"
#include "support/http_stand_in.hpp"
#include "support/memory_reads.hpp"
#include "support/temp_data_folder.hpp"
#include "bench_desktop.hpp"
#include "support/test_browser.hpp"
#include "support/test_desktop.hpp"
#include "support/writer_window.hpp"

namespace tarvik {
namespace {

using testing::TestDesktop;

// Megabytes of one "Name:   N kB" line of a /proc file; 0 when it has none.
double kilobyteLine(const std::string& file, const std::string& name) {
    std::ifstream in(file);
    std::string line;
    while (std::getline(in, line)) {
        if (line.rfind(name + ":", 0) == 0) return std::stod(line.substr(name.size() + 1)) / 1024;
    }
    return 0;
}

struct Memory {
    double resident = 0;
    double anonymous = 0;
    double file = 0;
    double shared = 0;
    double proportional = 0;
};

Memory memoryOf(pid_t process) {
    const std::string folder = "/proc/" + std::to_string(process) + "/";
    return {.resident = kilobyteLine(folder + "status", "VmRSS"),
            .anonymous = kilobyteLine(folder + "status", "RssAnon"),
            .file = kilobyteLine(folder + "status", "RssFile"),
            .shared = kilobyteLine(folder + "status", "RssShmem"),
            .proportional = kilobyteLine(folder + "smaps_rollup", "Pss")};
}

// One thread's (or the whole process's) name, processor seconds and context switches.
struct Usage {
    std::string name;
    double seconds = 0;
    int64_t switches = 0;
};

Usage usageOf(const std::string& folder) {
    Usage usage;
    std::ifstream stat(folder + "/stat");
    const std::string text((std::istreambuf_iterator<char>(stat)), {});
    const size_t open = text.find('('), close = text.rfind(')');
    if (open == std::string::npos || close == std::string::npos) return usage;
    usage.name = text.substr(open + 1, close - open - 1);
    // Fields after the name, which may hold blanks; utime and stime are the 14th and 15th.
    std::istringstream fields(text.substr(close + 2));
    std::string field;
    for (int index = 3; index <= 15 && fields >> field; ++index) {
        if (index >= 14) usage.seconds += std::stod(field) / static_cast<double>(sysconf(_SC_CLK_TCK));
    }
    usage.switches = static_cast<int64_t>(kilobyteLine(folder + "/status", "voluntary_ctxt_switches") * 1024 +
                                          kilobyteLine(folder + "/status", "nonvoluntary_ctxt_switches") * 1024);
    return usage;
}

// The time the process's threads have run so far, in seconds, from the scheduler's own count
// (finer than the clock ticks of /proc/PID/stat).
double runSecondsOf(pid_t process) {
    double nanoseconds = 0;
    const std::string folder = "/proc/" + std::to_string(process) + "/task";
    if (DIR* directory = ::opendir(folder.c_str())) {
        while (const dirent* entry = ::readdir(directory)) {
            if (entry->d_name[0] == '.') continue;
            std::ifstream in(folder + "/" + entry->d_name + "/schedstat");
            double ran = 0;
            if (in >> ran) nanoseconds += ran;
        }
        ::closedir(directory);
    }
    return nanoseconds / 1e9;
}

// Every thread of the process by its id.
std::map<std::string, Usage> threadsOf(pid_t process) {
    std::map<std::string, Usage> threads;
    const std::string folder = "/proc/" + std::to_string(process) + "/task";
    if (DIR* directory = ::opendir(folder.c_str())) {
        while (const dirent* entry = ::readdir(directory)) {
            if (entry->d_name[0] != '.') threads[entry->d_name] = usageOf(folder + "/" + entry->d_name);
        }
        ::closedir(directory);
    }
    return threads;
}

struct Idle {
    double percent = 0;
    double wakeupsPerSecond = 0;
    // The threads that draw and take the windows' events: what a window costs while it stays,
    // apart from the capture's threads, whose reads come in bursts at the polls.
    double windowThreadsPercent = 0;
    double windowThreadsWakeupsPerSecond = 0;
};

// Sleeps through `seconds` of idle (calling `eachSecond`, when given, once a second) and answers
// the process's share of one processor and its threads' wake-ups; the threads that spent anything
// are listed on standard error, with the machine's load average, which the figures depend on.
Idle idleSpan(pid_t process, int seconds, const char* label, const std::function<void()>& eachSecond = {}) {
    const std::map<std::string, Usage> before = threadsOf(process);
    const Usage total = usageOf("/proc/" + std::to_string(process));
    const double loadBefore = loadAverage();
    const auto start = std::chrono::steady_clock::now();
    for (int second = 0; second < seconds; ++second) {
        std::this_thread::sleep_until(start + std::chrono::seconds(second + 1));
        if (eachSecond) eachSecond();
    }
    const double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    const std::map<std::string, Usage> after = threadsOf(process);
    int64_t switches = 0;
    double windowThreadsSeconds = 0;
    int64_t windowThreadsSwitches = 0;
    std::vector<std::pair<double, std::string>> spent;
    for (const auto& [id, usage] : after) {
        const auto earlier = before.find(id);
        const double cpu = usage.seconds - (earlier == before.end() ? 0 : earlier->second.seconds);
        const int64_t woken = usage.switches - (earlier == before.end() ? 0 : earlier->second.switches);
        switches += woken;
        if (cpu > 0 || woken > 0) {
            char line[160];
            // The main thread carries the program's name; it is told apart by its id.
            const std::string name = id == std::to_string(process) ? "main thread" : usage.name;
            if (name == "main thread" || name == "QXcbEventQueue" || name == "QSGRenderThread") {
                windowThreadsSeconds += cpu;
                windowThreadsSwitches += woken;
            }
            std::snprintf(line, sizeof line, "  %-16s %6.2f s  %6.1f wake-ups/s", name.c_str(), cpu,
                          static_cast<double>(woken) / elapsed);
            spent.emplace_back(cpu, line);
        }
    }
    std::sort(spent.rbegin(), spent.rend());
    std::fprintf(stderr, "%s (load average %.1f to %.1f): threads that ran\n", label, loadBefore, loadAverage());
    for (const auto& entry : spent) std::fprintf(stderr, "%s\n", entry.second.c_str());
    const double cpu = usageOf("/proc/" + std::to_string(process)).seconds - total.seconds;
    return {.percent = cpu / elapsed * 100,
            .wakeupsPerSecond = static_cast<double>(switches) / elapsed,
            .windowThreadsPercent = windowThreadsSeconds / elapsed * 100,
            .windowThreadsWakeupsPerSecond = static_cast<double>(windowThreadsSwitches) / elapsed};
}

// The large state's rows moved to the last two days, so the retention keeps its closed rows; the
// small state keeps its first rows and what refers to them.
TarvikState benchState(size_t rows) {
    TarvikState state = setUpLargeState(largeStateShift());
    if (rows < state.pendingThreads.size()) {
        state.pendingThreads.erase(state.pendingThreads.begin() + static_cast<std::ptrdiff_t>(rows), state.pendingThreads.end());
        state.tracks.resize(1);
        state.tracks[0].memberThreadIDs = {state.pendingThreads[0].id, state.pendingThreads[2].id};
        std::erase_if(state.todoEntries, [&](const auto& entry) {
            return std::none_of(state.pendingThreads.begin(), state.pendingThreads.end(),
                                [&](const PendingThread& row) { return row.id == entry.threadID; });
        });
        state.agentActivity.resize(5);
    }
    return state;
}

void report(benchmark::State& state, const std::string& moment, const Memory& memory) {
    state.counters[moment + "_MB"] = memory.resident;
    state.counters[moment + "_anon_MB"] = memory.anonymous;
    std::fprintf(stderr, "%-22s resident %6.1f  anonymous %6.1f  file %6.1f  shmem %5.1f  pss %6.1f MB\n", moment.c_str(),
                 memory.resident, memory.anonymous, memory.file, memory.shared, memory.proportional);
}

// The application's data folder in `temp`, holding `state`, and the environment it runs in.
std::map<std::string, std::string> applicationEnvironment(const testing::TempDataFolder& temp, const TarvikState& state) {
    const std::filesystem::path dataFolder = temp / "Tarvik";
    std::filesystem::create_directories(dataFolder);
    LocalStateStore(dataFolder / "state.json").save(state);
    return {{"TARVIK_DATA_DIRECTORY", dataFolder.string()},
            {"QT_QPA_PLATFORM", "xcb"},
            {"TARVIK_CODEX_PATH", "/nonexistent"},
            {"HOME", (temp / "home").string()},
            {"XDG_CONFIG_HOME", (temp / "config").string()}};
}

// The program measured: this build's, or another build's (a copy of today's, say).
std::string applicationProgram() {
    const char* setting = std::getenv("TARVIK_BENCH_APP_PROGRAM");
    return setting ? setting : TARVIK_APP_PROGRAM;
}

// Two minutes, or TARVIK_BENCH_IDLE_SECONDS.
int idleSecondsSetting() {
    if (const char* setting = std::getenv("TARVIK_BENCH_IDLE_SECONDS")) return std::max(1, std::atoi(setting));
    return 120;
}

// A private desktop with a tray host, the GTK window (with `windowArguments`) in front and the
// application started as at login, so that no window of its own opens and the GTK window stays the
// one the capture reads. None, with the reason given to `state`, when one of them did not come.
struct BenchDesktop {
    std::unique_ptr<TestDesktop> desktop;
    TestDesktop::Program window;
    std::unique_ptr<TestDesktop::TrayHost> tray;
    TestDesktop::Program app;
    std::string item;
};

std::optional<BenchDesktop> startBehindWindow(benchmark::State& state, const std::map<std::string, std::string>& environment,
                                              const std::vector<std::string>& windowArguments = {}) {
    BenchDesktop started;
    started.desktop = startBenchDesktop(state);
    if (!started.desktop) return std::nullopt;
    const std::optional<TestDesktop::Program> window = gtkWindowInFront(*started.desktop, windowArguments);
    if (!window) {
        state.SkipWithError("the GTK window did not open");
        return std::nullopt;
    }
    started.window = *window;
    started.tray = started.desktop->startTrayHost();
    started.app = started.desktop->launchWithErrors({applicationProgram(), "--autostart"}, environment);
    const std::optional<std::string> item = started.tray->waitForItem();
    if (!item) {
        state.SkipWithError("the application showed no tray item");
        return std::nullopt;
    }
    started.item = *item;
    return started;
}

// How many times RunningApplication opens and closes the task window in all: 50, or
// TARVIK_BENCH_OPENINGS (100 tells a cache that fills from a leak).
int openingCyclesSetting() {
    if (const char* setting = std::getenv("TARVIK_BENCH_OPENINGS")) return std::max(3, std::atoi(setting));
    return 50;
}

void RunningApplication(benchmark::State& state) {
    const auto rows = static_cast<size_t>(state.range(0));
    const int idleSeconds = idleSecondsSetting();
    const int openingCycles = openingCyclesSetting();
    testing::TempDataFolder temp;
    const std::map<std::string, std::string> environment = applicationEnvironment(temp, benchState(rows));
    // Another application in front, which the capture loop reads at each poll.
    std::optional<BenchDesktop> started = startBehindWindow(state, environment);
    if (!started) return;
    const std::unique_ptr<TestDesktop>& desktop = started->desktop;
    const std::unique_ptr<TestDesktop::TrayHost>& tray = started->tray;
    const std::string& item = started->item;
    const TestDesktop::Program& app = started->app;
    const pid_t process = app.processIdentifier;

    const auto waitForTaskWindow = [&] {
        return desktop->waitForWindow("^Home$") && desktop->topLevelWindow(process).has_value();
    };
    const auto openBySecondLaunch = [&] {
        const TestDesktop::Program second = desktop->launchWithErrors({TARVIK_APP_PROGRAM}, environment);
        return desktop->waitForExit(second, 20) == 0 && waitForTaskWindow();
    };
    const auto openFromTray = [&] {
        const std::optional<TestDesktop::TrayHost::MenuEntry> tasks = TestDesktop::TrayHost::find(tray->menu(item), "Tasks\u2026");
        return tasks && tray->click(item, tasks->id) && waitForTaskWindow();
    };
    const auto close = [&] {
        const std::optional<uint32_t> shown = desktop->topLevelWindow(process);
        if (shown) desktop->closeWindow(*shown);
        return shown.has_value();
    };
    const auto sleep = [](int seconds) { std::this_thread::sleep_for(std::chrono::seconds(seconds)); };

    for (auto _ : state) {
        // Start-up, the first poll and the first backup are over before the measure.
        sleep(20);
        std::fprintf(stderr, "%zu rows\n", rows);
        report(state, "started", memoryOf(process));
        const Idle idle = idleSpan(process, idleSeconds, "idle before any window");
        const Memory idleMemory = memoryOf(process);
        report(state, "idle", idleMemory);

        if (!openBySecondLaunch()) {
            state.SkipWithError("the task window did not open on a second launch");
            break;
        }
        sleep(3);
        report(state, "open", memoryOf(process));
        if (!close()) {
            state.SkipWithError("the task window was not there to close");
            break;
        }
        sleep(5);
        report(state, "closed_5s", memoryOf(process));
        sleep(25);
        const Memory firstClose = memoryOf(process);
        report(state, "closed_30s", firstClose);

        if (!openFromTray()) {
            state.SkipWithError("the task window did not open from the tray");
            break;
        }
        sleep(3);
        report(state, "open_again", memoryOf(process));
        close();
        sleep(5);
        report(state, "closed_again_5s", memoryOf(process));
        sleep(25);
        const Memory closedAgain = memoryOf(process);
        report(state, "closed_again_30s", closedAgain);

        // Opened and closed as through a working day: what each opening keeps adds up.
        int cycles = 2;
        for (; cycles < openingCycles; ++cycles) {
            if (!(cycles % 2 ? openFromTray() : openBySecondLaunch())) break;
            sleep(1);
            close();
            std::this_thread::sleep_for(std::chrono::milliseconds(1500));
            // The course of the growth: a leak climbs on, a cache levels off.
            if ((cycles + 1) % 10 == 0) {
                std::fprintf(stderr, "after %3d openings: anonymous %6.1f MB (load average %.1f)\n", cycles + 1,
                             memoryOf(process).anonymous, loadAverage());
            }
        }
        if (cycles < openingCycles) {
            state.SkipWithError("the task window did not open again");
            break;
        }
        sleep(30);
        const Memory afterCycles = memoryOf(process);
        report(state, "closed_after_" + std::to_string(openingCycles), afterCycles);
        state.counters["cycles_anon_growth_MB"] = afterCycles.anonymous - firstClose.anonymous;
        std::fprintf(stderr, "%d openings: anonymous memory %+.1f MB over the first close (load average %.1f)\n", openingCycles,
                     afterCycles.anonymous - firstClose.anonymous, loadAverage());

        const Idle afterClose = idleSpan(process, idleSeconds, "idle after the windows closed");
        report(state, "idle_after_close", memoryOf(process));
        state.counters["idle_cpu_percent"] = idle.percent;
        state.counters["idle_wakeups_per_s"] = idle.wakeupsPerSecond;
        state.counters["after_close_cpu_percent"] = afterClose.percent;
        state.counters["after_close_wakeups_per_s"] = afterClose.wakeupsPerSecond;
        state.counters["closed_anon_over_idle_MB"] = closedAgain.anonymous - idleMemory.anonymous;
        std::fprintf(stderr, "idle %.3f %% (%.1f wake-ups/s); after the windows closed %.3f %% (%.1f wake-ups/s)\n",
                     idle.percent, idle.wakeupsPerSecond, afterClose.percent, afterClose.wakeupsPerSecond);
        state.SetIterationTime(1);
    }
    ::kill(process, SIGTERM);
    desktop->waitForExit(app, 10);
}

// The application idle at the poll with the small window in front, and no window of its own ever
// opened, over ten minutes (or five times TARVIK_BENCH_IDLE_SECONDS) in spans of two minutes (or
// TARVIK_BENCH_IDLE_SECONDS): whether its idle grows with the polls alone, apart from what opening
// the task window leaves. Reported: each span's share of a core with its threads and the load
// average, the anonymous memory after each span, and the last span over the first.
void RunningApplicationIdleOverTime(benchmark::State& state) {
    const int idleSeconds = idleSecondsSetting();
    constexpr int spans = 5;
    testing::TempDataFolder temp;
    const std::map<std::string, std::string> environment = applicationEnvironment(temp, benchState(30));
    std::optional<BenchDesktop> started = startBehindWindow(state, environment);
    if (!started) return;
    const pid_t process = started->app.processIdentifier;
    for (auto _ : state) {
        // Start-up, the first poll and the first backup are over before the measure.
        std::this_thread::sleep_for(std::chrono::seconds(20));
        std::vector<double> percents;
        for (int span = 1; span <= spans; ++span) {
            const std::string label = "idle span " + std::to_string(span) + " of " + std::to_string(spans);
            percents.push_back(idleSpan(process, idleSeconds, label.c_str()).percent);
            report(state, "span_" + std::to_string(span), memoryOf(process));
            std::fprintf(stderr, "%s: %.3f %% of a core\n", label.c_str(), percents.back());
        }
        state.counters["first_span_cpu_percent"] = percents.front();
        state.counters["last_span_cpu_percent"] = percents.back();
        state.counters["last_over_first"] = percents.back() - percents.front();
        state.SetIterationTime(1);
    }
    ::kill(process, SIGTERM);
    started->desktop->waitForExit(started->app, 10);
}

// Whether the window's text reached memory: the longest capture holding `knownText` has at least
// `minimumCharacters`. A cost case that read less (a reader that gave up early looks cheap) says
// so through `state` and answers false; the characters kept are a counter either way.
bool windowTextInMemory(benchmark::State& state, const testing::TempDataFolder& temp, const std::string& knownText,
                        int64_t minimumCharacters, const std::string& what) {
    const std::filesystem::path database = temp / "Tarvik" / "memory.sqlite";
    const int64_t kept =
        testing::count(database, "SELECT coalesce(max(length(text)), 0) FROM observations WHERE text LIKE ?", {"%" + knownText + "%"});
    state.counters["captured_characters"] = static_cast<double>(kept);
    std::fprintf(stderr, "%s: the longest capture holding \"%s\" has %lld characters (at least %lld expected)\n", what.c_str(),
                 knownText.c_str(), static_cast<long long>(kept), static_cast<long long>(minimumCharacters));
    if (kept >= minimumCharacters) return true;
    state.SkipWithError((what + ": its text did not reach memory").c_str());
    return false;
}

// The application idle at the poll with a large, unchanging window in front.
void RunningApplicationLargeWindow(benchmark::State& state) {
    const int idleSeconds = idleSecondsSetting();
    constexpr double pollSeconds = 15;
    testing::TempDataFolder temp;
    const std::map<std::string, std::string> environment = applicationEnvironment(temp, benchState(30));
    std::optional<BenchDesktop> started = startBehindWindow(state, environment, {"--elements", "5000", "--characters", "50000"});
    if (!started) return;
    const std::unique_ptr<TestDesktop>& desktop = started->desktop;
    const TestDesktop::Program& app = started->app;
    for (auto _ : state) {
        // Start-up and the first polls, which read the window in full, are over before the measure.
        std::this_thread::sleep_for(std::chrono::seconds(40));
        const Idle idle = idleSpan(app.processIdentifier, idleSeconds, "idle with a large window in front");
        // 5,000 elements of about ten characters each: the first row and nearly all that follows.
        if (!windowTextInMemory(state, temp, "r0c0", 40'000, "the large window in front")) break;
        state.counters["idle_cpu_percent"] = idle.percent;
        state.counters["cpu_ms_per_poll"] = idle.percent / 100 * pollSeconds * 1000;
        state.counters["idle_wakeups_per_s"] = idle.wakeupsPerSecond;
        std::fprintf(stderr, "large window in front: %.3f %% of a core, %.1f ms per poll (%.1f wake-ups/s)\n", idle.percent,
                     idle.percent / 100 * pollSeconds * 1000, idle.wakeupsPerSecond);
        state.SetIterationTime(1);
    }
    ::kill(app.processIdentifier, SIGTERM);
    desktop->waitForExit(app, 10);
}

// The method calls on the bus counted by sender and destination (unique bus names, or a
// well-known one), and by sender, destination and method.
using BusCalls = std::map<std::pair<std::string, std::string>, int64_t>;
using BusCallsByMethod = std::map<std::tuple<std::string, std::string, std::string>, int64_t>;

// Counts the method calls on the desktop's accessibility bus while it lives, through dbus-monitor
// reading the bus as a monitor; calls an application answers on its own connection are not seen.
// Its output is read as it comes, on a thread of its own: read once a second, the pipe held back
// dbus-monitor to a few hundred calls a second, and a burst of reads was counted minutes late.
class AccessibilityBusCalls {
public:
    explicit AccessibilityBusCalls(TestDesktop& desktop)
        : desktop_(desktop),
          monitor_(desktop.launch({"dbus-monitor", "--address", desktop.accessibilityBusAddress(), "--profile",
                                   "type='method_call'"})),
          reader_([this] { read(); }) {}
    ~AccessibilityBusCalls() { stop(); }
    AccessibilityBusCalls(const AccessibilityBusCalls&) = delete;
    AccessibilityBusCalls& operator=(const AccessibilityBusCalls&) = delete;

    int64_t calls() const { return calls_; }
    // The calls so far, and ends the count.
    int64_t stop() {
        if (reader_.joinable()) {
            desktop_.kill(monitor_);
            reader_.join();
        }
        return calls_;
    }
    // The calls by sender, destination and method since the last time taken.
    BusCallsByMethod take() {
        std::lock_guard lock(mutex_);
        return std::exchange(methods_, {});
    }
    // The calls so far by destination and method, the most made first.
    std::vector<std::pair<int64_t, std::string>> byMethod() const {
        std::map<std::string, int64_t> counted;
        {
            std::lock_guard lock(mutex_);
            for (const auto& [key, count] : methods_) counted[std::get<1>(key) + " " + std::get<2>(key)] += count;
        }
        std::vector<std::pair<int64_t, std::string>> sorted;
        for (const auto& [method, count] : counted) sorted.emplace_back(count, method);
        std::sort(sorted.rbegin(), sorted.rend());
        return sorted;
    }

private:
    // dbus-monitor's profile output: a line a message, its fields parted by tabs; a method call's
    // are "mc", time, serial, sender, destination, path, interface and member.
    void read() {
        std::string pending;
        char buffer[65536];
        for (ssize_t got; (got = ::read(monitor_.output, buffer, sizeof buffer)) > 0;) {
            pending.append(buffer, static_cast<size_t>(got));
            size_t start = 0;
            for (size_t end; (end = pending.find('\n', start)) != std::string::npos; start = end + 1) {
                if (pending.compare(start, 3, "mc\t") != 0) continue;
                ++calls_;
                std::vector<std::string> fields;
                std::istringstream line(pending.substr(start, end - start));
                for (std::string field; std::getline(line, field, '\t');) fields.push_back(field);
                if (fields.size() < 8) continue;
                std::lock_guard lock(mutex_);
                ++methods_[{fields[3], fields[4], fields[7]}];
            }
            pending.erase(0, start);
        }
    }

    TestDesktop& desktop_;
    TestDesktop::Program monitor_;
    std::atomic<int64_t> calls_ = 0;
    mutable std::mutex mutex_;
    BusCallsByMethod methods_;
    std::thread reader_;
};

std::string commandLineOf(pid_t process) {
    std::ifstream in("/proc/" + std::to_string(process) + "/cmdline");
    std::string text((std::istreambuf_iterator<char>(in)), {});
    std::replace(text.begin(), text.end(), '\0', ' ');
    return text;
}

// The processor seconds the processes spent so far.
double secondsOf(const std::vector<pid_t>& processes) {
    double seconds = 0;
    for (const pid_t process : processes) seconds += usageOf("/proc/" + std::to_string(process)).seconds;
    return seconds;
}

// The application started as at login, under a tray host that shows its item; none, with the reason
// given to `state`, when no item came.
struct ApplicationAtLogin {
    std::unique_ptr<TestDesktop::TrayHost> tray;
    TestDesktop::Program app;
};

std::optional<ApplicationAtLogin> startAtLogin(benchmark::State& state, TestDesktop& desktop,
                                               const std::map<std::string, std::string>& environment) {
    ApplicationAtLogin started;
    started.tray = desktop.startTrayHost();
    started.app = desktop.launchWithErrors({applicationProgram(), "--autostart"}, environment);
    if (!started.tray->waitForItem()) {
        state.SkipWithError("the application showed no tray item");
        return std::nullopt;
    }
    return started;
}

// The program's window in front, or behind the small GTK window opened in front of it; false, with
// the reason given to `state`, when it cannot be.
bool arrange(benchmark::State& state, TestDesktop& desktop, pid_t program, bool behind, const std::string& what) {
    // Where a window manager runs, it is asked, as a person's click does.
    const auto activate = [&desktop](pid_t process) {
        return desktop.activate(process) ||
               desktop.run({"timeout", "20", "xdotool", "search", "--sync", "--onlyvisible", "--pid", std::to_string(process),
                            "--name", ".", "windowactivate", "--sync"}) == 0;
    };
    if (behind) {
        const std::optional<TestDesktop::Program> front = gtkWindowInFront(desktop);
        if (!front || !activate(front->processIdentifier)) {
            state.SkipWithError(("the GTK window did not open in front of " + what).c_str());
            return false;
        }
    } else if (!activate(program)) {
        state.SkipWithError((what + " could not be activated").c_str());
        return false;
    }
    return true;
}

// The share of a core the processes spend over the next `seconds`, before anything reads them: what
// a window's programs spend on their own (a blinking caret, a runtime's own threads).
double ownPercent(const std::vector<pid_t>& processes, int seconds) {
    const double before = secondsOf(processes);
    std::this_thread::sleep_for(std::chrono::seconds(seconds));
    return (secondsOf(processes) - before) / seconds * 100;
}

#ifdef TARVIK_QT_TEST_WINDOW
// The application idle at the poll with a small window in front and a large Qt window behind it
// (5,000 elements, 50,000 characters) that does not change. Reported: the application's processor
// time, the Qt window's (answering the reads) and the calls on the accessibility bus, over two
// minutes and per poll, with the window's own processor time once the application has quit (its
// floor). Goal: no more than with the small window alone.
void largeWindowBehind(benchmark::State& state, int idleSeconds) {
    constexpr double pollSeconds = 15;
    testing::TempDataFolder temp;
    const std::map<std::string, std::string> environment = applicationEnvironment(temp, benchState(30));
    std::optional<BenchDesktop> started = startBehindWindow(state, environment);
    if (!started) return;
    const std::unique_ptr<TestDesktop>& desktop = started->desktop;
    const TestDesktop::Program& app = started->app;
    const TestDesktop::Program behind =
        desktop->launch({TARVIK_QT_TEST_WINDOW, "--elements", "5000", "--characters", "50000"});
    if (!TestDesktop::waitForLine(behind, "ready") || !desktop->waitForAccessibleApplication(behind.processIdentifier) ||
        !desktop->activate(started->window.processIdentifier)) {
        state.SkipWithError("the Qt window did not open behind the GTK window");
        return;
    }
    for (auto _ : state) {
        // Start-up and the first sweeps, which read the window behind in full, are over before the
        // measure.
        std::this_thread::sleep_for(std::chrono::seconds(40));
        AccessibilityBusCalls bus(*desktop);
        const std::string behindFolder = "/proc/" + std::to_string(behind.processIdentifier);
        const Usage behindBefore = usageOf(behindFolder);
        // The calls and the window's run time as the span goes, each half minute: when the window
        // behind is read, and what each poll's calls cost it.
        int second = 0;
        int64_t callsBefore = 0;
        double ranBefore = runSecondsOf(behind.processIdentifier);
        const Idle idle = idleSpan(app.processIdentifier, idleSeconds, "idle with a large window behind", [&] {
            if (++second % 30 != 0) return;
            const int64_t now = bus.calls();
            const double ran = runSecondsOf(behind.processIdentifier);
            std::fprintf(stderr, "  %4d s: %lld calls, the window ran %.1f ms\n", second,
                         static_cast<long long>(now - callsBefore), (ran - ranBefore) * 1000);
            callsBefore = now;
            ranBefore = ran;
        });
        const double behindSeconds = usageOf(behindFolder).seconds - behindBefore.seconds;
        if (!windowTextInMemory(state, temp, "r0c0", 40'000, "the large window behind")) break;
        const auto calls = static_cast<double>(bus.stop());
        const double polls = idleSeconds / pollSeconds;
        const std::vector<std::pair<int64_t, std::string>> methods = bus.byMethod();
        for (size_t index = 0; index < methods.size() && index < 12; ++index)
            std::fprintf(stderr, "  %8lld  %s\n", static_cast<long long>(methods[index].first), methods[index].second.c_str());
        // The floor: the window with the application gone, over as long (two minutes at most).
        ::kill(app.processIdentifier, SIGTERM);
        desktop->waitForExit(app, 10);
        const int floorSeconds = std::min(idleSeconds, 120);
        const Usage floorBefore = usageOf(behindFolder);
        std::this_thread::sleep_for(std::chrono::seconds(floorSeconds));
        const double floor = (usageOf(behindFolder).seconds - floorBefore.seconds) / floorSeconds * 100;
        state.counters["idle_cpu_percent"] = idle.percent;
        state.counters["window_behind_cpu_percent"] = behindSeconds / idleSeconds * 100;
        state.counters["window_alone_cpu_percent"] = floor;
        state.counters["bus_calls_per_poll"] = calls / polls;
        std::fprintf(stderr,
                     "large window behind (load average %.1f): %.3f %% of a core (%.1f wake-ups/s); the window behind %.3f %% "
                     "(%.3f %% alone, after the application quit); %.0f calls on the accessibility bus, %.0f per poll\n",
                     loadAverage(), idle.percent, idle.wakeupsPerSecond, behindSeconds / idleSeconds * 100, floor, calls,
                     calls / polls);
        state.SetIterationTime(1);
    }
}

void RunningApplicationLargeWindowBehind(benchmark::State& state) { largeWindowBehind(state, idleSecondsSetting()); }

// The same window behind for ten minutes, which take in what is due once what was kept of it is
// five minutes old: a look at the top of its tree, and a walk only where the look finds a change
// (before, a walk of the whole window, about a second and a half of its processor time); a look
// that finds the same puts the next off for ten minutes. Goal: the window behind at most 0.05 % of
// a core over the span.
void RunningApplicationLargeWindowBehindTenMinutes(benchmark::State& state) { largeWindowBehind(state, 600); }

BENCHMARK(RunningApplicationLargeWindowBehind)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);
BENCHMARK(RunningApplicationLargeWindowBehindTenMinutes)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);
#endif

#ifdef TARVIK_WEBKIT_TEST_WINDOW
// A WebKitGTK window (WebKit2 4.1) whose page of 5,000 paragraphs does not change, in front
// (argument 0) or behind the small GTK window (1), the application idle at the poll; its program
// is TARVIK_BENCH_APP_PROGRAM where set, to measure another build on the same desktop. Reported
// over two minutes (or TARVIK_BENCH_IDLE_SECONDS), with the load average: the processor time of
// the application, of WebKit's web process, of the window's own process and of the accessibility
// bus's daemon, and the calls on that bus per poll; and what the web process spends on its own
// once the application has quit, over as long (in front, WebKit paints the text area's blinking
// caret, about 3 % of a core, with or without the accessibility bus). Goals: at most 0.3 % of a
// core in the application and at most 0.3 % in the web process above its own.
void RunningApplicationWebKitPage(benchmark::State& state) {
    const bool behind = state.range(0) == 1;
    const int idleSeconds = idleSecondsSetting();
    constexpr double pollSeconds = 15;
    testing::TempDataFolder temp;
    const std::map<std::string, std::string> environment = applicationEnvironment(temp, benchState(30));
    std::unique_ptr<TestDesktop> desktop = startBenchDesktop(state);
    if (!desktop) return;
    const TestDesktop::Program page = desktop->launch({TARVIK_WEBKIT_TEST_WINDOW, "--paragraphs", "5000"});
    if (!TestDesktop::waitForLine(page, "ready") || !desktop->waitForAccessibleApplication(page.processIdentifier)) {
        state.SkipWithError("the WebKitGTK window did not open");
        return;
    }
    if (!arrange(state, *desktop, page.processIdentifier, behind, "the WebKitGTK window")) return;
    std::vector<pid_t> webProcesses;
    for (const pid_t process : processFamily(page.processIdentifier)) {
        if (commandLineOf(process).find("WebKitWebProcess") != std::string::npos) webProcesses.push_back(process);
    }
    const std::optional<ApplicationAtLogin> started = startAtLogin(state, *desktop, environment);
    if (!started) return;
    const TestDesktop::Program& app = started->app;
    for (auto _ : state) {
        // Start-up and the first polls, which read the page in full (the third begins to count on
        // the web process's announcements), are over before the measure.
        std::this_thread::sleep_for(std::chrono::seconds(60));
        std::vector<pid_t> busDaemon;
        for (const pid_t process : processFamily(::getpid())) {
            const std::string command = commandLineOf(process);
            if (command.find("dbus-daemon") != std::string::npos && command.find("accessibility") != std::string::npos)
                busDaemon.push_back(process);
        }
        if (webProcesses.empty()) {
            state.SkipWithError("WebKit's web process was not found");
            break;
        }
        AccessibilityBusCalls bus(*desktop);
        const double webBefore = secondsOf(webProcesses);
        const double windowBefore = secondsOf({page.processIdentifier});
        const double busBefore = secondsOf(busDaemon);
        const Idle idle = idleSpan(app.processIdentifier, idleSeconds, behind ? "idle, a WebKitGTK page behind" : "idle, a WebKitGTK page in front");
        const double web = (secondsOf(webProcesses) - webBefore) / idleSeconds * 100;
        const double window = (secondsOf({page.processIdentifier}) - windowBefore) / idleSeconds * 100;
        const double daemon = (secondsOf(busDaemon) - busBefore) / idleSeconds * 100;
        // The page's known paragraph, then paragraphs up to the character limit.
        if (!windowTextInMemory(state, temp, "Orion milestone", 40'000, behind ? "the WebKitGTK page behind" : "the WebKitGTK page in front"))
            break;
        const auto calls = static_cast<double>(bus.stop());
        const double polls = idleSeconds / pollSeconds;
        // What the web process spends on its own, measured once the application has quit: in the
        // first half minute after the page shows, WebKit is still laying it out.
        ::kill(app.processIdentifier, SIGTERM);
        desktop->waitForExit(app, 10);
        const double own = ownPercent(webProcesses, std::min(idleSeconds, 120));
        state.counters["cpu_percent"] = idle.percent;
        state.counters["web_process_cpu_percent"] = web;
        state.counters["web_process_own_cpu_percent"] = own;
        state.counters["web_process_above_own"] = web - own;
        state.counters["window_process_cpu_percent"] = window;
        state.counters["bus_daemon_cpu_percent"] = daemon;
        state.counters["bus_calls_per_poll"] = calls / polls;
        std::fprintf(stderr,
                     "WebKitGTK page %s (load average %.1f): the application %.3f %% of a core, the web process %.3f %% "
                     "(%.3f %% on its own, after the application quit), the window's process %.3f %%, the bus daemon %.3f %%; %.0f "
                     "calls on the accessibility bus, %.0f per poll\n",
                     behind ? "behind" : "in front", loadAverage(), idle.percent, web, own, window, daemon, calls,
                     calls / polls);
        state.SetIterationTime(1);
    }
}

BENCHMARK(RunningApplicationWebKitPage)->ArgName("behind")->Arg(0)->Arg(1)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);
#endif

// Watches the accessibility bus as a monitor and keeps the time and method of every call sent on
// it. The calls an application's own connection carries (GTK's) never reach the bus and are not
// seen.
class BusCallWatch {
public:
    struct Call {
        double at = 0;
        std::string sender;
        std::string method;
    };

    explicit BusCallWatch(const std::string& address) {
        const auto flags = static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                                             G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION);
        monitor_ = g_dbus_connection_new_for_address_sync(address.c_str(), flags, nullptr, nullptr, nullptr);
        lookup_ = g_dbus_connection_new_for_address_sync(address.c_str(), flags, nullptr, nullptr, nullptr);
        if (!monitor_ || !lookup_) return;
        g_dbus_connection_add_filter(monitor_, filter, this, nullptr);
        const gchar* rules[] = {"type='method_call'", nullptr};
        GVariant* reply = g_dbus_connection_call_sync(monitor_, "org.freedesktop.DBus", "/org/freedesktop/DBus",
                                                      "org.freedesktop.DBus.Monitoring", "BecomeMonitor",
                                                      g_variant_new("(^asu)", rules, 0U), nullptr, G_DBUS_CALL_FLAGS_NONE,
                                                      5000, nullptr, nullptr);
        watching_ = reply != nullptr;
        if (reply) g_variant_unref(reply);
    }
    ~BusCallWatch() {
        if (monitor_) {
            g_dbus_connection_close_sync(monitor_, nullptr, nullptr);
            g_object_unref(monitor_);
        }
        if (lookup_) g_object_unref(lookup_);
    }
    BusCallWatch(const BusCallWatch&) = delete;
    BusCallWatch& operator=(const BusCallWatch&) = delete;

    bool watching() const { return watching_; }
    static double now() { return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count(); }

    // The calls `process` sent between `from` and `to` (times of now()).
    std::vector<Call> callsOf(pid_t process, double from, double to) {
        std::vector<Call> all;
        {
            std::lock_guard lock(mutex_);
            all = calls_;
        }
        std::map<std::string, pid_t> senders;
        std::vector<Call> found;
        for (const Call& call : all) {
            if (call.at < from || call.at >= to) continue;
            auto known = senders.find(call.sender);
            if (known == senders.end()) known = senders.emplace(call.sender, processOf(call.sender)).first;
            if (known->second == process) found.push_back(call);
        }
        return found;
    }

private:
    static GDBusMessage* filter(GDBusConnection*, GDBusMessage* message, gboolean incoming, gpointer self) {
        if (!incoming || g_dbus_message_get_message_type(message) != G_DBUS_MESSAGE_TYPE_METHOD_CALL) return message;
        auto* watch = static_cast<BusCallWatch*>(self);
        const char* sender = g_dbus_message_get_sender(message);
        const char* method = g_dbus_message_get_member(message);
        {
            std::lock_guard lock(watch->mutex_);
            watch->calls_.push_back({now(), sender ? sender : "", method ? method : ""});
        }
        // A monitor answers nothing: the copy of another's call is dropped here.
        g_object_unref(message);
        return nullptr;
    }

    pid_t processOf(const std::string& sender) {
        GVariant* reply = g_dbus_connection_call_sync(lookup_, "org.freedesktop.DBus", "/org/freedesktop/DBus",
                                                      "org.freedesktop.DBus", "GetConnectionUnixProcessID",
                                                      g_variant_new("(s)", sender.c_str()), G_VARIANT_TYPE("(u)"),
                                                      G_DBUS_CALL_FLAGS_NONE, 2000, nullptr, nullptr);
        if (!reply) return 0;
        guint32 process = 0;
        g_variant_get(reply, "(u)", &process);
        g_variant_unref(reply);
        return static_cast<pid_t>(process);
    }

    GDBusConnection* monitor_ = nullptr;
    GDBusConnection* lookup_ = nullptr;
    bool watching_ = false;
    std::mutex mutex_;
    std::vector<Call> calls_;
};

// The application at the poll while a person types into a window in front, a key every quarter
// second: its processor time, the captures of that window stored per minute (each a read that
// found new text: one a poll at most), and the calls it sent on the accessibility bus. The calls
// per key are the median over the quarter seconds, each holding one key, so that the polls' reads
// of the changed window (one quarter second in sixty) do not count.
void typingInto(benchmark::State& state, const char* toolkit, const char* title,
                const std::function<bool(TestDesktop&)>& openWindowInFront) {
    const int typingSeconds = idleSecondsSetting();
    constexpr int keysPerSecond = 4;
    testing::TempDataFolder temp;
    const std::map<std::string, std::string> environment = applicationEnvironment(temp, benchState(30));
    std::unique_ptr<TestDesktop> desktop = startBenchDesktop(state);
    if (!desktop) return;
    if (!openWindowInFront(*desktop)) {
        state.SkipWithError((std::string("the ") + toolkit + " window did not open").c_str());
        return;
    }
    const std::unique_ptr<TestDesktop::TrayHost> tray = desktop->startTrayHost();
    const TestDesktop::Program app = desktop->launchWithErrors({TARVIK_APP_PROGRAM, "--autostart"}, environment);
    if (!tray->waitForItem()) {
        state.SkipWithError("the application showed no tray item");
        return;
    }
    BusCallWatch watch(desktop->accessibilityBusAddress());
    const std::filesystem::path database = temp / "Tarvik" / "memory.sqlite";
    const auto captures = [&] {
        return testing::count(database, "SELECT count(*) FROM observations WHERE window_name = ?", {title});
    };
    const std::string label = std::string("a person typing into a ") + toolkit + " window";
    for (auto _ : state) {
        std::this_thread::sleep_for(std::chrono::seconds(40));
        const int64_t before = captures();
        // Letters, then a space now and then, as words, each key followed by its own pause:
        // `xdotool type --delay` spends only about half its delay on a key.
        std::vector<std::string> keys{"xdotool"};
        const std::string pause = std::to_string(1.0 / keysPerSecond);
        const int keyCount = typingSeconds * keysPerSecond;
        for (int key = 0; key < keyCount; ++key) {
            const std::string name = key % 6 == 5 ? "space" : std::string(1, static_cast<char>('a' + key % 26));
            keys.insert(keys.end(), {"key", name, "sleep", pause});
        }
        const double start = BusCallWatch::now();
        const TestDesktop::Program typist = desktop->launch(keys);
        const Idle typing = idleSpan(app.processIdentifier, typingSeconds, label.c_str());
        const double end = BusCallWatch::now();
        desktop->waitForExit(typist, 30);
        const int64_t stored = captures() - before;
        const double perMinute = static_cast<double>(stored) / typingSeconds * 60;
        state.counters["typing_cpu_percent"] = typing.percent;
        state.counters["captures_per_minute"] = perMinute;
        std::fprintf(stderr, "typing into a %s window: %.3f %% of a core, %lld captures in %d s (%.1f a minute)\n", toolkit,
                     typing.percent, static_cast<long long>(stored), typingSeconds, perMinute);
        if (watch.watching()) {
            const std::vector<BusCallWatch::Call> calls = watch.callsOf(app.processIdentifier, start, end);
            std::vector<int> perQuarter(static_cast<size_t>(keyCount), 0);
            std::map<std::string, int> byMethod;
            for (const BusCallWatch::Call& call : calls) {
                const auto quarter = static_cast<size_t>((call.at - start) * keysPerSecond);
                if (quarter < perQuarter.size()) ++perQuarter[quarter];
                ++byMethod[call.method];
            }
            std::sort(perQuarter.begin(), perQuarter.end());
            const int median = perQuarter.empty() ? 0 : perQuarter[perQuarter.size() / 2];
            state.counters["bus_calls"] = static_cast<double>(calls.size());
            state.counters["bus_calls_per_key"] = median;
            std::fprintf(stderr, "  bus calls: %zu in %d s (%.1f per key on average), %d per key (median of the quarter seconds)\n",
                         calls.size(), typingSeconds, static_cast<double>(calls.size()) / keyCount, median);
            for (const auto& [method, count] : byMethod) std::fprintf(stderr, "    %-28s %d\n", method.c_str(), count);
        }
        state.SetIterationTime(1);
    }
    ::kill(app.processIdentifier, SIGTERM);
    desktop->waitForExit(app, 10);
}

#ifdef TARVIK_QT_QUICK_TEST_WINDOW
void RunningApplicationTypingInQtQuick(benchmark::State& state) {
    typingInto(state, "Qt Quick", "Tarvik Qt Quick test window", [](TestDesktop& desktop) {
        const TestDesktop::Program window = desktop.launch({TARVIK_QT_QUICK_TEST_WINDOW});
        return TestDesktop::waitForLine(window, "ready") && desktop.waitForAccessibleApplication(window.processIdentifier) &&
               desktop.activate(window.processIdentifier);
    });
}

BENCHMARK(RunningApplicationTypingInQtQuick)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);
#endif

// Typed into the GTK window's text view, which has the focus; the window is named the active one,
// as a window manager does (without one, each key asks the desktop which application is in front).
void RunningApplicationTypingInGtk3(benchmark::State& state) {
    typingInto(state, "GTK 3", "Tarvik GTK test window", [](TestDesktop& desktop) {
        const std::optional<TestDesktop::Program> window = gtkWindowInFront(desktop);
        return window && desktop.activate(window->processIdentifier);
    });
}

BENCHMARK(RunningApplicationTypingInGtk3)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

#if defined(TARVIK_QT_QUICK_TEST_WINDOW) && defined(TARVIK_QT_TEST_WINDOW) && defined(TARVIK_TERMINAL_TEST_WINDOW)
// The process behind a unique bus name on the bus at `address`; 0 when it cannot be told.
pid_t busPeerProcess(TestDesktop& desktop, const std::string& address, const std::string& name) {
    // gdbus, unlike dbus-send, joins a bus given by its address as a member, which the question needs.
    const TestDesktop::Program asking =
        desktop.launch({"gdbus", "call", "--address", address, "--dest", "org.freedesktop.DBus", "--object-path", "/org/freedesktop/DBus",
                        "--method", "org.freedesktop.DBus.GetConnectionUnixProcessID", name});
    desktop.waitForExit(asking, 5);
    const std::string reply = TestDesktop::readAvailable(asking);
    const size_t at = reply.find("uint32 ");
    return at == std::string::npos ? 0 : static_cast<pid_t>(std::atol(reply.c_str() + at + 7));
}

// Types a key every quarter second for `seconds`, letters and now and then a space, as a person
// writing; each key is followed by its own pause (`xdotool type --delay` spends only about half its
// delay on a key). Answers the number of keys.
int typeFor(TestDesktop& desktop, int seconds, std::optional<TestDesktop::Program>& typist) {
    constexpr int keysPerSecond = 4;
    std::vector<std::string> keys{"xdotool"};
    const std::string pause = std::to_string(1.0 / keysPerSecond);
    for (int key = 0; key < seconds * keysPerSecond; ++key) {
        const std::string name = key % 6 == 5 ? "space" : std::string(1, static_cast<char>('a' + key % 26));
        keys.insert(keys.end(), {"key", name, "sleep", pause});
    }
    typist = desktop.launch(keys);
    return seconds * keysPerSecond;
}

// The desktop a person has: a window manager (xfwm4, with its frames, focus and compositor), a
// 5,000-element Qt Widgets window and a 5,000-element GTK window behind, a terminal, a Qt Quick
// window, and a small GTK window in front, the application started as at login. Measured, each over
// two minutes (or TARVIK_BENCH_IDLE_SECONDS) with the load average at the time: (a) idle; (b) a
// person typing a key every quarter second into the Qt Quick window, then into the small GTK
// window, with the application's method calls per key to the registry and to the typed window on
// the accessibility bus (those of the idle span taken off; GTK answers most calls on direct
// connections, which the bus does not see);
// (c) the task window opened by a second launch and left untouched in front, the pointer away from
// it, with what the main and X event threads spent apart (the sweeps of the large windows behind
// vary from span to span by more than the window costs). Where the idle span's calls went is
// listed by window and method. Goals: (a) at most 0.3 % of a core; (b) at most 0.5 % above (a), no call per key while the
// focus is known; (c) at most 0.05 % above (a).
void RunningApplicationOnAPersonsDesktop(benchmark::State& state) {
    const int seconds = idleSecondsSetting();
    const std::string program = applicationProgram();
    testing::TempDataFolder temp;
    const std::map<std::string, std::string> environment = applicationEnvironment(temp, benchState(30));
    std::unique_ptr<TestDesktop> desktop = startBenchDesktop(state);
    if (!desktop) return;
    const TestDesktop::Program windowManager = desktop->launch({"xfwm4"});
    if (desktop->waitForExit(windowManager, 3).has_value()) {
        state.SkipWithError("the window manager (xfwm4) did not start");
        return;
    }
    // Each window opened with its title, by which it is activated, and joined to the accessibility
    // bus: its process, or 0.
    const auto open = [&](std::vector<std::string> command, const std::string& title) {
        command.insert(command.end(), {"--title", title});
        const TestDesktop::Program window = desktop->launch(command);
        const bool ready = TestDesktop::waitForLine(window, "ready") && desktop->waitForAccessibleApplication(window.processIdentifier);
        return ready ? window.processIdentifier : 0;
    };
    // Through the window manager, as a click on the window or the task bar would.
    const auto activate = [&](const std::string& title) {
        return desktop->run({"xdotool", "search", "--sync", "--name", "^" + title + "$", "windowactivate", "--sync"}) == 0;
    };
    const std::string qtQuickTitle = "Notes in Qt Quick";
    const std::string gtkTitle = "Tarvik GTK test window";
    const bool behind = open({TARVIK_QT_TEST_WINDOW, "--elements", "5000", "--characters", "50000"}, "A large Qt window") &&
                        open({TARVIK_GTK_TEST_WINDOW, "--elements", "5000", "--characters", "50000"}, "A large GTK window") &&
                        open({TARVIK_TERMINAL_TEST_WINDOW}, "A terminal");
    const pid_t qtQuickWindow = open({TARVIK_QT_QUICK_TEST_WINDOW}, qtQuickTitle);
    const pid_t gtkWindow = open({TARVIK_GTK_TEST_WINDOW}, gtkTitle);
    if (!behind || !qtQuickWindow || !gtkWindow || !activate(gtkTitle)) {
        state.SkipWithError("a window did not open or could not be activated");
        return;
    }
    const std::unique_ptr<TestDesktop::TrayHost> tray = desktop->startTrayHost();
    const TestDesktop::Program app = desktop->launchWithErrors({program, "--autostart"}, environment);
    if (!tray->waitForItem()) {
        state.SkipWithError("the application showed no tray item");
        return;
    }
    const pid_t process = app.processIdentifier;
    std::optional<AccessibilityBusCalls> bus;
    try {
        bus.emplace(*desktop);
    } catch (const std::runtime_error&) {
        // Without dbus-monitor the calls are not counted.
    }
    // A span with the calls made on the bus in it (by sender and destination, and by method),
    // printed each half minute as it goes: when the windows are read.
    BusCallsByMethod methods;
    const auto span = [&](const std::string& label) {
        if (bus) bus->take();
        int second = 0;
        int64_t before = bus ? bus->calls() : 0;
        const Idle idle = idleSpan(process, seconds, label.c_str(), [&] {
            if (!bus || ++second % 30 != 0) return;
            std::fprintf(stderr, "  %4d s: %lld calls on the bus\n", second, static_cast<long long>(bus->calls() - before));
            before = bus->calls();
        });
        methods = bus ? bus->take() : BusCallsByMethod{};
        BusCalls calls;
        for (const auto& [names, count] : methods) calls[{std::get<0>(names), std::get<1>(names)}] += count;
        return std::pair{idle, calls};
    };
    // The bus names' processes, asked once each.
    std::map<std::string, pid_t> peers;
    const auto peer = [&](const std::string& name) {
        const auto known = peers.find(name);
        if (known != peers.end()) return known->second;
        return peers[name] = name.starts_with(':') ? busPeerProcess(*desktop, desktop->accessibilityBusAddress(), name) : 0;
    };
    // The application's calls in a span, all of them and those to the registry and to `window`'s
    // process, which finding the element a key went to asks (the sweep of the large windows behind
    // asks the others).
    struct Asked {
        int64_t all = 0;
        int64_t registryAndWindow = 0;
    };
    const auto askedBy = [&](const BusCalls& made, pid_t window) {
        Asked asked;
        for (const auto& [names, count] : made) {
            // A caller gone by the end of the span is taken for the application's: its attribution
            // of a key may open a connection for that key alone, while every window and service
            // on this desktop keeps its own.
            const pid_t caller = peer(names.first);
            if (caller != process && caller != 0) continue;
            if (caller == 0 && names.second.starts_with("org.freedesktop.DBus")) continue;
            asked.all += count;
            if (names.second == "org.a11y.atspi.Registry" || (window && peer(names.second) == window)) asked.registryAndWindow += count;
        }
        return asked;
    };
    const auto sleep = [](int wait) { std::this_thread::sleep_for(std::chrono::seconds(wait)); };

    for (auto _ : state) {
        // Start-up, the first polls and the first backup are over before the measure. The first
        // polls walk every window in full, the large ones twice (the first read of an application
        // is not kept, as the change watch begins with it), and again where a walk ran past the
        // sweep's limit on a loaded machine: the span begins once a whole poll has passed with
        // fewer than a thousand calls on the bus (a walk of the large Qt window makes about twenty
        // thousand), three minutes at most.
        sleep(40);
        {
            constexpr int pollSeconds = 15;
            int waited = 40;
            for (int64_t before = bus ? bus->calls() : 0; bus && waited < 220;) {
                sleep(pollSeconds);
                waited += pollSeconds;
                const int64_t made = bus->calls() - before;
                before = bus->calls();
                if (made < 1000) break;
            }
            std::fprintf(stderr, "the first reads were over %d s after the start\n", waited);
        }
        const auto [idle, idleCalls] = span("(a) idle, a small GTK window in front");
        std::fprintf(stderr, "(a) idle: %.3f %% of a core, %.1f wake-ups/s (main and X threads %.3f %%, %.1f/s), %lld accessibility calls\n",
                     idle.percent, idle.wakeupsPerSecond, idle.windowThreadsPercent, idle.windowThreadsWakeupsPerSecond,
                     static_cast<long long>(askedBy(idleCalls, 0).all));
        // Where the idle span's calls went: each window's process (by its program's name) and
        // each method, the most asked first.
        {
            std::map<std::pair<std::string, std::string>, int64_t> where;
            for (const auto& [names, count] : methods) {
                const pid_t caller = peer(std::get<0>(names));
                if (caller != process && caller != 0) continue;
                const pid_t callee = peer(std::get<1>(names));
                std::string name = std::get<1>(names);
                if (callee != 0) {
                    std::ifstream comm("/proc/" + std::to_string(callee) + "/comm");
                    std::getline(comm, name);
                }
                where[{name, std::get<2>(names)}] += count;
            }
            std::vector<std::pair<int64_t, std::string>> sorted;
            for (const auto& [key, count] : where) sorted.emplace_back(count, key.first + " " + key.second);
            std::sort(sorted.rbegin(), sorted.rend());
            for (size_t index = 0; index < sorted.size() && index < 20; ++index)
                std::fprintf(stderr, "  %8lld  %s\n", static_cast<long long>(sorted[index].first), sorted[index].second.c_str());
        }
        state.counters["a_idle_window_threads_cpu_percent"] = idle.windowThreadsPercent;
        state.counters["a_idle_window_threads_wakeups_per_s"] = idle.windowThreadsWakeupsPerSecond;
        state.counters["a_idle_cpu_percent"] = idle.percent;
        state.counters["a_idle_wakeups_per_s"] = idle.wakeupsPerSecond;

        for (const auto& [toolkit, title, window] :
             {std::tuple{"qt_quick", qtQuickTitle, qtQuickWindow}, std::tuple{"gtk3", gtkTitle, gtkWindow}}) {
            if (!activate(title)) {
                state.SkipWithError(("the " + title + " window could not be activated").c_str());
                break;
            }
            sleep(5);
            std::optional<TestDesktop::Program> typist;
            const int keys = typeFor(*desktop, seconds, typist);
            const auto [typing, typingCalls] = span("(b) typing into " + title);
            desktop->waitForExit(*typist, 30);
            // The calls to the registry and the window beyond those of the idle span, whose polls
            // read the same window (behind) as often.
            const Asked typed = askedBy(typingCalls, window);
            const double perKey =
                static_cast<double>(typed.registryAndWindow - askedBy(idleCalls, window).registryAndWindow) / keys;
            std::fprintf(stderr,
                         "(b) typing into %s: %.3f %% of a core (%.3f above idle), %lld accessibility calls, "
                         "%lld to the registry and the window, %.1f a key\n",
                         title.c_str(), typing.percent, typing.percent - idle.percent, static_cast<long long>(typed.all),
                         static_cast<long long>(typed.registryAndWindow), perKey);
            state.counters[std::string("b_typing_") + toolkit + "_cpu_percent"] = typing.percent;
            state.counters[std::string("b_typing_") + toolkit + "_above_idle"] = typing.percent - idle.percent;
            if (bus) state.counters[std::string("b_typing_") + toolkit + "_calls_per_key"] = perKey;
        }

        const TestDesktop::Program second = desktop->launchWithErrors({program}, environment);
        if (desktop->waitForExit(second, 20) != 0 || !desktop->waitForWindow("^Home$")) {
            state.SkipWithError("the task window did not open on a second launch");
            break;
        }
        // Away from the window, as when the person reads something else on the screen.
        desktop->run({"xdotool", "mousemove", "0", "0"});
        sleep(10);
        const auto [open, openCalls] = span("(c) the task window open and untouched");
        std::fprintf(stderr,
                     "(c) task window open: %.3f %% of a core (%.3f above idle), %.1f wake-ups/s (main and X threads %.3f %%, "
                     "%.1f/s), %lld accessibility calls\n",
                     open.percent, open.percent - idle.percent, open.wakeupsPerSecond, open.windowThreadsPercent,
                     open.windowThreadsWakeupsPerSecond, static_cast<long long>(askedBy(openCalls, 0).all));
        state.counters["c_open_window_threads_cpu_percent"] = open.windowThreadsPercent;
        state.counters["c_open_window_threads_wakeups_per_s"] = open.windowThreadsWakeupsPerSecond;
        state.counters["c_open_cpu_percent"] = open.percent;
        state.counters["c_open_above_idle"] = open.percent - idle.percent;
        state.counters["c_open_wakeups_per_s"] = open.wakeupsPerSecond;
        state.SetIterationTime(1);
    }
    ::kill(process, SIGTERM);
    desktop->waitForExit(app, 10);
}

BENCHMARK(RunningApplicationOnAPersonsDesktop)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);
#endif

BENCHMARK(RunningApplicationIdleOverTime)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

// An office window that does not change, the application idle at the poll: LibreOffice Writer
// with a document of about fifty pages (argument "swing" 0) or a Java Swing window with 2,000
// lines of text and a form of 1,000 labels (1, under a window manager; 2, without one, where nothing
// in it has the keyboard focus), in front (argument "behind" 0) or behind the small GTK window (1); the
// application's program is TARVIK_BENCH_APP_PROGRAM where set. Reported over two minutes (or
// TARVIK_BENCH_IDLE_SECONDS), with the load average: the processor time of the application and of
// the window's program, what the program spends on its own once the application has stopped (a
// blinking caret in front, Java's own threads), and the calls on the accessibility bus per poll.
// Goals: at most 0.3 % of a core in the application and at most 0.3 % in the program above its own.
void RunningApplicationOfficeWindow(benchmark::State& state) {
    const bool swing = state.range(0) >= 1;
    const bool unfocused = state.range(0) == 2;
    const bool behind = state.range(1) == 1;
    const char* kind = unfocused ? "a Java Swing window with nothing focused" : swing ? "a Java Swing window" : "LibreOffice Writer";
    const int idleSeconds = idleSecondsSetting();
    constexpr double pollSeconds = 15;
    testing::TempDataFolder temp;
    const std::map<std::string, std::string> environment = applicationEnvironment(temp, benchState(30));
    std::unique_ptr<TestDesktop> desktop = startBenchDesktop(state);
    if (!desktop) return;
    std::optional<TestDesktop::Program> program;
    if (swing) {
#ifdef TARVIK_SWING_TEST_WINDOW
        // Java gives its window's keyboard focus to a component only under a window manager, as on
        // a person's desktop. Without one nothing in it is focused, and each look for the focused
        // element (whether a password field has it) must not walk the whole window inside Java.
        if (!unfocused && !desktop->startWindowManager()) {
            state.SkipWithError("the window manager did not start");
            return;
        }
        program = desktop->launch({TARVIK_SWING_TEST_WINDOW, "--lines", "2000", "--elements", "1000"});
        if (!TestDesktop::waitForLine(*program, "ready") || !desktop->waitForAccessibleApplication(program->processIdentifier))
            program.reset();
#endif
    } else if (testing::writerInstalled()) {
        const std::filesystem::path document = desktop->folder() / "report.fodt";
        testing::writeLongDocument(document, testing::fiftyPages);
        program = testing::launchWriter(*desktop, document);
    }
    if (!program) {
        state.SkipWithError((std::string(kind) + " did not open").c_str());
        return;
    }
    if (!arrange(state, *desktop, program->processIdentifier, behind, kind)) return;
    const std::optional<ApplicationAtLogin> started = startAtLogin(state, *desktop, environment);
    if (!started) return;
    const TestDesktop::Program& app = started->app;
    for (auto _ : state) {
        // Start-up and the first polls, which read the window in full, are over before the measure.
        std::this_thread::sleep_for(std::chrono::seconds(60));
        AccessibilityBusCalls bus(*desktop);
        const double programBefore = secondsOf({program->processIdentifier});
        const std::string label = std::string("idle, ") + kind + (behind ? " behind" : " in front");
        const Idle idle = idleSpan(app.processIdentifier, idleSeconds, label.c_str());
        const double spent = (secondsOf({program->processIdentifier}) - programBefore) / idleSeconds * 100;
        // Swing's text area is one element of about 90,000 characters, kept from its end; Writer
        // shows its tree for the pages on screen, the known paragraph among them.
        const bool read = swing ? windowTextInMemory(state, temp, "Line 2000 of the long notes", 20'000, kind)
                                : windowTextInMemory(state, temp, testing::writerKnownText, 1'000, kind);
        if (!read) break;
        const auto calls = static_cast<double>(bus.stop());
        const double polls = idleSeconds / pollSeconds;
        // What the program spends on its own, measured once the application has stopped: Writer
        // lays out its pages for a while after its window shows, so a measure before the
        // application starts takes in that work.
        ::kill(app.processIdentifier, SIGTERM);
        desktop->waitForExit(app, 10);
        const double own = ownPercent({program->processIdentifier}, 30);
        state.counters["cpu_percent"] = idle.percent;
        state.counters["program_cpu_percent"] = spent;
        state.counters["program_own_cpu_percent"] = own;
        state.counters["program_above_own"] = spent - own;
        state.counters["bus_calls_per_poll"] = calls / polls;
        std::fprintf(stderr,
                     "%s %s (load average %.1f): the application %.3f %% of a core, the program %.3f %% (%.3f %% once the "
                     "application had stopped); %.0f calls on the accessibility bus, %.0f per poll\n",
                     kind, behind ? "behind" : "in front", loadAverage(), idle.percent, spent, own, calls, calls / polls);
        state.SetIterationTime(1);
    }
}

// Milliseconds from a launch to its first window painted: the process's top-level window shown and
// the screen changed from `before` over that window's worth of pixels in many colours (text and
// controls, not a blank frame); none when nothing was painted within `seconds`.
std::optional<double> millisecondsToPaintedWindow(TestDesktop& desktop, const TestDesktop::Program& app,
                                                  const TestDesktop::Image& before,
                                                  std::chrono::steady_clock::time_point launched, double seconds) {
    const auto painted = [&before](const TestDesktop::Image& now) {
        if (now.width != before.width || now.height != before.height) return false;
        size_t changed = 0;
        std::set<uint32_t> colours;
        for (size_t index = 0; index + 2 < now.rgb.size(); index += 3) {
            if (std::equal(now.rgb.begin() + static_cast<std::ptrdiff_t>(index), now.rgb.begin() + static_cast<std::ptrdiff_t>(index + 3),
                           before.rgb.begin() + static_cast<std::ptrdiff_t>(index)))
                continue;
            ++changed;
            if (colours.size() < 64) colours.insert(uint32_t{now.rgb[index]} << 16 | uint32_t{now.rgb[index + 1]} << 8 | now.rgb[index + 2]);
        }
        return changed > 100'000 && colours.size() >= 16;
    };
    const auto deadline = launched + std::chrono::duration<double>(seconds);
    while (std::chrono::steady_clock::now() < deadline) {
        if (desktop.topLevelWindow(app.processIdentifier)) {
            std::string whyNot;
            const std::optional<TestDesktop::Image> now = desktop.grab(whyNot);
            // The time the grab began: the window was painted by then at the latest.
            if (now && painted(*now)) return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - launched).count();
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return std::nullopt;
}

// A person opening the application on a set-up folder (the 30-row state, its database made by an
// earlier run that is not counted), with a tray host: the time from the launch to its task window
// painted, over ten launches, each ended by SIGTERM once painted; reported with the load average.
// Goal: at most 0.5 s.
void RunningApplicationLaunchToPaintedWindow(benchmark::State& state) {
    constexpr int launches = 10;
    testing::TempDataFolder temp;
    const std::map<std::string, std::string> environment = applicationEnvironment(temp, benchState(30));
    std::unique_ptr<TestDesktop> desktop = startBenchDesktop(state);
    if (!desktop) return;
    const std::unique_ptr<TestDesktop::TrayHost> tray = desktop->startTrayHost();
    for (auto _ : state) {
        std::vector<double> times;
        for (int launch = 0; launch <= launches; ++launch) {
            std::string whyNot;
            const std::optional<TestDesktop::Image> before = desktop->grab(whyNot);
            if (!before) {
                state.SkipWithError(("the screen could not be read: " + whyNot).c_str());
                return;
            }
            const double load = loadAverage();
            const auto launched = std::chrono::steady_clock::now();
            const TestDesktop::Program app = desktop->launchWithErrors({applicationProgram()}, environment);
            const std::optional<double> painted = millisecondsToPaintedWindow(*desktop, app, *before, launched, 20);
            ::kill(app.processIdentifier, SIGTERM);
            desktop->waitForExit(app, 10);
            if (!painted) {
                state.SkipWithError("the task window was not painted within 20 s");
                return;
            }
            // The first launch makes the database and the settings: the folder is set up after it.
            if (launch == 0) continue;
            times.push_back(*painted);
            std::fprintf(stderr, "launch %2d: painted after %.0f ms (load average %.1f)\n", launch, *painted, load);
        }
        std::sort(times.begin(), times.end());
        state.counters["painted_median_ms"] = times[times.size() / 2];
        state.counters["painted_min_ms"] = times.front();
        state.counters["painted_max_ms"] = times.back();
        std::fprintf(stderr, "launch to painted window: median %.0f ms, %.0f to %.0f ms (load average %.1f)\n", times[times.size() / 2],
                     times.front(), times.back(), loadAverage());
        state.SetIterationTime(1);
    }
}

BENCHMARK(RunningApplicationLaunchToPaintedWindow)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

// A page of 5,000 elements (the large page's 2,500 paragraphs with links) under a form whose text
// area holds the focus once the page has loaded.
std::string typingFormPage() {
    std::string page = testing::TestBrowser::largePage();
    page.insert(page.find("<body>") + 6, R"(<h1>Nebula intake form</h1>
<form aria-label="Nebula intake"><fieldset><legend>Nebula intake</legend>
<label for="notes">Nebula notes</label> <textarea id="notes" rows="4" cols="40"></textarea>
</fieldset></form>
<script>addEventListener("load", () => document.getElementById("notes").focus());</script>
)");
    return page;
}

// A person typing for `seconds` into whatever has the focus: a marker word, then a key every
// quarter second, letters and now and then a space, each key followed by its own pause.
TestDesktop::Program typeIntoFocus(TestDesktop& desktop, int seconds, const std::string& marker) {
    constexpr int keysPerSecond = 4;
    std::vector<std::string> keys{"xdotool"};
    const std::string pause = std::to_string(1.0 / keysPerSecond);
    // `xdotool type` would take every argument after it as text.
    for (const char letter : marker + " ")
        keys.insert(keys.end(), {"key", letter == ' ' ? std::string("space") : std::string(1, letter), "sleep", "0.05"});
    for (int key = 0; key < seconds * keysPerSecond; ++key) {
        const std::string name = key % 6 == 5 ? "space" : std::string(1, static_cast<char>('a' + key % 26));
        keys.insert(keys.end(), {"key", name, "sleep", pause});
    }
    return desktop.launch(keys);
}

// The engine's processes found afresh: the program's whole family, children included, and, for
// WebKitGTK, its web and network processes on this desktop's display wherever they hang in the
// process tree (a sandbox may leave them under another parent). Each with its processor seconds.
std::map<pid_t, Usage> engineProcesses(pid_t program, const std::string& display, bool webKit) {
    std::map<pid_t, Usage> processes;
    for (const pid_t process : processFamily(program)) processes[process] = usageOf("/proc/" + std::to_string(process));
    if (!webKit) return processes;
    if (DIR* directory = ::opendir("/proc")) {
        while (const dirent* entry = ::readdir(directory)) {
            const pid_t process = static_cast<pid_t>(std::atol(entry->d_name));
            if (process <= 0 || processes.count(process) != 0) continue;
            const std::string folder = "/proc/" + std::string(entry->d_name);
            Usage usage = usageOf(folder);
            if (usage.name.rfind("WebKit", 0) != 0) continue;
            std::ifstream environ(folder + "/environ");
            const std::string variables((std::istreambuf_iterator<char>(environ)), {});
            if (variables.find(std::string("DISPLAY=") + display + '\0') == std::string::npos &&
                !variables.ends_with("DISPLAY=" + display))
                continue;
            for (const pid_t member : processFamily(process)) processes[member] = usageOf("/proc/" + std::to_string(member));
        }
        ::closedir(directory);
    }
    return processes;
}

// What the engine's processes spent between two findings, as a percentage of a core over `seconds`:
// a process that started in between counts from its start; one that ended in between is named, as
// its last part is lost to the measure.
double enginePercent(const std::map<pid_t, Usage>& before, const std::map<pid_t, Usage>& after, int seconds,
                     const char* label) {
    double spent = 0;
    std::string parts;
    for (const auto& [process, usage] : after) {
        const auto earlier = before.find(process);
        const double part = usage.seconds - (earlier == before.end() ? 0 : earlier->second.seconds);
        spent += part;
        if (part / seconds * 100 >= 0.05)
            parts += " " + usage.name + "[" + std::to_string(process) + "] " + std::to_string(part / seconds * 100).substr(0, 6) +
                     (earlier == before.end() ? " (new)" : "");
    }
    for (const auto& [process, usage] : before)
        if (after.count(process) == 0) parts += " " + usage.name + "[" + std::to_string(process) + "] ended during the span";
    std::fprintf(stderr, "  %s: %zu processes before, %zu after;%s\n", label, before.size(), after.size(), parts.c_str());
    return spent / seconds * 100;
}

// Empties the focused field (all its text selected, then erased) and lets the page settle, so that
// each span types the same into a field in the same state.
void emptyFocusedField(TestDesktop& desktop) {
    const TestDesktop::Program keys = desktop.launch({"xdotool", "key", "ctrl+a", "sleep", "0.3", "key", "BackSpace"});
    desktop.waitForExit(keys, 10);
    std::this_thread::sleep_for(std::chrono::seconds(5));
}

// A person typing a key every quarter second into a text area at the top of a 5,000-element page in
// front: WebKitGTK (engine 0), Firefox ESR (1) or Chromium (2); the application's program is
// TARVIK_BENCH_APP_PROGRAM where set, to measure another build on the same desktop. Over two minutes
// each (or TARVIK_BENCH_IDLE_SECONDS), with the load average: the application idle with the page in
// front, then while the person types, with the page's processes (all the engine's processes, found
// afresh at each span) and the calls on the accessibility bus per poll (those the application sends
// on a browser's own connection, which Firefox and Chromium offer, do not pass the bus and are not
// seen: the desktop tests count those), and whether the captures held the typing; then, once the
// application has quit, what the same typing costs the page's processes on their own, and the calls
// the toolkits then make on the bus by themselves. Both typing
// spans start from the emptied field. Goals: the application at most 0.5 % of a core above its idle,
// the page's processes at most 0.3 % above their own typing cost, at most 100 calls a poll; the
// typed text captured.
void RunningApplicationTypingInAWebPage(benchmark::State& state) {
    const auto engine = state.range(0);
    const char* names[] = {"WebKitGTK", "Firefox ESR", "Chromium"};
    const char* engineName = names[engine];
    const int seconds = idleSecondsSetting();
    constexpr double pollSeconds = 15;
    testing::TempDataFolder temp;
    const std::map<std::string, std::string> environment = applicationEnvironment(temp, benchState(30));
    std::unique_ptr<TestDesktop> desktop = startBenchDesktop(state);
    if (!desktop) return;
    testing::HttpStandIn server;
    server.answer("GET", "/form.html",
                  testing::HttpStandIn::Answer{.status = 200, .body = typingFormPage(), .contentType = "text/html; charset=utf-8"});
    std::unique_ptr<testing::TestBrowser> browser;
    pid_t program = 0;
    if (engine == 0) {
#ifdef TARVIK_WEBKIT_TEST_WINDOW
        const TestDesktop::Program page = desktop->launch({TARVIK_WEBKIT_TEST_WINDOW, "--long-form"});
        if (!TestDesktop::waitForLine(page, "ready") || !desktop->waitForAccessibleApplication(page.processIdentifier)) {
            state.SkipWithError("the WebKitGTK window did not open");
            return;
        }
        program = page.processIdentifier;
#else
        state.SkipWithError("no WebKitGTK test window");
        return;
#endif
    } else {
        const std::string origin = server.origin();
        const std::string address =
            std::string("http://") + testing::TestBrowser::pagesHost + origin.substr(origin.rfind(':')) + "/form.html";
        std::string whyNot;
        browser = testing::TestBrowser::start(*desktop, engine == 1 ? testing::TestBrowser::Engine::firefox
                                                                    : testing::TestBrowser::Engine::chromium,
                                              address, whyNot);
        if (!browser) {
            state.SkipWithError(("no browser: " + whyNot).c_str());
            return;
        }
        program = browser->processIdentifier();
    }
    if (!arrange(state, *desktop, program, false, engineName)) return;
    const std::optional<ApplicationAtLogin> started = startAtLogin(state, *desktop, environment);
    if (!started) return;
    const TestDesktop::Program& app = started->app;
    const std::filesystem::path database = temp / "Tarvik" / "memory.sqlite";
    for (auto _ : state) {
        // Start-up and the first polls, which switch the browser and read the page in full, are over
        // before the measure.
        std::this_thread::sleep_for(std::chrono::seconds(60));
        const std::string idleLabel = std::string("idle, a ") + engineName + " page in front";
        const Idle idle = idleSpan(app.processIdentifier, seconds, idleLabel.c_str());

        emptyFocusedField(*desktop);
        const std::map<pid_t, Usage> pageBefore = engineProcesses(program, desktop->display(), engine == 0);
        const int64_t capturesBefore = testing::count(database, "SELECT count(*) FROM observations");
        AccessibilityBusCalls bus(*desktop);
        BusCallWatch own(desktop->accessibilityBusAddress());
        const double start = BusCallWatch::now();
        TestDesktop::Program typist = typeIntoFocus(*desktop, seconds, "quasartyped");
        const std::string typingLabel = std::string("typing into a ") + engineName + " page";
        const Idle typing = idleSpan(app.processIdentifier, seconds, typingLabel.c_str());
        const double pageTyping = enginePercent(pageBefore, engineProcesses(program, desktop->display(), engine == 0),
                                                seconds, "the page's processes, typing with the application");
        const auto calls = static_cast<double>(bus.stop());
        // The calls the application sent; the rest are the toolkits' own (each key announced to the
        // registry, for one).
        const std::vector<BusCallWatch::Call> ownCalls = own.callsOf(app.processIdentifier, start, BusCallWatch::now());
        const auto applicationCalls = static_cast<double>(ownCalls.size());
        std::map<std::string, int> ownByMethod;
        for (const BusCallWatch::Call& call : ownCalls) ++ownByMethod[call.method];
        for (const auto& [method, count] : ownByMethod) std::fprintf(stderr, "  the application's %6d  %s\n", count, method.c_str());
        desktop->waitForExit(typist, 30);
        // The last poll of the span may come after the typist's last key.
        std::this_thread::sleep_for(std::chrono::seconds(16));
        const int64_t captures = testing::count(database, "SELECT count(*) FROM observations") - capturesBefore;
        const int64_t typedCaptures =
            testing::count(database, "SELECT count(*) FROM observations WHERE text LIKE '%quasartyped%'");
        const std::vector<std::pair<int64_t, std::string>> methods = bus.byMethod();
        for (size_t index = 0; index < methods.size() && index < 10; ++index)
            std::fprintf(stderr, "  %8lld  %s\n", static_cast<long long>(methods[index].first), methods[index].second.c_str());

        // The same typing with the application gone: what it costs the page's processes on their own.
        ::kill(app.processIdentifier, SIGTERM);
        desktop->waitForExit(app, 10);
        // The same field emptied as before the first span, the processes found afresh the same way.
        emptyFocusedField(*desktop);
        const std::map<pid_t, Usage> ownBefore = engineProcesses(program, desktop->display(), engine == 0);
        AccessibilityBusCalls busAlone(*desktop);
        typist = typeIntoFocus(*desktop, seconds, "pulsartyped");
        std::this_thread::sleep_for(std::chrono::seconds(seconds));
        const double pageOwn = enginePercent(ownBefore, engineProcesses(program, desktop->display(), engine == 0), seconds,
                                             "the page's processes, typing on their own");
        // The calls the toolkits make on the bus by themselves while typing.
        const auto callsAlone = static_cast<double>(busAlone.stop());
        for (const auto& [count, method] : busAlone.byMethod())
            std::fprintf(stderr, "  without the application %6lld  %s\n", static_cast<long long>(count), method.c_str());
        desktop->waitForExit(typist, 30);
        // Typing alone cannot cost the page far more than typing with the application reading it:
        // where it does, the two spans did not measure the same thing.
        const bool comparable = pageOwn <= pageTyping * 1.5 + 1;
        if (!comparable)
            std::fprintf(stderr, "  the page's own typing cost %.3f %% is far above its %.3f %% with the application: "
                                 "the spans are not alike\n", pageOwn, pageTyping);

        const double polls = seconds / pollSeconds;
        state.counters["idle_cpu_percent"] = idle.percent;
        state.counters["typing_cpu_percent"] = typing.percent;
        state.counters["typing_above_idle"] = typing.percent - idle.percent;
        state.counters["page_typing_cpu_percent"] = pageTyping;
        state.counters["page_own_typing_cpu_percent"] = pageOwn;
        state.counters["page_above_own"] = pageTyping - pageOwn;
        state.counters["bus_calls_per_poll"] = calls / polls;
        state.counters["application_calls_per_poll"] = applicationCalls / polls;
        state.counters["bus_calls_per_poll_without_application"] = callsAlone / polls;
        state.counters["captures_with_typing"] = static_cast<double>(typedCaptures);
        state.counters["own_cost_comparable"] = comparable ? 1 : 0;
        std::fprintf(stderr,
                     "typing into a %s page of 5,000 elements (load average %.1f): the application %.3f %% of a core "
                     "(%.3f %% idle, %+.3f; goal at most +0.5), the page's processes %.3f %% (%.3f %% typing on their own, "
                     "%+.3f; goal at most +0.3); %.0f calls on the accessibility bus, %.0f per poll, %.0f of them the "
                     "application's (goal at most 100), %.0f per poll with the application gone; %lld captures, %lld "
                     "holding the typing\n",
                     engineName, loadAverage(), typing.percent, idle.percent, typing.percent - idle.percent, pageTyping,
                     pageOwn, pageTyping - pageOwn, calls, calls / polls, applicationCalls / polls, callsAlone / polls,
                     static_cast<long long>(captures), static_cast<long long>(typedCaptures));
        state.SetIterationTime(1);
    }
}

BENCHMARK(RunningApplicationTypingInAWebPage)
    ->ArgName("engine")
    ->Arg(0)
    ->Arg(1)
    ->Arg(2)
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kSecond);

BENCHMARK(RunningApplicationOfficeWindow)
    ->ArgNames({"swing", "behind"})
    ->Args({0, 0})
    ->Args({0, 1})
    ->Args({1, 0})
    ->Args({1, 1})
    ->Args({2, 0})
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kSecond);

BENCHMARK(RunningApplicationLargeWindow)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

BENCHMARK(RunningApplication)->ArgName("rows")->Arg(30)->Arg(2000)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

// The task window open on the large state with none or 500 of its 1,000 open rows on the To-do
// list (the window shows the list beside Recents): anonymous memory before the window, with it
// open and what it adds. Goals: a To-do row costs what any other row costs, so the two cases
// differ little, and at most 40 MB anonymous with the window open on 500. Run from the checkout:
//   build/bench/running_app_bench --benchmark_filter=TodoListOpen
void RunningApplicationTodoListOpen(benchmark::State& state) {
    const auto todoRows = static_cast<uint32_t>(state.range(0));
    testing::TempDataFolder temp;
    const std::map<std::string, std::string> environment = applicationEnvironment(temp, recentLargeState(todoRows));
    std::optional<BenchDesktop> started = startBehindWindow(state, environment);
    if (!started) return;
    const pid_t process = started->app.processIdentifier;
    for (auto _ : state) {
        // Start-up, the first poll and the first backup are over before the measure.
        std::this_thread::sleep_for(std::chrono::seconds(20));
        const Memory before = memoryOf(process);
        report(state, "idle", before);
        const TestDesktop::Program second = started->desktop->launchWithErrors({applicationProgram()}, environment);
        if (started->desktop->waitForExit(second, 20) != 0 || !started->desktop->waitForWindow("^Home$")) {
            state.SkipWithError("the task window did not open on a second launch");
            break;
        }
        std::this_thread::sleep_for(std::chrono::seconds(5));
        const Memory open = memoryOf(process);
        report(state, "open", open);
        state.counters["window_anon_MB"] = open.anonymous - before.anonymous;
        std::fprintf(stderr, "%u To-do rows of 1,000 open rows: anonymous %.1f MB with the window open, %+.1f MB over idle (load average %.1f)\n",
                     todoRows, open.anonymous, open.anonymous - before.anonymous, loadAverage());
        state.SetIterationTime(1);
    }
    ::kill(process, SIGTERM);
    started->desktop->waitForExit(started->app, 10);
}

BENCHMARK(RunningApplicationTodoListOpen)->ArgName("todo")->Arg(0)->Arg(500)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

}  // namespace
}  // namespace tarvik
