// The setup window's side of the view model: the step reached, which steps are already
// satisfied, finishing setup, starting activity recording once reading is allowed, and the
// first look that proposes one row from the open windows.

#include <cstdio>

#include "backends/codex_brain_error.hpp"
#include "capture/capture_privacy.hpp"
#include "capture/screen_observer_error.hpp"
#include "foundation/log.hpp"
#include "viewmodel/app_view_model.hpp"
#include "viewmodel/thrown_error.hpp"

namespace tarvik {
namespace {

constexpr std::string_view setupCategory = "Setup";
constexpr int64_t completedVersion = 4;
constexpr std::string_view readingLine = "i'm reading your screen now. ask me about it anytime.";

// "1.2 sec": seconds with one decimal.
std::string seconds(double value) {
    char text[32];
    std::snprintf(text, sizeof text, "%.1f sec", value);
    return text;
}

}  // namespace

void AppViewModel::runPendingActivityRecordingStartIfAllowed() {
    if (screenReadingHold() || !pendingActivityRecordingStart_) return;
    std::function<void()> start = std::exchange(pendingActivityRecordingStart_, {});
    start();
}

void AppViewModel::recordOnboardingStep(std::optional<OnboardingStep> step) {
    assertOnMain();
    state_.preferences.onboardingLastStep =
        step ? std::optional<std::string>(std::string(rawValue(*step))) : std::nullopt;
    publish(ViewModelField::state);
    persist();
}

void AppViewModel::completeOnboarding() {
    assertOnMain();
    state_.preferences.onboardingCompletedVersion = completedVersion;
    state_.preferences.onboardingLastStep.reset();
    publish(ViewModelField::state);
    assistantSourceIsChosen_ = true;
    noteAssistantWorkedIfReady();
    persist();
    runPendingActivityRecordingStartIfAllowed();
}

void AppViewModel::startActivityRecordingWhenConsented(std::function<void()> start) {
    assertOnMain();
    pendingActivityRecordingStart_ = std::move(start);
    runPendingActivityRecordingStartIfAllowed();
}

void AppViewModel::finishOnboarding(OnboardingReason reason, bool screenAwarenessConsented) {
    assertOnMain();
    if (screenAwarenessConsented) {
        state_.preferences.screenAwarenessConsented = true;
        publish(ViewModelField::state);
        setObservationStatus(ObservationStatus::checking());
    }
    if (reason == OnboardingReason::firstRun) {
        if (!state_.preferences.firstRunGuideStartedAt) state_.preferences.firstRunGuideStartedAt = maintenanceNow();
        firstRunSetupFinishedThisRun_ = true;
    }
    completeOnboarding();
    // Consent is the moment to ask for access: on Linux the request switches the desktop's
    // accessibility on, and reading starts once it is.
    if (screenAwarenessConsented) requestAccessibilityPermission();
    if (state_.preferences.assistantHasWorked) {
        appendOnce(std::string(readingLine));
    } else if (SampleTasks::isShown(screenReadingHold(), state_.preferences)) {
        appendOnce("i read nothing until you add a key.");
    }
}

MainTask<bool> AppViewModel::chosenSourceIsReadyOnFinishTick() {
    assertOnMain();
    if (savedSource() == AssistantSource::chatGPT) co_await recheckCodex();
    co_return isChatAvailable_;
}

MainTask<OnboardingStepStatus> AppViewModel::onboardingStatus() {
    assertOnMain();
    const std::weak_ptr<bool> alive = alive_;
    co_await recheckCodex();
    if (alive.expired()) co_return OnboardingStepStatus{};
    // A quit stops the check: the worker pools close after it, and a question handed to a closed
    // pool never comes back, which would leave this task and its caller suspended for good.
    if (shutDown_) co_return OnboardingStepStatus{};
    const std::function<bool()>* asking = &collaborators_.hasAccessibilityAccess;
    bool granted = false;
    try {
        granted = co_await runBlocking(collaborators_.runner, main_, [asking] { return *asking && (*asking)(); });
    } catch (...) {
        granted = false;
    }
    if (alive.expired()) co_return OnboardingStepStatus{};
    updateObservationPermissionStatus(granted, collaborators_.currentTime());
    co_return OnboardingStepStatus{.codexReady = isChatAvailable_, .accessibilityGranted = granted};
}

MainTask<AppViewModel::FirstResultAttempt> AppViewModel::attemptFirstResult() {
    FirstResultAttempt attempt;
    if (!state_.preferences.assistantHasWorked) {
        attempt.outcome = FirstResultQuietReason::codexNotReady;
        co_return attempt;
    }
    const std::weak_ptr<bool> alive = alive_;
    std::set<std::string, std::less<>> excluded;
    for (const BlockedApplication& application : CapturePrivacy::alwaysBlockedApplications()) {
        if (application.bundleIdentifier) excluded.insert(*application.bundleIdentifier);
    }
    for (const BlockedApplication& application : state_.preferences.blockedApplications) {
        if (application.bundleIdentifier) excluded.insert(*application.bundleIdentifier);
    }
    excluded.insert(FirstLook::settingsApplications().begin(), FirstLook::settingsApplications().end());
    excluded.insert(*CapturePrivacy::tarvikApplication().bundleIdentifier);

    const ObservationCapturePolicy policy = observationCapturePolicy(collaborators_.currentTime());
    const ObservationCapturePolicy* reading = &policy;
    // The job calls this task's own copy of the reader, which outlives the view model.
    const std::function<std::vector<BackgroundWindowSnapshot>(const ObservationCapturePolicy&)> reader =
        collaborators_.readOpenWindows;
    const auto* read = &reader;
    std::shared_ptr<MonotonicClock> clockOwner = collaborators_.monotonicClock;
    const MonotonicClock* clock = clockOwner.get();
    const double readStart = clock->seconds();
    std::vector<BackgroundWindowSnapshot> windows;
    std::exception_ptr readError;
    try {
        windows = co_await runBlocking(collaborators_.runner, main_, [read, reading] {
            if (!*read) throw Error("No window reader is set up");
            return (*read)(*reading);
        });
    } catch (...) {
        readError = std::current_exception();
    }
    attempt.readTime = clock->seconds() - readStart;
    if (readError) {
        const ScreenObserverError* observer = thrownAs<ScreenObserverError>(readError);
        attempt.outcome = observer && observer->kind() == ScreenObserverError::Case::screenLocked
                              ? FirstResultQuietReason::screenLocked
                              : FirstResultQuietReason::readFailed;
        co_return attempt;
    }
    if (alive.expired()) co_return attempt;

    const FirstResultRequest request = FirstLook::prepared(windows, excluded);
    if (request.windows.empty()) {
        attempt.outcome = FirstResultQuietReason::nothingReadable;
        co_return attempt;
    }
    std::shared_ptr<BrainServing> brainOwner = brain_;
    if (!brainOwner) {
        attempt.outcome = FirstResultQuietReason::codexNotReady;
        co_return attempt;
    }
    attempt.windowsSent = static_cast<int64_t>(request.windows.size());
    BrainServing* brain = brainOwner.get();
    const FirstResultRequest* asked = &request;
    const double callStart = clock->seconds();
    std::exception_ptr callError;
    FirstResultResponse response;
    try {
        response = co_await runBlocking(collaborators_.runner, main_,
                                        [brain, asked] { return brain->findFirstResult(*asked, {}); });
    } catch (...) {
        callError = std::current_exception();
    }
    attempt.callTime = clock->seconds() - callStart;
    if (callError) {
        const CodexBrainError* codex = thrownAs<CodexBrainError>(callError);
        attempt.outcome = codex && codex->kind() == CodexBrainError::Case::timedOut
                              ? FirstResultQuietReason::callTimedOut
                              : FirstResultQuietReason::callFailed;
        attempt.callProblem = callFailureReason(callError);
        noteCodexCallOutcome(callError);
        co_return attempt;
    }
    noteCodexCallOutcome(nullptr);
    std::visit([&](auto outcome) { attempt.outcome = outcome; }, FirstLook::checked(response, request));
    co_return attempt;
}

MainTask<FirstLookOutcome> AppViewModel::findFirstResult() {
    assertOnMain();
    const FirstResultAttempt attempt = co_await attemptFirstResult();
    const FirstResult* found = std::get_if<FirstResult>(&attempt.outcome);
    const std::string outcome =
        found ? std::string("card") : std::string(rawValue(std::get<FirstResultQuietReason>(attempt.outcome)));
    log(appSubsystem, setupCategory, LogLevel::notice, "First result ended in {}: read {}, {} windows sent, call {}",
        {outcome, seconds(attempt.readTime), attempt.windowsSent, seconds(attempt.callTime)});
    if (found) co_return FirstLookOutcome{.result = *found};
    // A call that failed, or an assistant that could not be asked at all, is not a look that
    // found nothing: the person is told, and may try again.
    const FirstResultQuietReason reason = std::get<FirstResultQuietReason>(attempt.outcome);
    // A call that was taken and not answered in time did reach the assistant.
    if (reason == FirstResultQuietReason::callTimedOut) {
        co_return FirstLookOutcome{.timedOut = true, .reason = attempt.callProblem};
    }
    if (reason == FirstResultQuietReason::callFailed) {
        co_return FirstLookOutcome{.unreachable = true, .reason = attempt.callProblem};
    }
    if (reason == FirstResultQuietReason::codexNotReady) {
        co_return FirstLookOutcome{.unreachable = true, .reason = actionableCodexMessage(codexHealth_)};
    }
    co_return FirstLookOutcome{};
}

}  // namespace tarvik
