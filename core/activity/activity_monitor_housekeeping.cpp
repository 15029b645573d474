// The activity monitor's own upkeep at fixed points of a poll: keeping its view of the capture
// policy current, pruning history once a day, demoting displaced rows, restoring the observer's
// memory of stored text once, confirming a lost permission before saying so, pausing watch
// checks while capture is off, and noticing applications whose captures went silent.

#include "activity/activity_monitor.hpp"
#include "foundation/log.hpp"
#include "memory/history_retention.hpp"

namespace tarvik {

namespace {

constexpr std::string_view category = "ScreenObservation";
constexpr double displacedWorkSweepInterval = 900;
constexpr int64_t displacedWorkBucketSeconds = 900;
constexpr int64_t restoredObservationLimit = 500;

}  // namespace

bool ActivityMonitor::reconcileCapturePolicy() {
    const std::shared_ptr<CaptureLoopViewModel> viewModel = viewModel_.lock();
    if (!viewModel) return false;
    const ObservationCapturePolicy policy = viewModel->observationCapturePolicy(clock_->now());
    // The first call after launch never counts as a change.
    const bool changed = capturePolicyRevision_ && *capturePolicyRevision_ != policy.revision;
    if (changed) {
        currentScreenContext_.reset();
        capturePolicyNeedsFreshRead_ = true;
        commitAvailability(CompanionScreenAvailability::temporarilyUnavailable);
        if (backgroundWork_) backgroundWork_->forgetBackgroundWindows();
    }
    capturePolicyRevision_ = policy.revision;
    return changed;
}

MainTask<void> ActivityMonitor::pruneHistoryIfNeeded(int64_t retentionDays, std::optional<Date> accountBackfillCompletedAt,
                                                     Date now) {
    const HistoryRetentionPolicy retention;
    if (!retention.shouldPrune(lastPrunedAt_, now)) co_return;
    const Date cutoff = retention.cutoff(retentionDays, now);
    const Date rawScreenCutoff = retention.rawScreenCutoff(retentionDays, now, accountBackfillCompletedAt);
    std::exception_ptr failure;
    try {
        co_await blocking([store = memoryStore_.get(), cutoff, rawScreenCutoff] { store->pruneHistory(cutoff, rawScreenCutoff); });
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        // Left unmarked, so the next poll tries again.
        if (const auto viewModel = viewModel_.lock()) viewModel->reportBackgroundError(failure);
        co_return;
    }
    if (const std::shared_ptr<CaptureLoopViewModel> viewModel = viewModel_.lock()) {
        // The quit's stop ends the reconciliation's waits for the main thread. The lambda holds
        // only pointers: a captured token would be destroyed twice by this compiler's co_await.
        const std::stop_token stop = run_.get_token();
        try {
            co_await blocking([viewModel = viewModel.get(), stop = &stop] {
                viewModel->reconcileStoredObservationProvenance(*stop);
            });
        } catch (...) {
            log(appSubsystem, category, LogLevel::error, "Reconciling row provenance failed: {}", {errorTypeName(std::current_exception())});
        }
    }
    lastPrunedAt_ = now;
}

MainTask<void> ActivityMonitor::demoteDisplacedWorkIfNeeded(Date now, std::stop_token cancel) {
    const std::shared_ptr<CaptureLoopViewModel> viewModel = viewModel_.lock();
    if (!viewModel) co_return;
    if (lastStalenessSweepAt_ && now.secondsSince(*lastStalenessSweepAt_) < displacedWorkSweepInterval) co_return;
    // Marked first, so a failing sweep waits for the next interval.
    lastStalenessSweepAt_ = now;
    const std::optional<Date> start = viewModel->displacedWorkWindowStart(now);
    if (!start) co_return;
    std::set<int64_t> buckets;
    try {
        buckets = co_await blocking([store = memoryStore_.get(), from = *start, now] {
            return store->observationActivityBuckets(from, now, displacedWorkBucketSeconds);
        });
    } catch (...) {
        co_return;
    }
    if (stopped(cancel)) co_return;
    viewModel->demoteDisplacedWork(buckets, now);
}

MainTask<void> ActivityMonitor::restoreObservationHashesIfNeeded() {
    if (restoredObservationHashes_) co_return;
    for (int attempt = 1; attempt <= 2; ++attempt) {
        std::string failedType;
        try {
            const std::vector<Observation> latest = co_await blocking(
                [store = memoryStore_.get()] { return store->latestObservationsByContext(restoredObservationLimit); });
            observer_->restoreStoredObservations(latest);
            restoredObservationHashes_ = true;
            co_return;
        } catch (...) {
            failedType = errorTypeName(std::current_exception());
        }
        log(appSubsystem, category, LogLevel::notice, "Observation hash restore attempt {} failed for error type {}",
            {attempt, failedType});
    }
    // Not tried again in this run.
    restoredObservationHashes_ = true;
}

MainTask<void> ActivityMonitor::confirmAccessibilityPermissionDenial(std::optional<Date> previousObservationAt,
                                                                    std::stop_token cancel) {
    const bool waited = co_await sleepOnMain(*timer_, *main_, permissionDenialConfirmationDelay_, cancel);
    if (!waited) co_return;
    const std::shared_ptr<CaptureLoopViewModel> viewModel = viewModel_.lock();
    if (!viewModel || stopped(cancel)) co_return;
    bool granted = false;
    try {
        granted = co_await blocking([viewModel = viewModel.get()] { return viewModel->hasAccessibilityAccess(); });
    } catch (...) {
        granted = false;
    }
    if (stopped(cancel)) co_return;
    if (!granted) {
        publishStatus(ObservationStatus::permissionRequired());
        co_return;
    }
    // The refusal was momentary: say so and read again at once.
    publishStatus(ObservationStatus::connected(previousObservationAt));
    needsAnotherPoll_ = true;
}

void ActivityMonitor::suspendWatchChecks() {
    if (backgroundWork_) backgroundWork_->suspendWatchChecks();
}

void ActivityMonitor::repairSilentCapture(Date now) {
    for (const CaptureSilence& silence : captureSilenceWatch_.consumeSilences(now)) {
        const std::optional<CaptureTerminalOutcome> outcome = observer_->latestForegroundCaptureOutcome(silence.appName);
        const std::string outcomeName = outcome ? std::string(rawValue(*outcome)) : "unknown";
        if (silence.stage == CaptureSilence::Stage::firstNoticed) {
            log(appSubsystem, category, LogLevel::notice,
                "Capture silent across {} interactions; terminal outcome {}; forgetting remembered reads",
                {silence.interactionCount, outcomeName});
            // The next read of that application stores its text even when unchanged.
            observer_->forgetTextHashes(silence.appName);
        } else {
            log(appSubsystem, category, LogLevel::error,
                "Capture still silent after forgetting remembered reads; terminal outcome {}; {} interactions unrecorded",
                {outcomeName, silence.interactionCount});
        }
    }
}

}  // namespace tarvik
