// The sweep half of the background windows: reading the other windows, storing what changed,
// the window state and the digest. The watch half is in background_watch_checks.cpp.

#include "background/background_windows.hpp"

#include <algorithm>

#include "activity/activity_monitor.hpp"
#include "capture/capture_policy_delivery_rejection.hpp"

namespace tarvik {
namespace {

class ActivityMonitorLoop final : public BackgroundWindowsCaptureLoop {
public:
    explicit ActivityMonitorLoop(std::weak_ptr<ActivityMonitor> monitor) : monitor_(std::move(monitor)) {}

    CompanionScreenAvailability currentScreenAvailability() const override {
        const auto monitor = monitor_.lock();
        return monitor ? monitor->currentScreenAvailability() : CompanionScreenAvailability::temporarilyUnavailable;
    }
    std::optional<CurrentScreenContext> currentScreenContext() const override {
        const auto monitor = monitor_.lock();
        return monitor ? monitor->currentScreenContext() : std::nullopt;
    }
    void reconcileCapturePolicy() override {
        if (const auto monitor = monitor_.lock()) monitor->reconcileCapturePolicy();
    }

private:
    std::weak_ptr<ActivityMonitor> monitor_;
};

}  // namespace

std::shared_ptr<BackgroundWindowsCaptureLoop> captureLoopOf(std::weak_ptr<ActivityMonitor> monitor) {
    return std::make_shared<ActivityMonitorLoop>(std::move(monitor));
}

std::shared_ptr<BackgroundWindows> BackgroundWindows::make(BackgroundWindowsDependencies dependencies) {
    return std::shared_ptr<BackgroundWindows>(new BackgroundWindows(std::move(dependencies)));
}

BackgroundWindows::BackgroundWindows(BackgroundWindowsDependencies dependencies)
    : viewModel_(std::move(dependencies.viewModel)),
      observer_(std::move(dependencies.observer)),
      memoryStore_(std::move(dependencies.memoryStore)),
      scheduler_(std::move(dependencies.scheduler)),
      clock_(std::move(dependencies.clock)),
      main_(dependencies.main),
      runBlocking_(std::move(dependencies.runBlocking)),
      makeID_(std::move(dependencies.makeID)) {}

CompanionScreenAvailability BackgroundWindows::screenAvailability() const {
    return captureLoop_ ? captureLoop_->currentScreenAvailability() : CompanionScreenAvailability::ready;
}

void BackgroundWindows::reconcileCapturePolicy() {
    if (captureLoop_) {
        captureLoop_->reconcileCapturePolicy();
    } else {
        forgetBackgroundWindows();
    }
}

uint64_t BackgroundWindows::policyRevisionNow(const BackgroundWindowsViewModel& viewModel) const {
    return viewModel.capturePolicySnapshot()->policy(now()).revision;
}

bool BackgroundWindows::blocks(const ObservationCapturePolicy& policy, int32_t processIdentifier,
                               const std::string& appName, const std::optional<std::string>& bundleIdentifier) {
    return policy.blocks(FrontmostApplicationContext{processIdentifier, std::nullopt, appName, bundleIdentifier});
}

void BackgroundWindows::startBackgroundSweep(const ObservationCapturePolicy& policy, Date now,
                                             const std::optional<std::string>& generation) {
    if (!observer_ || sweep_) return;
    isStopped_ = false;
    sweep_ = Sweep{newID(), {}};
    runSweep(weak_from_this(), sweep_->id, policy, now, generation, sweep_->cancel.get_token()).detach();
}

void BackgroundWindows::cancelBackgroundSweep() {
    if (!sweep_) return;
    sweep_->cancel.request_stop();
    sweep_.reset();
}

void BackgroundWindows::finishBackgroundSweep(const Uuid& id) {
    if (sweep_ && sweep_->id == id) sweep_.reset();
}

std::vector<Observation> BackgroundWindows::takePendingBackgroundObservations() {
    return std::exchange(pendingBackgroundObservations_, {});
}

void BackgroundWindows::forgetBackgroundWindows() {
    latestBackgroundWindowsByID_.clear();
    currentBackgroundWindowIDs_.clear();
}

MainTask<void> BackgroundWindows::handOver(Date now, bool capturing) {
    if (scheduler_) co_await scheduler_->handOver(now, capturing);
}

void BackgroundWindows::stop() {
    isStopped_ = true;
    cancelBackgroundSweep();
    if (activeWatchCheck_) activeWatchCheck_->cancel.request_stop();
    activeWatchCheck_.reset();
    pendingWatchChecks_.clear();
    if (scheduler_) scheduler_->stop();
}

MainTask<void> BackgroundWindows::runSweep(std::weak_ptr<BackgroundWindows> weak, Uuid id,
                                           ObservationCapturePolicy policy, Date now,
                                           std::optional<std::string> generation, std::stop_token cancel) {
    std::shared_ptr<BackgroundObservationProviding> observer;
    BlockingWorkRunner runner;
    MainExecutor* main = nullptr;
    if (const auto self = weak.lock()) {
        observer = self->observer_;
        runner = self->runBlocking_;
        main = self->main_;
    } else {
        co_return;
    }
    // The read holds nothing of the windows but the observer, so they may go meanwhile.
    BackgroundObservationProviding* reader = observer.get();
    const ObservationCapturePolicy* asked = &policy;
    const std::stop_token* stop = &cancel;
    std::optional<BackgroundObservationBatch> batch;
    try {
        batch = co_await runBlocking(runner, *main, [reader, asked, now, stop] {
            return reader->backgroundObservations(*asked, now, *stop);
        });
    } catch (...) {
        batch.reset();
    }
    const std::shared_ptr<BackgroundWindows> self = weak.lock();
    if (!self) co_return;
    if (!batch || cancel.stop_requested()) {
        self->finishBackgroundSweep(id);
        co_return;
    }
    co_await self->storeBackgroundBatch(std::move(*batch), id, std::move(generation), policy.revision, cancel);
}

MainTask<void> BackgroundWindows::storeBackgroundBatch(BackgroundObservationBatch batch, Uuid id,
                                                       std::optional<std::string> generation, uint64_t revision,
                                                       std::stop_token cancel) {
    const std::shared_ptr<BackgroundWindows> keepAlive = shared_from_this();
    std::shared_ptr<BackgroundWindowsViewModel> viewModel = viewModel_.lock();
    if (!viewModel || isStopped_ || cancel.stop_requested() || !viewModel->shouldCaptureObservations(now()) ||
        screenAvailability() == CompanionScreenAvailability::locked ||
        viewModel->evidenceDeliveryGeneration() != generation) {
        finishBackgroundSweep(id);
        co_return;
    }
    const ObservationCapturePolicy policy = viewModel->observationCapturePolicy(now());
    if (policy.revision != revision) {
        reconcileCapturePolicy();
        finishBackgroundSweep(id);
        co_return;
    }

    std::vector<BackgroundWindowSnapshot> kept;
    for (BackgroundWindowSnapshot& window : batch.windows) {
        if (!blocks(policy, window.processIdentifier, window.appName, window.bundleIdentifier)) kept.push_back(window);
    }
    lastForegroundWindowID_ = batch.foregroundWindowID;
    currentBackgroundWindowIDs_.clear();
    for (const BackgroundWindowSnapshot& window : kept) currentBackgroundWindowIDs_.insert(window.id);
    std::vector<Observation> observations;
    for (const BackgroundWindowSnapshot& window : kept) {
        if (window.observation) observations.push_back(*window.observation);
    }

    const std::shared_ptr<const CapturePolicySnapshot> snapshot = viewModel->capturePolicySnapshot();
    if (!observations.empty()) {
        bool rejected = false;
        std::exception_ptr failure;
        const std::shared_ptr<CaptureLoopStoring> store = memoryStore_;
        CaptureLoopStoring* writer = store.get();
        const CapturePolicySnapshot* current = snapshot.get();
        WallClock* clock = clock_.get();
        try {
            co_await runBlocking(runBlocking_, *main_, [writer, &observations, &generation, current, clock, revision] {
                writer->storeObservations(observations, generation, [current, clock, revision] {
                    return current->policy(clock->now()).revision == revision;
                });
            });
        } catch (const CapturePolicyDeliveryRejection&) {
            rejected = true;
        } catch (...) {
            failure = std::current_exception();
        }
        if (rejected || failure) {
            if (rejected) reconcileCapturePolicy();
            if (observer_) observer_->didFailToStore(observations, now());
            if (failure) {
                if (const auto current = viewModel_.lock()) current->reportBackgroundError(failure);
            }
            finishBackgroundSweep(id);
            co_return;
        }
        if (snapshot->policy(now()).revision != revision) {
            reconcileCapturePolicy();
            finishBackgroundSweep(id);
            co_return;
        }
        if (observer_) observer_->didStoreBackground(observations, now());
        pendingBackgroundObservations_.insert(pendingBackgroundObservations_.end(), observations.begin(),
                                              observations.end());
    }
    if (snapshot->policy(now()).revision != revision) {
        reconcileCapturePolicy();
        finishBackgroundSweep(id);
        co_return;
    }

    for (const BackgroundWindowSnapshot& window : kept) {
        if (window.observation) {
            const auto previous = latestBackgroundWindowsByID_.find(window.id);
            digest_.record(window, previous == latestBackgroundWindowsByID_.end()
                                       ? std::nullopt
                                       : std::optional<std::string>(previous->second.text));
        }
        latestBackgroundWindowsByID_.insert_or_assign(window.id, window);
    }
    forgetOldestBackgroundWindows();
    synchronizeBackgroundWatches(batch, kept, policy, now());
    finishBackgroundSweep(id);
}

void BackgroundWindows::forgetOldestBackgroundWindows() {
    if (latestBackgroundWindowsByID_.size() <= maximumRememberedWindows) return;
    std::vector<BackgroundWindowSnapshot> snapshots;
    snapshots.reserve(latestBackgroundWindowsByID_.size());
    for (auto& [id, snapshot] : latestBackgroundWindowsByID_) snapshots.push_back(std::move(snapshot));
    std::sort(snapshots.begin(), snapshots.end(), [](const auto& a, const auto& b) {
        if (a.capturedAt != b.capturedAt) return a.capturedAt > b.capturedAt;
        return a.id < b.id;
    });
    snapshots.resize(maximumRememberedWindows);
    latestBackgroundWindowsByID_.clear();
    for (BackgroundWindowSnapshot& snapshot : snapshots) {
        std::string id = snapshot.id;
        latestBackgroundWindowsByID_.emplace(std::move(id), std::move(snapshot));
    }
}

}  // namespace tarvik
