// One foreground capture of a window of 5,000 elements holding 50,000 characters: the walk, the
// time-limited read, masking, provenance and de-duplication. "Unchanged" reports every capture
// stored, so each later read ends as unchanged text; "New" never reports, so each read is kept
// as a new observation, and one element's text changes before each read, so that it is. "Read" is the read alone, so an unchanged capture's cost beyond its read
// is the difference (goal: at most 1 ms). The "Watched" cases run where the application announces
// its changes and has announced none: the reader answers the window's kept content instead of
// walking it. The per_element counter is the time per element read. The read runs on a pool
// thread with its own time limit: the CPU column is the whole process's, every thread's time.

#include <benchmark/benchmark.h>

#include <atomic>
#include <charconv>
#include <cstdio>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "capture/accessibility_content_readers.hpp"
#include "capture/screen_observer.hpp"

namespace {

using namespace tarvik;

constexpr int groupCount = 50;
constexpr int textsPerGroup = 99;  // with the window and the groups: 5,000 elements

// A tree in flat arrays: element 0 is the window, then the groups, then the texts.
class BenchTree final : public AccessibilityTreeAccessing {
public:
    // `watched`: the application announces its changes, and never announces one.
    explicit BenchTree(bool watched = false) : watched_(watched) {
        nodes_.push_back({"AXWindow", {}, "Project notes", {}});
        for (int g = 0; g < groupCount; ++g) {
            nodes_[0].children.push_back(static_cast<int>(nodes_.size()));
            nodes_.push_back({"AXGroup", {}, std::nullopt, {}});
        }
        for (int g = 0; g < groupCount; ++g) {
            for (int t = 0; t < textsPerGroup; ++t) {
                const int index = static_cast<int>(nodes_.size());
                nodes_[static_cast<size_t>(1 + g)].children.push_back(index);
                // Nine characters and a line feed per element: 50,000 characters in all.
                char value[16];
                std::snprintf(value, sizeof value, "line%05d", index);
                nodes_.push_back({"AXStaticText", value, std::nullopt, {}});
            }
        }
    }

    size_t size() const { return nodes_.size(); }
    // Changes the first text element's text.
    void edit() { ++edits_; }

    void setSystemWideMessagingTimeout(float) override {}
    void setMessagingTimeout(int32_t, float) override {}
    bool isRunningApplication(int32_t) override { return true; }
    int32_t ownProcessIdentifier() const override { return 1; }
    std::optional<AccessibilityElement> focusedWindow(int32_t) override { return element(0); }
    std::vector<AccessibilityElement> windows(int32_t) override { return {element(0)}; }
    std::string windowName(const AccessibilityElement& window) override { return *node(window).title; }
    AccessibilityElementMetadata metadata(const AccessibilityElement& e) override { return {node(e).role, std::nullopt}; }
    AccessibilityElementText text(const AccessibilityElement& e) override {
        AccessibilityElementText text;
        text.value = node(e).value;
        if (&node(e) == &nodes_[1 + groupCount] && edits_ > 0) text.value = "edit" + std::to_string(edits_);
        text.title = node(e).title;
        return text;
    }
    std::optional<std::string> url(const AccessibilityElement&) override { return std::nullopt; }
    std::optional<std::string> document(const AccessibilityElement&) override { return std::nullopt; }
    std::vector<AccessibilityElement> children(const AccessibilityElement& e, int limit) override {
        std::vector<AccessibilityElement> result;
        for (const int child : node(e).children) {
            if (static_cast<int>(result.size()) >= limit) break;
            result.push_back(element(child));
        }
        return result;
    }
    std::optional<std::vector<AccessibilityElement>> selectedChildren(const AccessibilityElement&, int) override {
        return std::nullopt;
    }
    std::optional<AccessibilityElement> parent(const AccessibilityElement&) override { return std::nullopt; }
    bool enableManualAccessibility(int32_t) override { return true; }
    std::optional<uint64_t> announcedChanges(int32_t) override {
        if (!watched_) return std::nullopt;
        return 0;
    }
    AccessibilityReadFailureSummary failureSummary() const override { return {}; }

private:
    struct Node {
        std::string role;
        std::optional<std::string> value;
        std::optional<std::string> title;
        std::vector<int> children;
    };
    static AccessibilityElement element(int index) { return {std::to_string(index), 42}; }
    // Parsed without the locale: a client's own look-up of its elements is no part of the capture.
    // A reference that is not wholly a number fails loudly rather than reading the first element.
    const Node& node(const AccessibilityElement& e) const {
        size_t index = 0;
        const char* end = e.reference.data() + e.reference.size();
        const auto [stop, error] = std::from_chars(e.reference.data(), end, index);
        if (error != std::errc{} || stop != end) throw std::invalid_argument("bench element reference: '" + e.reference + "'");
        return nodes_[index];
    }

    bool watched_;
    std::atomic<int> edits_ = 0;
    std::vector<Node> nodes_;
};

struct Probes final : AccessibilityPermissionProviding,
                      SecureInputDetecting,
                      ScreenLockStateProviding,
                      FrontmostApplicationProviding,
                      RunningApplicationsProviding,
                      BackgroundAccessibilityContentReading {
    bool hasAccessibilityAccess() override { return true; }
    bool requestAccessibilityAccess() override { return true; }
    bool isSecureInputActive() override { return false; }
    std::optional<bool> currentLockState() override { return false; }
    FrontmostApplicationContext frontmostApplication() override { return {42, Date{100}, "Editor", "org.example.editor"}; }
    std::vector<FrontmostApplicationContext> runningApplications() override { return {}; }
    std::vector<AccessibilityWindowContent> readContents(int32_t, const BrowserDomainCapturePolicy&,
                                                         const std::optional<std::string>&, std::stop_token) override {
        return {};
    }
};

std::shared_ptr<NativeAccessibilityContentReader> makeReader(std::shared_ptr<BenchTree> tree) {
    return std::make_shared<NativeAccessibilityContentReader>(
        ScreenObserverDefaults::foregroundTimeout, ScreenObserverDefaults::foregroundLimits,
        [tree] { return std::shared_ptr<AccessibilityTreeAccessing>(tree); }, std::make_shared<SystemTimerService>());
}

std::shared_ptr<ScreenObserver> makeObserver(std::shared_ptr<BenchTree> tree) {
    auto probes = std::make_shared<Probes>();
    return ScreenObserver::make(
        ScreenObserverProviders{probes, probes, probes, probes, makeReader(std::move(tree)), probes, probes});
}

void countElements(benchmark::State& state) {
    const double elements = BenchTree().size();
    state.counters["per_element"] = benchmark::Counter(static_cast<double>(state.iterations()) * elements,
                                                       benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void capture(benchmark::State& state, bool reportStored, bool watched = false) {
    const auto tree = std::make_shared<BenchTree>(watched);
    const auto observer = makeObserver(tree);
    const ObservationCapturePolicy policy;
    size_t characters = 0;
    for (auto _ : state) {
        if (!reportStored) tree->edit();
        const std::vector<Observation> observations = observer->observations(policy, Date{1000}, {});
        if (!observations.empty()) characters = observations.front().text.size();
        if (reportStored) observer->didStore(observations, Date{1000});
        benchmark::DoNotOptimize(observations);
    }
    countElements(state);
    state.counters["characters"] = static_cast<double>(characters);
}

void read(benchmark::State& state, bool watched = false) {
    const auto reader = makeReader(std::make_shared<BenchTree>(watched));
    const BrowserDomainCapturePolicy policy;
    for (auto _ : state) {
        benchmark::DoNotOptimize(reader->readContent(42, policy, {}));
    }
    countElements(state);
}

void BM_ForegroundCaptureUnchanged(benchmark::State& state) { capture(state, true); }
void BM_ForegroundCaptureNew(benchmark::State& state) { capture(state, false); }
void BM_ForegroundRead(benchmark::State& state) { read(state); }
void BM_ForegroundCaptureUnchangedWatched(benchmark::State& state) { capture(state, true, true); }
void BM_ForegroundReadWatched(benchmark::State& state) { read(state, true); }

BENCHMARK(BM_ForegroundCaptureUnchanged)->UseRealTime()->MeasureProcessCPUTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ForegroundCaptureNew)->UseRealTime()->MeasureProcessCPUTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ForegroundRead)->UseRealTime()->MeasureProcessCPUTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ForegroundCaptureUnchangedWatched)->UseRealTime()->MeasureProcessCPUTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ForegroundReadWatched)->UseRealTime()->MeasureProcessCPUTime()->Unit(benchmark::kMillisecond);

}  // namespace
