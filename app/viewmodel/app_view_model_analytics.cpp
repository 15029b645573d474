// What the view model reports to analytics (row events after each save, pages shown, the
// assistant at launch, setup steps), and the capture loop's hooks into the view model.

#include "analytics/row_analytics.hpp"
#include "foundation/calendar.hpp"
#include "viewmodel/app_view_model.hpp"

namespace tarvik {
namespace {

RowAnalyticsState rowsOf(const TarvikState& state) {
    return {state.pendingThreads, state.todoEntries, state.tracks};
}

AnalyticsOnboardingStep analyticsStep(OnboardingStep step) {
    switch (step) {
        case OnboardingStep::welcome: return AnalyticsOnboardingStep::welcome;
        case OnboardingStep::choose: return AnalyticsOnboardingStep::choose;
        case OnboardingStep::codex: return AnalyticsOnboardingStep::chatGPT;
        case OnboardingStep::key: return AnalyticsOnboardingStep::key;
        case OnboardingStep::screenAwareness: return AnalyticsOnboardingStep::screenReading;
        case OnboardingStep::blockedApplications: return AnalyticsOnboardingStep::privateApps;
        case OnboardingStep::firstResult: return AnalyticsOnboardingStep::firstResult;
        case OnboardingStep::finish: return AnalyticsOnboardingStep::finish;
    }
    return AnalyticsOnboardingStep::welcome;
}

// The failure reported for a health; nothing while the assistant is being found again.
std::optional<AnalyticsAssistantFailure> assistantFailure(const CodexHealthState& health) {
    using F = AnalyticsAssistantFailure;
    return std::visit(
        [](const auto& state) -> std::optional<F> {
            using S = std::decay_t<decltype(state)>;
            if constexpr (std::is_same_v<S, CodexHealthState::Ready>) return F::none;
            else if constexpr (std::is_same_v<S, CodexHealthState::Recovering>) return std::nullopt;
            else if constexpr (std::is_same_v<S, CodexHealthState::NotInstalled>) return F::notInstalled;
            else if constexpr (std::is_same_v<S, CodexHealthState::SignedOut>) return F::signedOut;
            else if constexpr (std::is_same_v<S, CodexHealthState::CodexOutdated>) return F::codexOutdated;
            else if constexpr (std::is_same_v<S, CodexHealthState::UsageLimited>) return F::usageLimited;
            else if constexpr (std::is_same_v<S, CodexHealthState::KeyMissing>) return F::noKey;
            else if constexpr (std::is_same_v<S, CodexHealthState::KeyRejected>) return F::keyRejected;
            else if constexpr (std::is_same_v<S, CodexHealthState::KeyNoCredit>) return F::keyNoCredit;
            else return F::modelUnavailable;
        },
        health.value);
}

}  // namespace

void AppViewModel::recordRowAnalytics(Date now, std::shared_ptr<const TarvikState> saved) {
    // Without analytics the baseline moves on all the same: kept, the state of the launch would
    // hold every row the person has changed since as it was then.
    if (!collaborators_.analytics) {
        analyticsBaseline_ = std::move(saved);
        return;
    }
    const std::string timeZone =
        collaborators_.timeZone.empty() ? calendar::currentTimeZone() : collaborators_.timeZone;
    RowAnalytics::recordSave(rowsOf(*analyticsBaseline_), rowsOf(*saved), pendingTodoChange_, now, timeZone,
                             *collaborators_.analytics, *collaborators_.analyticsDefaults);
    analyticsBaseline_ = std::move(saved);
    pendingTodoChange_.reset();
}

void AppViewModel::recordTasksPageShown(bool isHome, Date now) {
    assertOnMain();
    if (reportedTasksPage_ && reportedTasksPage_->first == isHome &&
        now.secondsSince1970 - reportedTasksPage_->second.secondsSince1970 < 1) {
        return;
    }
    reportedTasksPage_ = std::pair{isHome, now};
    if (collaborators_.analytics) {
        collaborators_.analytics->record(
            AnalyticsEvent::SurfaceUsed{.surface = isHome ? AnalyticsSurface::home : AnalyticsSurface::tasksPage});
    }
}

void AppViewModel::recordLaunchAssistantResult() {
    assertOnMain();
    if (!assistantSourceIsChosen_) return;
    const std::string& raw = state_.preferences.assistantSourceRawValue;
    const AnalyticsAssistantSource source = raw == "key"         ? AnalyticsAssistantSource::key
                                            : raw == "anthropic" ? AnalyticsAssistantSource::anthropic
                                                                 : AnalyticsAssistantSource::chatGPT;
    const std::optional<AnalyticsAssistantFailure> failure = assistantFailure(codexHealth_);
    if (!failure) return;
    const AnalyticsEvent event = AnalyticsEvent::AssistantSourceResult{.source = source, .failure = *failure};
    if (event == reportedAssistantResult_) return;
    reportedAssistantResult_ = event;
    if (collaborators_.analytics) collaborators_.analytics->record(event);
}

void AppViewModel::recordOnboardingStepShown(OnboardingStep step) {
    assertOnMain();
    if (collaborators_.analytics) {
        collaborators_.analytics->record(AnalyticsEvent::OnboardingStepShown{.step = analyticsStep(step)});
    }
}

void AppViewModel::recordOnboardingStepCompleted(OnboardingStep step) {
    assertOnMain();
    if (collaborators_.analytics) {
        collaborators_.analytics->record(AnalyticsEvent::OnboardingStepCompleted{.step = analyticsStep(step)});
    }
}

void AppViewModel::setObservationStatus(ObservationStatus status) {
    assertOnMain();
    observationStatus_ = std::move(status);
    publish(ViewModelField::observationStatus);
}

std::optional<std::string> AppViewModel::evidenceDeliveryGeneration() const {
    assertOnMain();
    if (!evidenceDeliveryStoreReady_ || state_.evidenceDelivery.resetToken.empty()) return std::nullopt;
    return state_.evidenceDelivery.resetToken;
}

std::optional<CompanionScreenAvailability> AppViewModel::screenReadingHold() const {
    assertOnMain();
    const TarvikPreferences& preferences = state_.preferences;
    if (!preferences.onboardingCompletedVersion && !preferences.screenAwarenessConsented) {
        return CompanionScreenAvailability::setupIncomplete;
    }
    if (!preferences.assistantHasWorked) return CompanionScreenAvailability::noAssistantYet;
    return std::nullopt;
}

bool AppViewModel::shouldCaptureObservations(Date at) {
    assertOnMain();
    if (!evidenceDeliveryStoreReady_ || state_.evidenceDelivery.resetToken.empty()) return false;
    if (screenReadingHold()) return false;
    TarvikPreferences preferences = state_.preferences;
    const bool allowed = preferences.shouldCaptureObservations(at);
    if (preferences.observationPausedUntil != state_.preferences.observationPausedUntil) {
        TarvikState changed = state_;
        changed.preferences = std::move(preferences);
        setState(std::move(changed));
        persist();
    }
    return allowed;
}

ObservationCapturePolicy AppViewModel::observationCapturePolicy(Date at) {
    assertOnMain();
    capturePolicySnapshot_->update(state_.preferences);
    return capturePolicySnapshot_->policy(at);
}

void AppViewModel::recordCaptureAvailability(CompanionScreenAvailability availability) {
    assertOnMain();
    const std::optional<AnalyticsCaptureState> captureState =
        analyticsCaptureState(screenReadingHold().value_or(availability));
    if (!captureState || captureState == reportedCaptureState_) return;
    reportedCaptureState_ = captureState;
    if (collaborators_.analytics) collaborators_.analytics->record(AnalyticsEvent::CaptureState{.state = *captureState});
}

void AppViewModel::reportBackgroundError(std::exception_ptr error) {
    assertOnMain();
    if (onBackgroundError) onBackgroundError(std::move(error));
}

std::optional<Date> AppViewModel::displacedWorkWindowStart(Date now) {
    assertOnMain();
    return onDisplacedWorkWindowStart ? onDisplacedWorkWindowStart(now) : std::nullopt;
}

void AppViewModel::demoteDisplacedWork(const std::set<int64_t>& activityBuckets, Date now) {
    assertOnMain();
    if (onDemoteDisplacedWork) onDemoteDisplacedWork(activityBuckets, now);
}

void AppViewModel::retryCodexDiscoveryIfDue(Date now, const std::function<Date()>& currentTime) {
    if (onCodexDiscoveryRetry) onCodexDiscoveryRetry(now, currentTime);
}

bool AppViewModel::hasAccessibilityAccess() {
    return collaborators_.hasAccessibilityAccess && collaborators_.hasAccessibilityAccess();
}

void AppViewModel::reconcileStoredObservationProvenance(std::stop_token stop) {
    if (onReconcileStoredObservationProvenance) onReconcileStoredObservationProvenance(std::move(stop));
}

}  // namespace tarvik
