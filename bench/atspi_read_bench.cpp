// Reads a large real window (5,000 elements, 50,000 characters) through the accessibility bus on
// a private desktop, with the foreground read's budgets: wall time, this process's CPU time,
// the window's own CPU time, calls per element and the most calls in flight; then walks the same
// window with pyatspi, in the same run, as the yardstick (python3-pyatspi).

#include <benchmark/benchmark.h>

#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <dirent.h>
#include <memory>
#include <optional>
#include <thread>
#include <vector>
#include <ctime>
#include <fstream>
#include <sstream>
#include <string>
#include <iostream>

#include "capture/accessibility_content_readers.hpp"
#include "capture/accessibility_tree_traversal.hpp"
#include "capture/screen_observer.hpp"
#include "foundation/clock.hpp"
#include "foundation/timer_service.hpp"
#include "platform/linux/atspi_tree_client.hpp"
#include "bench_desktop.hpp"
#include "support/counted_tree_clients.hpp"
#include "support/fake_capture_providers.hpp"
#include "support/test_desktop.hpp"

namespace tarvik {
namespace {

double processSeconds() {
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

// CPU seconds a process has used so far (user and system), from /proc/PID/stat.
double processSeconds(pid_t processIdentifier) {
    std::ifstream stat("/proc/" + std::to_string(processIdentifier) + "/stat");
    std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    const size_t end = text.rfind(')');
    if (end == std::string::npos) return 0;
    std::istringstream fields(text.substr(end + 2));
    std::string field;
    double ticks = 0;
    // After the name: state is field 3; utime and stime are fields 14 and 15.
    for (int index = 3; index <= 15 && fields >> field; ++index) {
        if (index >= 14) ticks += std::stod(field);
    }
    return ticks / static_cast<double>(sysconf(_SC_CLK_TCK));
}

void readLargeWindow(benchmark::State& state, const char* program) {
    const std::unique_ptr<testing::TestDesktop> desktop = startBenchDesktop(state);
    if (!desktop) return;
    const testing::TestDesktop::Program window = desktop->launch({program, "--elements", "5000", "--characters", "50000"});
    if (!testing::TestDesktop::waitForLine(window, "ready")) {
        state.SkipWithError("the window did not open");
        return;
    }
    const AccessibilityReadLimits limits{};
    int64_t calls = 0;
    int64_t mostInFlight = 0;
    int64_t elements = 0;
    int64_t characters = 0;
    double cpu = 0;
    double applicationCpu = 0;
    double wall = 0;
    for (auto _ : state) {
        const auto wallBefore = std::chrono::steady_clock::now();
        const double cpuBefore = processSeconds();
        const double applicationBefore = processSeconds(window.processIdentifier);
        AtspiTreeClient client;
        client.setSystemWideMessagingTimeout(3.9F);
        client.setMessagingTimeout(window.processIdentifier, 3.9F);
        const AccessibilityWindowContent content =
            AccessibilityTreeTraversal::read(window.processIdentifier, limits, client, BrowserDomainCapturePolicy{}, {});
        cpu += processSeconds() - cpuBefore;
        wall += std::chrono::duration<double>(std::chrono::steady_clock::now() - wallBefore).count();
        applicationCpu += processSeconds(window.processIdentifier) - applicationBefore;
        calls += client.statistics().calls;
        mostInFlight = std::max(mostInFlight, client.statistics().mostInFlight);
        elements += content.readStatistics ? content.readStatistics->visitedNodeCount : 0;
        characters += content.readStatistics ? content.readStatistics->capturedCharacterCount : 0;
    }
    const auto iterations = static_cast<double>(state.iterations());
    state.counters["elements"] = static_cast<double>(elements) / iterations;
    state.counters["characters"] = static_cast<double>(characters) / iterations;
    state.counters["calls_per_element"] = elements ? static_cast<double>(calls) / static_cast<double>(elements) : 0;
    state.counters["most_in_flight"] = static_cast<double>(mostInFlight);
    state.counters["our_cpu_ms"] = cpu * 1000.0 / iterations;
    state.counters["app_cpu_ms"] = applicationCpu * 1000.0 / iterations;
    // The yardstick, walked right after.
    double pyatspiSeconds = 0;
    int walks = 0;
    for (int walk = 0; walk < 3; ++walk) {
        const testing::TestDesktop::Program python = desktop->launch(
            {"/usr/bin/python3", TARVIK_PYATSPI_WALK, std::to_string(window.processIdentifier), std::to_string(limits.maximumNodeCount)});
        if (desktop->waitForExit(python, 120) != 0) break;
        double seconds = 0;
        if (std::sscanf(testing::TestDesktop::readAvailable(python).c_str(), "%lf", &seconds) != 1) break;
        pyatspiSeconds += seconds;
        ++walks;
    }
    if (walks > 0) {
        state.counters["pyatspi_ms"] = pyatspiSeconds * 1000.0 / walks;
        state.counters["wall_to_pyatspi"] = wall / iterations / (pyatspiSeconds / walks);
    } else {
        std::fprintf(stderr, "no pyatspi walk (python3-pyatspi missing?)\n");
    }
}

// The capture's readers as the application makes them, each read through a fresh client, with
// the calls of every client counted.
struct CountedReaders {
    testing::CountedClients clients;
    std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>();
    std::unique_ptr<NativeAccessibilityContentReader> front;
    std::unique_ptr<NativeBackgroundAccessibilityContentReader> behind;

    CountedReaders() {
        const AccessibilityTreeClientFactory factory = clients.factory();
        front = std::make_unique<NativeAccessibilityContentReader>(20.0, AccessibilityReadLimits{}, factory,
                                                                   std::make_shared<SystemTimerService>());
        front->setClock(clock);
        behind = std::make_unique<NativeBackgroundAccessibilityContentReader>(AccessibilityReadLimits{}, 1.5F, factory,
                                                                              front->keptContents());
    }
    // The calls made since the last time asked.
    int64_t calls() { return clients.takeCalls(); }
    void read(pid_t process, bool inFront) {
        if (inFront) front->readContent(process, BrowserDomainCapturePolicy{}, {});
        else behind->readContents(process, BrowserDomainCapturePolicy{}, std::nullopt, {});
    }
    // The first reads: the watch begins with an application, and with the process whose content
    // its windows hold once a read has found it.
    void settle(pid_t process, bool inFront) {
        for (int read = 0; read < 4; ++read) {
            this->read(process, inFront);
            std::this_thread::sleep_for(std::chrono::milliseconds(1100));
        }
        calls();
    }
};

#ifdef TARVIK_WEBKIT_TEST_WINDOW
// The poll's read of an unchanged WebKitGTK page of 5,000 paragraphs (WebKit2 4.1) once its first
// reads are over: in front (argument 0) by the foreground reader, behind (1) by the sweep's. Per
// poll: this process's processor time, the web process's and the window's, and the calls made;
// and their share of a core at the 15-second poll. Goals: at most 0.3 % of a core here and 0.3 %
// in the web process.
void pollUnchangedWebKitPage(benchmark::State& state) {
    constexpr double pollSeconds = 15;
    const bool inFront = state.range(0) == 0;
    const std::unique_ptr<testing::TestDesktop> desktop = startBenchDesktop(state);
    if (!desktop) return;
    const testing::TestDesktop::Program window = desktop->launch({TARVIK_WEBKIT_TEST_WINDOW, "--paragraphs", "5000"});
    if (!testing::TestDesktop::waitForLine(window, "ready") || !desktop->waitForAccessibleApplication(window.processIdentifier) ||
        !desktop->activate(window.processIdentifier)) {
        state.SkipWithError("the WebKitGTK window did not open");
        return;
    }
    std::vector<pid_t> web;
    for (const pid_t child : processFamily(window.processIdentifier)) {
        std::ifstream comm("/proc/" + std::to_string(child) + "/comm");
        std::string name;
        std::getline(comm, name);
        if (name.rfind("WebKitWebProces", 0) == 0) web.push_back(child);
    }
    if (web.empty()) {
        state.SkipWithError("WebKit's web process was not found");
        return;
    }
    CountedReaders readers;
    readers.settle(window.processIdentifier, inFront);
    double cpu = 0, webCpu = 0, windowCpu = 0;
    int64_t calls = 0;
    for (auto _ : state) {
        const double cpuBefore = processSeconds();
        const double webBefore = processSeconds(web.front());
        const double windowBefore = processSeconds(window.processIdentifier);
        readers.read(window.processIdentifier, inFront);
        cpu += processSeconds() - cpuBefore;
        webCpu += processSeconds(web.front()) - webBefore;
        windowCpu += processSeconds(window.processIdentifier) - windowBefore;
        calls += readers.calls();
    }
    const auto polls = static_cast<double>(state.iterations());
    state.counters["calls_per_poll"] = static_cast<double>(calls) / polls;
    state.counters["our_cpu_ms_per_poll"] = cpu * 1000 / polls;
    state.counters["web_cpu_ms_per_poll"] = webCpu * 1000 / polls;
    state.counters["window_cpu_ms_per_poll"] = windowCpu * 1000 / polls;
    state.counters["our_percent_at_15s"] = cpu / polls / pollSeconds * 100;
    state.counters["web_percent_at_15s"] = webCpu / polls / pollSeconds * 100;
}

BENCHMARK(pollUnchangedWebKitPage)->ArgName("behind")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(20);
#endif

#ifdef TARVIK_QT_TEST_WINDOW
// A large Qt window (5,000 elements, 50,000 characters) on `desktop`, behind, once the sweep's
// first reads of it are over; none, with the reason given to `state`, when it did not open.
std::optional<testing::TestDesktop::Program> largeQtWindowBehind(benchmark::State& state, testing::TestDesktop& desktop,
                                                                 CountedReaders& readers) {
    const testing::TestDesktop::Program window =
        desktop.launch({TARVIK_QT_TEST_WINDOW, "--elements", "5000", "--characters", "50000"});
    if (!testing::TestDesktop::waitForLine(window, "ready") || !desktop.waitForAccessibleApplication(window.processIdentifier)) {
        state.SkipWithError("the window did not open");
        return std::nullopt;
    }
    readers.settle(window.processIdentifier, false);
    return window;
}

// A large Qt window (5,000 elements, 50,000 characters) behind, unchanged, read by the sweep each
// time a look at what was kept of it is due (on a clock moved on: five minutes after its read, then
// each look found the same and the next waits twice as long, until the walk an hour after the
// read): the window's processor time for that read, and its share of a core averaged over the
// first ten minutes, which take in one look. Goal: at most 0.05 %.
void sweepUnchangedWindowPastItsLifetime(benchmark::State& state) {
    const std::unique_ptr<testing::TestDesktop> desktop = startBenchDesktop(state);
    if (!desktop) return;
    CountedReaders readers;
    const std::optional<testing::TestDesktop::Program> window = largeQtWindowBehind(state, *desktop, readers);
    if (!window) return;
    double windowCpu = 0;
    int64_t calls = 0;
    double wait = KeptWindowContents::lifetime;
    for (auto _ : state) {
        readers.clock->advance(wait);
        wait *= 2;
        const double windowBefore = processSeconds(window->processIdentifier);
        readers.read(window->processIdentifier, false);
        windowCpu += processSeconds(window->processIdentifier) - windowBefore;
        calls += readers.calls();
    }
    const auto reads = static_cast<double>(state.iterations());
    state.counters["calls"] = static_cast<double>(calls) / reads;
    state.counters["window_cpu_ms"] = windowCpu * 1000 / reads;
    state.counters["window_percent_over_10_minutes"] = windowCpu / reads / 600 * 100;
}

// The looks at five, fifteen and thirty-five minutes; the next would come after the walk.
BENCHMARK(sweepUnchangedWindowPastItsLifetime)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

// The same window behind while what was kept of it is younger than its lifetime, as at most sweeps:
// what a sweep still asks of it. Per sweep: the calls and the window's processor time, above what
// the window spends on its own over as long with nothing asking (measured first); and their share
// of a core at the 15-second poll.
void sweepKeptWindowBehind(benchmark::State& state) {
    constexpr double pollSeconds = 15;
    const std::unique_ptr<testing::TestDesktop> desktop = startBenchDesktop(state);
    if (!desktop) return;
    CountedReaders readers;
    const std::optional<testing::TestDesktop::Program> window = largeQtWindowBehind(state, *desktop, readers);
    if (!window) return;
    const auto started = std::chrono::steady_clock::now();
    const double windowBefore = processSeconds(window->processIdentifier);
    int64_t calls = 0;
    for (auto _ : state) {
        readers.read(window->processIdentifier, false);
        calls += readers.calls();
    }
    const double windowCpu = processSeconds(window->processIdentifier) - windowBefore;
    const double span = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    // The window alone for as long: its own idle.
    const double ownBefore = processSeconds(window->processIdentifier);
    std::this_thread::sleep_for(std::chrono::duration<double>(span));
    const double own = processSeconds(window->processIdentifier) - ownBefore;
    const auto sweeps = static_cast<double>(state.iterations());
    state.counters["calls_per_sweep"] = static_cast<double>(calls) / sweeps;
    state.counters["window_cpu_ms_per_sweep"] = (windowCpu - own) * 1000 / sweeps;
    state.counters["window_own_cpu_ms"] = own * 1000;
    state.counters["window_percent_at_15s"] = (windowCpu - own) / sweeps / pollSeconds * 100;
}

BENCHMARK(sweepKeptWindowBehind)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(300);

// Holds a process to a share of a core, as a loaded machine does: stopped for the rest of each
// 20 ms.
class CoreShare {
public:
    CoreShare(pid_t process, int percent)
        : thread_([process, percent](std::stop_token stop) {
              const auto period = std::chrono::milliseconds(20);
              const auto running = period * percent / 100;
              while (!stop.stop_requested()) {
                  std::this_thread::sleep_for(running);
                  ::kill(process, SIGSTOP);
                  std::this_thread::sleep_for(period - running);
                  ::kill(process, SIGCONT);
              }
          }) {}
    ~CoreShare() {
        thread_.request_stop();
        thread_.join();
    }

private:
    std::jthread thread_;
};

// The start-up sweeps of a large Qt window (5,000 elements, 50,000 characters) behind, the window
// held to the given share of a core (a loaded machine): the sweep as the application runs it, with
// its 2 s limit for the application, a sweep every 2 s. Per sweep, the calls made and whether the
// window was captured; the sweep that first captured it (0: none did) and the calls in all.
void sweepLargeWindowUnderLoad(benchmark::State& state) {
    constexpr int sweeps = 8;
    const std::unique_ptr<testing::TestDesktop> desktop = startBenchDesktop(state);
    if (!desktop) return;
    const testing::TestDesktop::Program window =
        desktop->launch({TARVIK_QT_TEST_WINDOW, "--elements", "5000", "--characters", "50000"});
    if (!testing::TestDesktop::waitForLine(window, "ready") || !desktop->waitForAccessibleApplication(window.processIdentifier)) {
        state.SkipWithError("the window did not open");
        return;
    }
    for (auto _ : state) {
        CountedReaders readers;
        const auto running = std::make_shared<testing::FakeRunningApplications>();
        running->applications.set(
            {FrontmostApplicationContext{window.processIdentifier, Date{500}, "Large window", "org.example.large"}});
        ScreenObserverOptions options;
        options.excludedBundleIdentifier = std::nullopt;
        options.captureSessionIdentifier = "bench";
        options.timers = std::make_shared<SystemTimerService>();
        const std::shared_ptr<ScreenObserver> observer = ScreenObserver::make(
            ScreenObserverProviders{std::make_shared<testing::FakeAccessibilityPermission>(),
                                    std::make_shared<testing::FakeSecureInput>(),
                                    std::make_shared<testing::FakeScreenLockState>(),
                                    std::make_shared<testing::FakeFrontmostApplication>(),
                                    std::make_shared<testing::ScriptedContentReader>(), running,
                                    std::shared_ptr<BackgroundAccessibilityContentReading>(readers.behind.get(), [](auto*) {})},
            options);
        const double windowBefore = processSeconds(window.processIdentifier);
        int capturedAt = 0;
        int64_t calls = 0;
        {
            const CoreShare share(window.processIdentifier, static_cast<int>(state.range(0)));
            for (int sweep = 1; sweep <= sweeps; ++sweep) {
                const auto started = std::chrono::steady_clock::now();
                const BackgroundObservationBatch batch = observer->backgroundObservations({}, Date{1'700'000'000}, {});
                const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
                // The calls of a read its limit cut short come in until it stops.
                std::this_thread::sleep_for(std::chrono::seconds(2));
                const int64_t made = readers.calls();
                calls += made;
                if (!batch.windows.empty() && capturedAt == 0) capturedAt = sweep;
                std::fprintf(stderr, "sweep %d: %.2f s, %lld calls, %s\n", sweep, seconds, static_cast<long long>(made),
                             batch.windows.empty() ? "not captured" : "captured");
            }
        }
        state.counters["captured_at_sweep"] = capturedAt;
        state.counters["calls"] = static_cast<double>(calls);
        state.counters["window_cpu_s"] = processSeconds(window.processIdentifier) - windowBefore;
    }
    state.counters["load"] = loadAverage();
}

BENCHMARK(sweepLargeWindowUnderLoad)->ArgName("core_percent")->Arg(100)->Arg(25)->Arg(10)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);
#endif

#ifdef TARVIK_GTK_TEST_WINDOW
BENCHMARK_CAPTURE(readLargeWindow, gtk, TARVIK_GTK_TEST_WINDOW)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
#endif
#ifdef TARVIK_QT_TEST_WINDOW
BENCHMARK_CAPTURE(readLargeWindow, qt, TARVIK_QT_TEST_WINDOW)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
#endif

}  // namespace
}  // namespace tarvik
