// Reads a 5,000-element page (2,500 paragraphs, each with a link) in real browsers through the
// accessibility bus on a private desktop, with the foreground read's budgets: wall time per read
// and calls per visited element, the two figures the reader is held to (at most 0.6 s and 4), and
// how long the first read of a fresh browser takes once its page has loaded (at most 1.5 s).

#include <benchmark/benchmark.h>

#include <chrono>
#include <thread>

#include "capture/accessibility_content_readers.hpp"
#include "capture/accessibility_tree_traversal.hpp"
#include "foundation/timer_service.hpp"
#include "platform/linux/atspi_tree_client.hpp"
#include "support/http_stand_in.hpp"
#include "support/test_browser.hpp"
#include "bench_desktop.hpp"
#include "support/test_desktop.hpp"

namespace tarvik {
namespace {

using testing::TestBrowser;

AccessibilityWindowContent readOnce(pid_t process, atspi::CallStatistics* statistics = nullptr) {
    AtspiTreeClient client;
    client.setSystemWideMessagingTimeout(3.9F);
    client.setMessagingTimeout(process, 3.9F);
    AccessibilityWindowContent content =
        AccessibilityTreeTraversal::read(process, AccessibilityReadLimits{}, client, BrowserDomainCapturePolicy{}, {});
    if (statistics) *statistics = client.statistics();
    return content;
}

void readLargePage(benchmark::State& state, TestBrowser::Engine engine) {
    const std::unique_ptr<testing::TestDesktop> desktop = startBenchDesktop(state);
    if (!desktop) return;
    testing::HttpStandIn server;
    // The page tells the server once it has loaded.
    std::string page = TestBrowser::largePage();
    page.insert(page.rfind("</body>"), R"(<script>addEventListener("load", () => fetch("/loaded"));</script>)");
    server.answer("GET", "/large.html", {.status = 200, .body = std::move(page), .contentType = "text/html; charset=utf-8"});
    server.answer("GET", "/loaded", {.status = 204});
    const std::string origin = server.origin();
    const std::string address = std::string("http://") + TestBrowser::pagesHost + origin.substr(origin.rfind(':')) + "/large.html";
    std::string whyNot;
    const std::unique_ptr<TestBrowser> browser = TestBrowser::start(*desktop, engine, address, whyNot);
    if (!browser) {
        state.SkipWithError(("no browser: " + whyNot).c_str());
        return;
    }
    // The first read after the start, as the capture makes it: through the foreground reader,
    // unfolding and reading again while the read carries no page, then switching again, as after
    // the first read of a process that carries content. Its time counts from the moment the
    // page had loaded.
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(90);
    while (server.requests("/loaded").empty() && std::chrono::steady_clock::now() < end) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    if (server.requests("/loaded").empty()) {
        state.SkipWithError("the page never loaded");
        return;
    }
    NativeAccessibilityContentReader reader(4.0, AccessibilityReadLimits{}, AtspiTreeClient::factory(),
                                            std::make_shared<SystemTimerService>());
    const auto started = std::chrono::steady_clock::now();
    bool ready = false;
    int reads = 0;
    while (!ready && std::chrono::steady_clock::now() < end) {
        ++reads;
        try {
            ready = reader.readContent(browser->processIdentifier(), {}, {}).text.find("Paragraph 0 of") !=
                    std::string::npos;
        } catch (const std::exception&) {
        }
        if (!ready) reader.enableManualAccessibility(browser->processIdentifier());
    }
    if (!ready) {
        state.SkipWithError("the page never showed");
        return;
    }
    state.counters["first_read_s"] = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    state.counters["reads_to_page"] = reads;
    reader.enableManualAccessibility(browser->processIdentifier());
    state.counters["first_read_and_switch_s"] =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    int64_t calls = 0;
    int64_t visited = 0;
    int64_t characters = 0;
    for (auto _ : state) {
        atspi::CallStatistics statistics;
        const AccessibilityWindowContent content = readOnce(browser->processIdentifier(), &statistics);
        calls += statistics.calls;
        visited += content.readStatistics ? content.readStatistics->visitedNodeCount : 0;
        characters += content.readStatistics ? content.readStatistics->capturedCharacterCount : 0;
    }
    const auto iterations = static_cast<double>(state.iterations());
    state.counters["visited"] = static_cast<double>(visited) / iterations;
    state.counters["characters"] = static_cast<double>(characters) / iterations;
    state.counters["calls_per_visited"] = visited ? static_cast<double>(calls) / static_cast<double>(visited) : 0;
}

BENCHMARK_CAPTURE(readLargePage, firefox_esr, TestBrowser::Engine::firefox)
    ->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
BENCHMARK_CAPTURE(readLargePage, chromium, TestBrowser::Engine::chromium)
    ->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

}  // namespace
}  // namespace tarvik
