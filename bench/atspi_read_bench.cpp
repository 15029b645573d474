// Reads a large real window (5,000 elements, 50,000 characters) through the accessibility bus on
// a private desktop, with the foreground read's budgets: wall time, this process's CPU time,
// calls per element and the most calls in flight.

#include <benchmark/benchmark.h>

#include <ctime>
#include <iostream>

#include "capture/accessibility_tree_traversal.hpp"
#include "platform/linux/atspi_tree_client.hpp"
#include "support/test_desktop.hpp"

namespace tarvik {
namespace {

double processSeconds() {
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

void readLargeWindow(benchmark::State& state, const char* program) {
    std::string whyNot;
    const std::unique_ptr<testing::TestDesktop> desktop = testing::TestDesktop::start({}, whyNot);
    if (!desktop) {
        state.SkipWithError(("no desktop: " + whyNot).c_str());
        return;
    }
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
    for (auto _ : state) {
        const double cpuBefore = processSeconds();
        AtspiTreeClient client;
        client.setSystemWideMessagingTimeout(3.9F);
        client.setMessagingTimeout(window.processIdentifier, 3.9F);
        const AccessibilityWindowContent content =
            AccessibilityTreeTraversal::read(window.processIdentifier, limits, client, BrowserDomainCapturePolicy{}, {});
        cpu += processSeconds() - cpuBefore;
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
}

#ifdef TARVIK_GTK_TEST_WINDOW
BENCHMARK_CAPTURE(readLargeWindow, gtk, TARVIK_GTK_TEST_WINDOW)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
#endif
#ifdef TARVIK_QT_TEST_WINDOW
BENCHMARK_CAPTURE(readLargeWindow, qt, TARVIK_QT_TEST_WINDOW)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
#endif

}  // namespace
}  // namespace tarvik
