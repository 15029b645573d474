// One capture poll of the activity monitor with the real screen observer (over scripted window
// content of 400 lines, about 14,000 characters) and the real memory store. "Unchanged" reads
// the same window every poll: read, mask and hash, nothing stored. "Changed" alters one line
// every poll, so each poll stores a capture. The poll runs on a manual executor with its
// blocking work inline; CPU time is the whole process's (the store writes on its own thread).
// The counters split it into the read itself and what the poll costs beyond the read.

#include <benchmark/benchmark.h>

#include <time.h>

#include <memory>
#include <string>

#include "activity/activity_monitor.hpp"
#include "memory/memory_store.hpp"
#include "support/capture_rig.hpp"
#include "support/fake_capture_loop.hpp"
#include "support/temp_data_folder.hpp"

namespace {

using namespace tarvik;
using namespace tarvik::testing;

double threadCPUSeconds() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

double processCPUSeconds() {
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

// The observer, with the CPU time spent inside its reads counted.
class TimedObserver final : public ObservationProviding {
public:
    explicit TimedObserver(std::shared_ptr<ObservationProviding> inner) : inner_(std::move(inner)) {}
    double readSeconds = 0;

    std::vector<Observation> observations(const ObservationCapturePolicy& policy, Date now, std::stop_token stop) override {
        const double before = threadCPUSeconds();
        std::vector<Observation> result = inner_->observations(policy, now, stop);
        readSeconds += threadCPUSeconds() - before;
        return result;
    }
    void handle(ScreenObserverEvent event) override { inner_->handle(event); }
    bool consumeUnlockReturnBoundary() override { return inner_->consumeUnlockReturnBoundary(); }
    CompanionSessionState currentSessionState() override { return inner_->currentSessionState(); }
    std::optional<CompanionScreenAvailability> currentCaptureAvailability() override {
        return inner_->currentCaptureAvailability();
    }
    std::optional<CompanionOtherAppRead> lastOtherAppRead() override { return inner_->lastOtherAppRead(); }
    std::optional<CurrentScreenContext> currentScreenContext() override { return inner_->currentScreenContext(); }
    CompanionScreenCoverage currentCaptureCoverage() override { return inner_->currentCaptureCoverage(); }
    std::vector<CaptureDiagnostic> captureDiagnostics(Date now) override { return inner_->captureDiagnostics(now); }
    std::optional<CaptureTerminalOutcome> latestForegroundCaptureOutcome(std::string_view appName) override {
        return inner_->latestForegroundCaptureOutcome(appName);
    }
    void didStore(const std::vector<Observation>& observations) override { inner_->didStore(observations); }
    void didStore(const std::vector<Observation>& observations, Date at) override { inner_->didStore(observations, at); }
    void didFailToStore(const std::vector<Observation>& observations, Date at) override {
        inner_->didFailToStore(observations, at);
    }
    void restoreStoredObservations(const std::vector<Observation>& observations) override {
        inner_->restoreStoredObservations(observations);
    }
    void clearStoredObservations(Date from, Date through) override { inner_->clearStoredObservations(from, through); }
    void forgetTextHashes(std::string_view appName) override { inner_->forgetTextHashes(appName); }

private:
    std::shared_ptr<ObservationProviding> inner_;
};

std::string windowText(int version) {
    std::string text;
    for (int line = 0; line < 400; ++line) {
        text += "Quarterly plan section " + std::to_string(line) + " notes";
        if (line == 0) text += " revision " + std::to_string(version);
        text += '\n';
    }
    return text;
}

void poll(benchmark::State& state, bool changed) {
    TempDataFolder folder;
    CaptureRig rig;
    rig.frontmost->application.set(CaptureRig::app(100, "Editor", "org.example.editor"));
    rig.reader->answer(CaptureRig::window("Plan", windowText(0)));
    auto memory = std::make_shared<MemoryStore>(folder / "memory.sqlite");
    auto log = std::make_shared<StepLog>();
    log->setEnabled(false);
    auto viewModel = std::make_shared<FakeCaptureLoopViewModel>(log);
    auto observer = std::make_shared<TimedObserver>(rig.observer);
    ManualExecutor executor;
    const auto monitor = ActivityMonitor::make({.viewModel = viewModel,
                                                .observer = observer,
                                                .memoryStore = std::make_shared<MemoryCaptureLoopStore>(memory),
                                                .backgroundWork = nullptr,
                                                .main = &executor,
                                                .runBlocking = [](std::function<void()> job) { job(); },
                                                .timer = std::make_shared<ManualLoopTimer>(rig.clock),
                                                .clock = rig.clock},
                                               15);
    const auto pollOnce = [&] {
        rig.clock->advance(15);
        monitor->poll().detach();
        executor.drain();
    };
    pollOnce();  // the first poll restores, settles and stores the window once
    int version = 0;
    observer->readSeconds = 0;
    double cpu = 0;
    for (auto _ : state) {
        if (changed) {
            state.PauseTiming();
            rig.reader->answer(CaptureRig::window("Plan", windowText(++version)));
            state.ResumeTiming();
        }
        const double before = processCPUSeconds();
        pollOnce();
        cpu += processCPUSeconds() - before;
    }
    const double polls = static_cast<double>(state.iterations());
    state.counters["read_us"] = observer->readSeconds / polls * 1e6;
    state.counters["beyond_read_us"] = (cpu - observer->readSeconds) / polls * 1e6;
    state.counters["stored"] = static_cast<double>(memory->observationCount(Date{0}, Date{4e9}));
    monitor->stop();
    executor.drain();
}

void BM_PollUnchangedWindow(benchmark::State& state) { poll(state, false); }
void BM_PollChangedWindow(benchmark::State& state) { poll(state, true); }

BENCHMARK(BM_PollUnchangedWindow)->Unit(benchmark::kMicrosecond)->MeasureProcessCPUTime();
BENCHMARK(BM_PollChangedWindow)->Unit(benchmark::kMicrosecond)->MeasureProcessCPUTime();

}  // namespace
