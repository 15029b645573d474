// Reads a large real window (5,000 elements, 50,000 characters) through the accessibility bus on
// a private desktop, with the foreground read's budgets: wall time, this process's CPU time,
// the window's own CPU time, calls per element and the most calls in flight; then walks the same
// window with pyatspi, in the same run, as the yardstick (python3-pyatspi).

#include <benchmark/benchmark.h>

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <ctime>
#include <fstream>
#include <sstream>
#include <string>
#include <iostream>

#include "capture/accessibility_tree_traversal.hpp"
#include "platform/linux/atspi_tree_client.hpp"
#include "bench_desktop.hpp"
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

#ifdef TARVIK_GTK_TEST_WINDOW
BENCHMARK_CAPTURE(readLargeWindow, gtk, TARVIK_GTK_TEST_WINDOW)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
#endif
#ifdef TARVIK_QT_TEST_WINDOW
BENCHMARK_CAPTURE(readLargeWindow, qt, TARVIK_QT_TEST_WINDOW)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
#endif

}  // namespace
}  // namespace tarvik
