#include "activity/activity_monitor.hpp"

#include <cxxabi.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <typeinfo>

#include "capture/capture_policy_delivery_rejection.hpp"
#include "capture/screen_observer_error.hpp"
#include "foundation/log.hpp"
#include "foundation/uuid.hpp"

namespace tarvik {

namespace {

constexpr std::string_view category = "ScreenObservation";

// The error's full type name, as the log names failures without their (private) text.
std::string typeName(const std::type_info& type) {
    int status = 0;
    char* demangled = abi::__cxa_demangle(type.name(), nullptr, nullptr, &status);
    std::string name = status == 0 && demangled ? demangled : type.name();
    std::free(demangled);
    return name;
}

CompanionScreenAvailability availabilityAfter(ScreenObserverError::Case error) {
    using enum ScreenObserverError::Case;
    switch (error) {
        case accessibilityPermissionDenied: return CompanionScreenAvailability::permissionRequired;
        case screenLocked: return CompanionScreenAvailability::locked;
        case frontmostApplicationUnavailable:
        case noAccessibleWindow:
        case accessibilityAppUnresponsive:
        case accessibilityUnsupported:
        case accessibilityInvalidData: return CompanionScreenAvailability::noReadableWindow;
        case accessibilityElementInvalidated:
        case accessibilityTimedOut:
        case accessibilityReadFailed: return CompanionScreenAvailability::temporarilyUnavailable;
    }
    return CompanionScreenAvailability::temporarilyUnavailable;
}

}  // namespace

std::string ActivityMonitor::errorTypeName(const std::exception_ptr& error) {
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& thrown) {
        return typeName(typeid(thrown));
    } catch (...) {
        return "unknown";
    }
}

double ActivityMonitor::clampedPollInterval(double seconds) {
    if (std::isnan(seconds)) return defaultPollInterval;
    return std::min(std::max(seconds, 15.0), 30.0);
}

double ActivityMonitor::pollIntervalSetting(const char* environmentValue) {
    if (!environmentValue || !*environmentValue) return defaultPollInterval;
    char* end = nullptr;
    const double value = std::strtod(environmentValue, &end);
    if (end == environmentValue || *end != '\0') return defaultPollInterval;
    return value;
}

std::shared_ptr<ActivityMonitor> ActivityMonitor::make(ActivityMonitorDependencies dependencies, double pollInterval,
                                                       double permissionDenialConfirmationDelay) {
    return std::shared_ptr<ActivityMonitor>(
        new ActivityMonitor(std::move(dependencies), pollInterval, permissionDenialConfirmationDelay));
}

ActivityMonitor::ActivityMonitor(ActivityMonitorDependencies dependencies, double pollInterval,
                                 double permissionDenialConfirmationDelay)
    : viewModel_(std::move(dependencies.viewModel)),
      observer_(std::move(dependencies.observer)),
      memoryStore_(std::move(dependencies.memoryStore)),
      backgroundWork_(std::move(dependencies.backgroundWork)),
      main_(dependencies.main),
      runBlocking_(std::move(dependencies.runBlocking)),
      timer_(std::move(dependencies.timer)),
      clock_(std::move(dependencies.clock)),
      pollInterval_(clampedPollInterval(pollInterval)),
      permissionDenialConfirmationDelay_(permissionDenialConfirmationDelay),
      polledClock_(clock_->now()),
      segmenter_(pollInterval_, std::move(dependencies.makeID)) {}

ActivityMonitor::~ActivityMonitor() {
    run_.request_stop();
    if (backgroundWork_) backgroundWork_->stop();
}

Date ActivityMonitor::polledClock() const {
    std::lock_guard lock(polledClockLock_);
    return polledClock_;
}

void ActivityMonitor::start() {
    if (loopRunning_) return;
    isStopped_ = false;
    loopRunning_ = true;
    run_ = std::stop_source();
    runLoop(run_.get_token()).detach();
}

MainTask<void> ActivityMonitor::runLoop(std::stop_token cancel) {
    // The loop holds the monitor for its whole life, so stop() is what ends both.
    const std::shared_ptr<ActivityMonitor> self = shared_from_this();
    co_await poll();
    for (;;) {
        if (cancel.stop_requested()) break;
        // A requested poll does not reset the sleep.
        co_await sleepOnMain(*timer_, *main_, pollInterval_, cancel);
        if (cancel.stop_requested()) break;
        if (onPeriodicTick_) {
            try {
                onPeriodicTick_();
            } catch (...) {
                log(appSubsystem, category, LogLevel::error, "Periodic tick failed: {}", {errorTypeName(std::current_exception())});
            }
        }
        co_await poll();
    }
}

void ActivityMonitor::stop() {
    isStopped_ = true;
    loopRunning_ = false;
    run_.request_stop();
    if (backgroundWork_) {
        backgroundWork_->cancelBackgroundSweep();
        backgroundWork_->stop();
    }
}

MainTask<void> ActivityMonitor::activateEvidenceGeneration() {
    const std::shared_ptr<CaptureLoopViewModel> viewModel = viewModel_.lock();
    const std::optional<std::string> generation = viewModel ? viewModel->evidenceDeliveryGeneration() : std::nullopt;
    if (generation == activatedEvidenceGeneration_) co_return;
    try {
        co_await blocking([store = memoryStore_.get(), &generation] { store->activateEvidenceDeliveryGeneration(generation); });
    } catch (...) {
        log(appSubsystem, category, LogLevel::error, "Activating the evidence generation failed: {}",
            {errorTypeName(std::current_exception())});
    }
    activatedEvidenceGeneration_ = generation;
}

MainTask<void> ActivityMonitor::poll() {
    const std::shared_ptr<ActivityMonitor> self = shared_from_this();
    const std::stop_token cancel = run_.get_token();
    if (stopped(cancel)) co_return;
    // Runs on every request, a coalesced one included.
    co_await activateEvidenceGeneration();
    if (isPolling_) {
        needsAnotherPoll_ = true;
        co_return;
    }
    isPolling_ = true;
    needsAnotherPoll_ = false;
    co_await performPollGuarded(cancel);
    while (needsAnotherPoll_ && !stopped(cancel)) {
        needsAnotherPoll_ = false;
        co_await performPollGuarded(cancel);
    }
    isPolling_ = false;
}

MainTask<void> ActivityMonitor::performPollGuarded(std::stop_token cancel) {
    // Nothing a poll meets may end the loop or leave it marked as polling for good.
    try {
        co_await performPoll(cancel);
    } catch (...) {
        log(appSubsystem, category, LogLevel::error, "Observation poll failed: {}", {errorTypeName(std::current_exception())});
    }
}

MainTask<void> ActivityMonitor::performPoll(std::stop_token cancel) {
    std::shared_ptr<CaptureLoopViewModel> viewModel = viewModel_.lock();
    if (!viewModel || stopped(cancel)) co_return;
    reconcileCapturePolicy();
    const Date now = clock_->now();
    {
        std::lock_guard lock(polledClockLock_);
        polledClock_ = now;
    }
    try {
        co_await blocking([viewModel = viewModel.get(), now, clock = clock_.get()] {
            viewModel->retryCodexDiscoveryIfDue(now, [clock] { return clock->now(); });
        });
    } catch (...) {
        log(appSubsystem, category, LogLevel::error, "Assistant rediscovery failed: {}", {errorTypeName(std::current_exception())});
    }
    const std::optional<std::string> generation = viewModel->evidenceDeliveryGeneration();
    co_await pruneHistoryIfNeeded(viewModel->state().preferences.historyRetentionDays,
                                  viewModel->state().accountBackfillCompletedAt, now);
    co_await demoteDisplacedWorkIfNeeded(now, cancel);
    const bool capturing = viewModel->shouldCaptureObservations(now);
    if (!capturing) {
        co_await captureNotAllowed(*viewModel);
        repairSilentCapture(now);
        co_await handOver(now, capturing);
        co_return;
    }
    const bool captured = co_await capture(viewModel, now, generation, cancel);
    if (!captured) co_return;
    backgroundSweep(*viewModel, now);
    repairSilentCapture(now);
    co_await handOver(now, capturing);
}

MainTask<void> ActivityMonitor::captureNotAllowed(CaptureLoopViewModel& viewModel) {
    suspendWatchChecks();
    if (backgroundWork_) backgroundWork_->cancelBackgroundSweep();
    ObservationStatus status = ObservationStatus::checking();
    CompanionScreenAvailability availability = CompanionScreenAvailability::temporarilyUnavailable;
    const std::optional<CompanionScreenAvailability> hold = viewModel.screenReadingHold();
    if (hold || viewModel.evidenceDeliveryGeneration()) {
        status = ObservationStatus::paused(viewModel.state().preferences.observationPausedUntil);
        availability = hold.value_or(CompanionScreenAvailability::paused);
    }
    publishStatus(status);
    currentScreenContext_.reset();
    commitAvailability(availability);
    co_return;
}

uint64_t ActivityMonitor::policyRevisionNow(const CaptureLoopViewModel& viewModel) const {
    return viewModel.capturePolicySnapshot()->policy(clock_->now()).revision;
}

MainTask<bool> ActivityMonitor::capture(std::shared_ptr<CaptureLoopViewModel> viewModel, Date now,
                                        std::optional<std::string> generation, std::stop_token cancel) {
    std::optional<Date> previousObservationAt;
    const ObservationStatus& published = viewModel->observationStatus();
    if (published.is<ObservationStatus::Connected>() || published.is<ObservationStatus::WaitingForReadableContent>()) {
        previousObservationAt = published.lastObservationAt();
    } else {
        publishStatus(ObservationStatus::checking());
    }
    co_await restoreObservationHashesIfNeeded();
    const ObservationCapturePolicy policy = viewModel->observationCapturePolicy(clock_->now());

    std::vector<Observation> observations;
    std::exception_ptr failure;
    try {
        observations = co_await blocking(
            [observer = observer_.get(), &policy, now] { return observer->observations(policy, now, {}); });
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        const bool goOn = co_await readFailure(viewModel, failure, previousObservationAt, now, cancel);
        co_return goOn;
    }
    if (stopped(cancel)) co_return false;
    // Captures read for another generation are neither stored nor reported back.
    if (viewModel->evidenceDeliveryGeneration() != generation) co_return false;
    if (policyRevisionNow(*viewModel) != policy.revision || !viewModel->shouldCaptureObservations(clock_->now())) {
        reconcileCapturePolicy();
        observer_->didFailToStore(observations, clock_->now());
        co_return false;
    }

    bool rejected = false;
    const std::shared_ptr<const CapturePolicySnapshot> snapshot = viewModel->capturePolicySnapshot();
    try {
        co_await blocking([&, store = memoryStore_.get()] {
            store->storeObservations(observations, generation, [snapshot, clock = clock_, revision = policy.revision] {
                return snapshot->policy(clock->now()).revision == revision;
            });
        });
    } catch (const CapturePolicyDeliveryRejection&) {
        rejected = true;
    } catch (...) {
        failure = std::current_exception();
    }
    if (rejected) {
        reconcileCapturePolicy();
        observer_->didFailToStore(observations, clock_->now());
        co_return false;
    }
    if (failure) {
        observer_->didFailToStore(observations, clock_->now());
        const bool goOn = co_await readFailure(viewModel, failure, previousObservationAt, now, cancel);
        co_return goOn;
    }
    if (stopped(cancel)) co_return false;

    observer_->didStore(observations, clock_->now());
    for (const Observation& observation : observations) {
        captureSilenceWatch_.noteCapture(observation.appName, observation.timestamp);
    }
    std::optional<CurrentScreenContext> context = observer_->currentScreenContext();
    if (!context && !observations.empty()) context = CurrentScreenContext::fromObservation(observations.back(), 0);
    if (context) {
        // An unchanged or partly read window was seen, so the application is not silent.
        const std::optional<CaptureTerminalOutcome> outcome = observer_->latestForegroundCaptureOutcome(context->appName);
        if (outcome == CaptureTerminalOutcome::partialTraversal || outcome == CaptureTerminalOutcome::unchangedReadableContent) {
            captureSilenceWatch_.noteCapture(context->appName, clock_->now());
        }
    }
    const CompanionScreenAvailability availability = observer_->currentCaptureAvailability().value_or(
        context ? CompanionScreenAvailability::ready : CompanionScreenAvailability::noReadableWindow);
    if (policyRevisionNow(*viewModel) != policy.revision) {
        // Stored, but the settings changed meanwhile: the next poll reads under the new ones.
        reconcileCapturePolicy();
        co_return false;
    }

    currentScreenContext_ = context;
    capturePolicyNeedsFreshRead_ = false;
    commitAvailability(availability);
    if (availability == CompanionScreenAvailability::ready && context) lastSuccessfulCaptureAt_ = context->capturedAt;

    std::vector<Observation> fresh;
    for (const Observation& observation : observations) {
        if (seenObservationIDs_.try_emplace(observation.id, observation.timestamp).second) fresh.push_back(observation);
    }
    const Date oldestKept = now.addingSeconds(-seenObservationRetention);
    std::erase_if(seenObservationIDs_, [&](const auto& entry) { return entry.second < oldestKept; });

    const std::optional<Date> lastObservationAt = context ? std::optional(context->capturedAt) : previousObservationAt;
    if (availability == CompanionScreenAvailability::ownWindow) {
        publishStatus(ObservationStatus::ownWindow(observer_->lastOtherAppRead()));
    } else if (availability == CompanionScreenAvailability::ready) {
        publishStatus(ObservationStatus::connected(lastObservationAt));
    } else {
        publishStatus(ObservationStatus::waitingForReadableContent(lastObservationAt));
    }
    std::optional<CurrentScreenContext> foreground;
    if (currentScreenAvailability_ == CompanionScreenAvailability::ready) foreground = currentScreenContext_;
    co_await deriveActivityStructure(std::move(fresh), std::move(foreground), now);
    co_return true;
}

MainTask<bool> ActivityMonitor::readFailure(std::shared_ptr<CaptureLoopViewModel> viewModel, std::exception_ptr error,
                                            std::optional<Date> previousObservationAt, Date now, std::stop_token cancel) {
    std::optional<ScreenObserverError> observerError;
    try {
        std::rethrow_exception(error);
    } catch (const ScreenObserverError& thrown) {
        observerError = thrown;
    } catch (...) {
    }

    if (observerError && observerError->kind() == ScreenObserverError::Case::screenLocked) {
        suspendWatchChecks();
        currentScreenContext_.reset();
        commitAvailability(CompanionScreenAvailability::locked);
        if (stopped(cancel)) co_return false;
        publishStatus(ObservationStatus::locked());
        co_await deriveActivityStructure({}, std::nullopt, now);
        co_return true;
    }
    if (observerError) {
        currentScreenContext_.reset();
        commitAvailability(availabilityAfter(observerError->kind()));
        if (stopped(cancel)) co_return false;
        log(appSubsystem, category, LogLevel::error, "Observation poll failed: {}", {observerError->errorDescription()});
        if (observerError->kind() == ScreenObserverError::Case::accessibilityPermissionDenied) {
            co_await confirmAccessibilityPermissionDenial(previousObservationAt, cancel);
        } else {
            publishStatus(ObservationStatus::waitingForReadableContent(previousObservationAt));
        }
        co_await deriveActivityStructure({}, std::nullopt, now);
        co_return true;
    }

    // Any other failure of the read or of the store. The observer may still report the window
    // as readable from an earlier read, but nothing was kept this time: the status must not
    // say reading works. The person sees the failure; the observer, told the captures were not
    // stored, keeps them for the next poll's read.
    if (stopped(cancel)) co_return false;
    log(appSubsystem, category, LogLevel::error, "Observation persistence failed: {}", {errorTypeName(error)});
    viewModel->reportBackgroundError(error);
    CompanionScreenAvailability availability =
        observer_->currentCaptureAvailability().value_or(CompanionScreenAvailability::temporarilyUnavailable);
    if (availability == CompanionScreenAvailability::ready) availability = CompanionScreenAvailability::temporarilyUnavailable;
    commitAvailability(availability);
    if (availability == CompanionScreenAvailability::ownWindow) {
        publishStatus(ObservationStatus::ownWindow(observer_->lastOtherAppRead()));
    } else {
        publishStatus(ObservationStatus::waitingForReadableContent(previousObservationAt));
    }
    co_await deriveActivityStructure({}, std::nullopt, now);
    co_return true;
}

void ActivityMonitor::backgroundSweep(CaptureLoopViewModel& viewModel, Date now) {
    if (currentScreenAvailability_ == CompanionScreenAvailability::locked || !backgroundWork_) return;
    backgroundWork_->startBackgroundSweep(viewModel.observationCapturePolicy(clock_->now()), now,
                                          viewModel.evidenceDeliveryGeneration());
}

MainTask<void> ActivityMonitor::handOver(Date now, bool capturing) {
    if (!backgroundWork_) co_return;
    co_await backgroundWork_->handOver(now, capturing);
}

void ActivityMonitor::commitAvailability(CompanionScreenAvailability availability) {
    currentScreenAvailability_ = availability;
    if (const auto viewModel = viewModel_.lock()) viewModel->recordCaptureAvailability(availability);
}

void ActivityMonitor::publishStatus(ObservationStatus status) {
    const std::shared_ptr<CaptureLoopViewModel> viewModel = viewModel_.lock();
    if (!viewModel) return;
    // A running pause wins over whatever the poll found.
    const std::optional<Date> pausedUntil = viewModel->state().preferences.observationPausedUntil;
    if (pausedUntil && *pausedUntil > clock_->now()) status = ObservationStatus::paused(pausedUntil);
    if (viewModel->observationStatus() != status) viewModel->setObservationStatus(std::move(status));
}

MainTask<void> ActivityMonitor::deriveActivityStructure(std::vector<Observation> fresh,
                                                        std::optional<CurrentScreenContext> foreground, Date now) {
    const auto failed = [](const std::exception_ptr& error) {
        log(appSubsystem, category, LogLevel::notice, "Activity derivation failed for error type {}",
            {errorTypeName(error)});
    };
    std::exception_ptr failure;
    if (!hasSettledPreviousCaptureSession_) {
        // Once per run, whatever the outcome: episodes an earlier run left open are closed.
        hasSettledPreviousCaptureSession_ = true;
        try {
            co_await blocking([store = memoryStore_.get(), now] {
                store->closeOpenActivityEpisodes(ActivityEpisodeBoundary::captureSessionStarted, now);
            });
        } catch (...) {
            failure = std::current_exception();
        }
        if (failure) {
            failed(failure);
            co_return;
        }
    }
    std::vector<ActivityEvidence> evidence;
    try {
        evidence = co_await blocking([this, since = lastDerivedActivityAt_, now] { return recordedBoundaries(since, now); });
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        failed(failure);
        co_return;
    }
    lastDerivedActivityAt_ = now;
    const std::vector<Observation> background =
        backgroundWork_ ? backgroundWork_->takePendingBackgroundObservations() : std::vector<Observation>{};
    if (foreground) {
        evidence.push_back(ActivityEvidence::presence(
            foreground->capturedAt, ActivityContext(foreground->appName, foreground->windowName)));
    }
    for (const Observation& observation : fresh) {
        evidence.push_back(ActivityEvidence::observation(observation.id, observation.timestamp, ActivityContext(observation)));
    }
    for (const Observation& observation : background) {
        evidence.push_back(ActivityEvidence::backgroundObservation(observation.id, observation.timestamp));
    }
    if (evidence.empty()) co_return;
    const ActivityDerivationChange change = segmenter_.consume(std::move(evidence));
    try {
        co_await blocking([store = memoryStore_.get(), &change] { store->applyActivityDerivation(change); });
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) failed(failure);
}

std::vector<ActivityEvidence> ActivityMonitor::recordedBoundaries(std::optional<Date> since, Date now) {
    Date start = now.addingSeconds(-boundaryLookBack);
    if (since && *since > start) start = *since;
    start = start.addingSeconds(0.001);
    if (start >= now) return {};
    std::vector<ActivityEvidence> boundaries;
    for (const ActivityEvent& event : memoryStore_->activityEvents(start, now, 500)) {
        std::optional<ActivityEpisodeBoundary> kind;
        switch (event.kind) {
            case ActivityEventKind::sessionLocked: kind = ActivityEpisodeBoundary::sessionLocked; break;
            case ActivityEventKind::sessionUnlocked: kind = ActivityEpisodeBoundary::sessionUnlocked; break;
            case ActivityEventKind::sessionWoke: kind = ActivityEpisodeBoundary::sessionWoke; break;
            case ActivityEventKind::captureSessionStarted: kind = ActivityEpisodeBoundary::captureSessionStarted; break;
            default: break;
        }
        if (kind) boundaries.push_back(ActivityEvidence::boundary(*kind, event.timestamp));
    }
    return boundaries;
}

MainTask<ScreenRuntimeState> ActivityMonitor::screenRuntimeState() {
    const std::shared_ptr<ActivityMonitor> self = shared_from_this();
    const bool changedBefore = reconcileCapturePolicy();
    const std::optional<CompanionScreenAvailability> reported = observer_->currentCaptureAvailability();
    const bool changedAfter = reconcileCapturePolicy();
    ScreenRuntimeState state;
    state.availability = reported.value_or(currentScreenAvailability_);
    // Until a read under changed settings is committed, the observer's answer is stale.
    if (changedBefore || changedAfter ||
        (capturePolicyNeedsFreshRead_ && reported == CompanionScreenAvailability::ready)) {
        state.availability = currentScreenAvailability_;
    }
    const std::shared_ptr<CaptureLoopViewModel> viewModel = viewModel_.lock();
    const ObservationStatus* status = viewModel ? &viewModel->observationStatus() : nullptr;
    if (status && (status->is<ObservationStatus::Connected>() || status->is<ObservationStatus::WaitingForReadableContent>())) {
        state.lastSuccessfulCaptureAt = status->lastObservationAt();
    } else if (status && status->is<ObservationStatus::OwnWindow>()) {
        state.lastSuccessfulCaptureAt = lastSuccessfulCaptureAt_;
    } else if (currentScreenContext_) {
        state.lastSuccessfulCaptureAt = currentScreenContext_->capturedAt;
    }
    state.session = observer_->currentSessionState();
    state.coverage = observer_->currentCaptureCoverage();
    state.lastOtherAppRead = observer_->lastOtherAppRead();
    if (backgroundWork_) state.activeWatches = backgroundWork_->activeWatches();
    co_return state;
}

}  // namespace tarvik
