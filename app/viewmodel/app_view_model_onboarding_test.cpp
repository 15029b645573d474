// The setup window's operations: steps, finishing setup, recording that waits for consent, and
// the first look with its log line.

#include <gtest/gtest.h>

#include <functional>

#include "backends/codex_brain_error.hpp"
#include "capture/screen_observer_error.hpp"
#include "support/assistant_rig.hpp"
#include "support/log_lines.hpp"

namespace tarvik {
namespace {

using testing::AssistantRig;
using testing::finish;

BackgroundWindowSnapshot window(std::string app, std::optional<std::string> bundle, std::string text) {
    BackgroundWindowSnapshot snapshot;
    snapshot.appName = std::move(app);
    snapshot.bundleIdentifier = std::move(bundle);
    snapshot.windowName = "Window";
    snapshot.text = std::move(text);
    return snapshot;
}

struct SetupRig : AssistantRig {
    AppViewModel& make() {
        AppViewModel::Collaborators c = collaborators();
        c.readOpenWindows = [this](const ObservationCapturePolicy&) {
            clock->advance(0.4);
            if (readError) std::rethrow_exception(readError);
            return windows;
        };
        c.makeBrain = [this, check = c.makeBrain](std::stop_token stop) {
            if (duringCheck) duringCheck();
            return check(stop);
        };
        c.monotonicClock = clock;
        c.hasAccessibilityAccess = [this] {
            ++accessChecks;
            return true;
        };
        c.requestAccessibilityAccess = [this] {
            ++accessRequests;
            return true;
        };
        return ViewModelRig::make(std::move(c));
    }
    std::vector<BackgroundWindowSnapshot> windows{};
    std::exception_ptr readError{};
    int accessRequests = 0;
    int accessChecks = 0;
    // Runs while the assistant check is in flight.
    std::function<void()> duringCheck{};
};

TEST(OnboardingTest, StepsAreRememberedAndFinishingSetsUpTheFirstRun) {
    SetupRig rig;
    AppViewModel& model = rig.make();
    model.recordOnboardingStep(OnboardingStep::screenAwareness);
    EXPECT_EQ(rig.saved().preferences.onboardingLastStep, "screenAwareness");
    model.recordOnboardingStep(std::nullopt);
    EXPECT_EQ(rig.saved().preferences.onboardingLastStep, std::nullopt);

    int recordingStarts = 0;
    model.startActivityRecordingWhenConsented([&] { ++recordingStarts; });
    EXPECT_EQ(recordingStarts, 0);  // no consent yet

    finish(rig.executor, model.recheckCodex());  // ChatGPT works, but nothing counts before setup
    model.finishOnboarding(OnboardingReason::firstRun, true);
    const TarvikPreferences saved = rig.saved().preferences;
    EXPECT_EQ(saved.onboardingCompletedVersion, 4);
    EXPECT_TRUE(saved.screenAwarenessConsented);
    EXPECT_TRUE(saved.assistantHasWorked);
    EXPECT_EQ(saved.firstRunGuideStartedAt, rig.clock->now());
    EXPECT_TRUE(model.firstRunSetupFinishedThisRun());
    EXPECT_EQ(recordingStarts, 1);
    // Consent asks for access, which reading needs.
    rig.executor.drain();
    EXPECT_EQ(rig.accessRequests, 1);
    EXPECT_EQ(model.observationStatus(), ObservationStatus::connected(std::nullopt));
    model.finishOnboarding(OnboardingReason::firstRun, true);
    int lines = 0;
    for (const ChatMessage& m : model.state().conversation) lines += m.text == "i'm reading your screen now. ask me about it anytime.";
    EXPECT_EQ(lines, 1);
    EXPECT_EQ(recordingStarts, 1);
}

TEST(OnboardingTest, AnUpgradeSetupAndAKeyThatHasNotWorkedYet) {
    SetupRig rig;
    rig.initialState.preferences.onboardingCompletedVersion = 3;
    rig.initialState.preferences.assistantSourceRawValue = "anthropic";
    AppViewModel& model = rig.make();
    model.finishOnboarding(OnboardingReason::versionUpgrade, true);
    EXPECT_EQ(model.observationStatus(), ObservationStatus::checking());
    EXPECT_FALSE(model.firstRunSetupFinishedThisRun());
    EXPECT_EQ(rig.saved().preferences.firstRunGuideStartedAt, std::nullopt);
    EXPECT_EQ(model.state().conversation.back().text, "i read nothing until you add a key.");
    // A key source answers at once, without a check.
    EXPECT_FALSE(finish(rig.executor, model.chosenSourceIsReadyOnFinishTick()));
    EXPECT_TRUE(rig.keyService.requests().empty());

    const OnboardingStepStatus status = finish(rig.executor, model.onboardingStatus());
    EXPECT_EQ(status, (OnboardingStepStatus{.codexReady = false, .accessibilityGranted = true}));
    EXPECT_EQ(model.observationStatus(), ObservationStatus::connected(std::nullopt));
}

TEST(OnboardingTest, AStatusWhoseCheckAQuitStoppedAsksNothingFurtherAndEnds) {
    SetupRig rig;
    AppViewModel& model = rig.make();
    const ObservationStatus before = model.observationStatus();
    // The quit comes while the assistant check is in flight; after the quit the workers take no
    // more work, so the access question must not be handed to them.
    rig.duringCheck = [&model] { model.shutdown(); };
    EXPECT_EQ(finish(rig.executor, model.onboardingStatus()), OnboardingStepStatus{});
    EXPECT_EQ(rig.codexDiscoveries, 1);
    EXPECT_EQ(rig.accessChecks, 0);
    EXPECT_EQ(model.observationStatus(), before);
}

TEST(FirstResultTest, EveryOutcomeIsLoggedWithItsTimings) {
    struct Case {
        std::string name;
        bool worked;
        std::vector<BackgroundWindowSnapshot> windows;
        std::exception_ptr readError;
        std::exception_ptr callError;
        FirstResultResponse answer;
        FirstLookOutcome expected;
        std::string line;
    };
    // What the real tool leaves when its service cannot be reached: the event stream's failure.
    const std::string unreachableDetails =
        "Reading prompt from stdin...\n{\"type\":\"thread.started\",\"thread_id\":\"t\"}\n"
        "{\"type\":\"turn.failed\",\"error\":{\"message\":\"stream disconnected before completion: error sending "
        "request for url (http://127.0.0.1:9/v1/responses)\"}}";
    const std::vector<BackgroundWindowSnapshot> work = {window("Editor", "org.gnome.TextEditor", "Quarterly plan")};
    const std::vector<Case> cases = {
        // An assistant that could not be asked at all was not reached: no quiet page.
        {"not worked yet", false, work, nullptr, nullptr, {}, {.unreachable = true},
         "First result ended in codexNotReady: read 0.0 sec, 0 windows sent, call 0.0 sec"},
        {"locked", true, work, std::make_exception_ptr(ScreenObserverError::screenLocked()),
         nullptr, {}, {}, "First result ended in screenLocked: read 0.4 sec, 0 windows sent, call 0.0 sec"},
        {"only private windows", true,
         {window("KeePassXC", "org.keepassxc.KeePassXC", "secrets"), window("Tarvik", "com.vostrand.tarvik", "rows")},
         nullptr, nullptr, {}, {},
         "First result ended in nothingReadable: read 0.4 sec, 0 windows sent, call 0.0 sec"},
        // The desktop's settings windows are how the computer is set up, not work.
        {"only settings windows", true,
         {window("Settings", "org.gnome.Settings", "Wi-Fi"), window("Settings", "xfce4-settings-manager", "Display"),
          window("System Settings", "systemsettings", "Bluetooth"), window("System Settings", "com.apple.systempreferences", "Wi-Fi")},
         nullptr, nullptr, {}, {},
         "First result ended in nothingReadable: read 0.4 sec, 0 windows sent, call 0.0 sec"},
        {"timed out", true, work, nullptr, std::make_exception_ptr(CodexBrainError::timedOut()), {},
         // Taken and not answered: not a service out of reach.
         {.timedOut = true, .reason = "It did not answer within 30 seconds."},
         "First result ended in callTimedOut: read 0.4 sec, 1 windows sent, call 0.0 sec"},
        {"no service reached", true, work, nullptr,
         std::make_exception_ptr(CodexBrainError::commandFailed(1, unreachableDetails)), {},
         {.unreachable = true,
          .reason = "Codex said: stream disconnected before completion: error sending request for url "
                    "(http://127.0.0.1:9/v1/responses)"},
         "First result ended in callFailed: read 0.4 sec, 1 windows sent, call 0.0 sec"},
        {"a failure that says nothing", true, work, nullptr,
         std::make_exception_ptr(CodexBrainError::commandFailed(1, "No diagnostic output")), {},
         {.unreachable = true},
         "First result ended in callFailed: read 0.4 sec, 1 windows sent, call 0.0 sec"},
        {"nothing picked", true, work, nullptr, nullptr, {}, {},
         "First result ended in noWindowPicked: read 0.4 sec, 1 windows sent, call 0.0 sec"},
        {"a card", true, work, nullptr, nullptr, {1, "Quarterly plan"},
         {.result = FirstResult{"Quarterly plan", "Editor", "org.gnome.TextEditor"}},
         "First result ended in card: read 0.4 sec, 1 windows sent, call 0.0 sec"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetupRig rig;
        rig.initialState.preferences.assistantHasWorked = c.worked;
        rig.windows = c.windows;
        rig.readError = c.readError;
        if (c.callError) rig.codexBrain->failFirstResultWith(c.callError);
        rig.codexBrain->answerFirstResultWith(c.answer);
        AppViewModel& model = rig.make();
        finish(rig.executor, model.recheckCodex());
        testing::CategoryLogLines lines("Setup");
        EXPECT_EQ(finish(rig.executor, model.findFirstResult()), c.expected);
        const auto logged = lines.take();
        ASSERT_EQ(logged.size(), 1u);
        EXPECT_EQ(logged.front().message, c.line);
    }
}

}  // namespace
}  // namespace tarvik
