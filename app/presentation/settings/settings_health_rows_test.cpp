#include "presentation/settings/settings_health_rows.hpp"

#include <gtest/gtest.h>

#include "backends/codex_brain_error.hpp"
#include "presentation/settings/assistant_settings_presentation.hpp"
#include "support/assistant_rig.hpp"

namespace tarvik {
namespace {

using State = SettingsHealthState;
const Date now{1'765'000'000};

SettingsHealthInput healthy() {
    return {.codexHealth = CodexHealthState::Ready{},
            .hasScreenAwarenessConsent = true,
            .assistantHasWorked = true,
            .observationStatus = ObservationStatus::connected(now),
            .inputActivityStatus = CompanionInputActivityStatus::recording};
}

std::vector<std::string> titles(const std::vector<SettingsHealthButton>& buttons) {
    std::vector<std::string> out;
    for (const SettingsHealthButton& b : buttons) out.push_back(b.title);
    return out;
}

TEST(SettingsHealthRowsTest, TheAssistantRowSaysWhatOfThePersonsCodexSettingsIsNotUsed) {
    const std::string unused = "Tarvik does not use openai_base_url of your Codex config.toml: it is not a web address.";
    SettingsHealthInput input = healthy();
    input.assistantSource = AssistantSource::chatGPT;
    input.codexHealth = CodexHealthState::Ready{};
    input.unusedCodexServiceSettings = unused;
    EXPECT_EQ(SettingsHealthRows::rows(input, now, "UTC")[0].sentence, "Codex is ready. " + unused);
    input.assistantSource = AssistantSource::anthropic;
    EXPECT_EQ(SettingsHealthRows::rows(input, now, "UTC")[0].sentence, "The key works.");
}

TEST(SettingsHealthRowsTest, TheAssistantRowSaysWhenCallsCouldNotReachTheAssistant) {
    const std::string said = "Tarvik could not reach the assistant \u2014 The connection to the service was refused.";
    const std::string unused = "Tarvik does not use openai_base_url of your Codex config.toml: it is not a web address.";
    struct Case {
        std::string name;
        AssistantSource source;
        CodexHealthState health;
        std::optional<std::string> unused;
        State state;
        std::string sentence;
    };
    const std::vector<Case> cases = {
        {"ready by discovery", AssistantSource::chatGPT, CodexHealthState::Ready{}, {}, State::needsAttention, said},
        {"recovering after repeated failures", AssistantSource::chatGPT, CodexHealthState::Recovering{}, {},
         State::needsAttention, said},
        // A setting Tarvik leaves out may be why.
        {"with settings not used", AssistantSource::chatGPT, CodexHealthState::Ready{}, unused, State::needsAttention,
         said + " " + unused},
        {"signed out", AssistantSource::chatGPT, CodexHealthState::SignedOut{}, {}, State::needsAttention,
         "Codex is signed out. Run codex login and sign in."},
        {"a key chosen", AssistantSource::key, CodexHealthState::Ready{}, {}, State::healthy, "The key works."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SettingsHealthInput input = healthy();
        input.assistantSource = c.source;
        input.codexHealth = c.health;
        input.unusedCodexServiceSettings = c.unused;
        input.codexCallTrouble = CodexCallTrouble::unreachable("The connection to the service was refused.");
        const SettingsHealthRow row = SettingsHealthRows::rows(input, now, "UTC")[0];
        EXPECT_EQ(row.state, c.state);
        EXPECT_EQ(row.sentence, c.sentence);
        EXPECT_EQ(row.helpLink.has_value(), c.state == State::needsAttention);
        if (c.sentence.starts_with(said)) {
            // Checking again asks the model itself.
            EXPECT_EQ(row.buttons, (std::vector<SettingsHealthButton>{{"Check again", {SettingsHealthAction::RecheckCodex{}}}}));
        }
    }
}

TEST(SettingsHealthRowsTest, TheAssistantRowSaysWhenACallGotNoAnswerInTime) {
    SettingsHealthInput input = healthy();
    input.assistantSource = AssistantSource::chatGPT;
    input.codexCallTrouble = CodexCallTrouble::timedOut(300);
    SettingsHealthRow row = SettingsHealthRows::rows(input, now, "UTC")[0];
    EXPECT_EQ(row.state, State::needsAttention);
    EXPECT_EQ(row.sentence, "Codex did not answer within 5 minutes.");
    EXPECT_EQ(titles(row.buttons), std::vector<std::string>{"Check again"});
    input.codexCallTrouble = CodexCallTrouble::timedOut(30);
    EXPECT_EQ(SettingsHealthRows::rows(input, now, "UTC")[0].sentence, "Codex did not answer within 30 seconds.");
}

TEST(SettingsHealthRowsTest, TheAssistantRowFollowsTheChosenBackEnd) {
    struct Case {
        std::string name;
        AssistantSource source;
        CodexHealthState health;
        std::optional<std::string> installedAt;
        State state;
        std::string sentence;
        std::vector<std::string> buttons;
    };
    const std::vector<Case> cases = {
        {"codex ready", AssistantSource::chatGPT, CodexHealthState::Ready{}, {}, State::healthy, "Codex is ready.", {}},
        {"signed out, installed", AssistantSource::chatGPT, CodexHealthState::SignedOut{}, "/opt/ChatGPT",
         State::needsAttention, "Codex is signed out. Run codex login and sign in.", {"Open ChatGPT", "Check again"}},
        {"signed out", AssistantSource::chatGPT, CodexHealthState::SignedOut{}, {}, State::needsAttention,
         "Codex is signed out. Run codex login and sign in.", {"Codex help", "Check again"}},
        {"not installed", AssistantSource::chatGPT, CodexHealthState::NotInstalled{}, {}, State::needsAttention,
         "Codex isn't installed. Install it with npm install -g --prefix ~/.local @openai/codex to use Tarvik.", {"Install Codex"}},
        {"too old", AssistantSource::chatGPT, CodexHealthState::CodexOutdated{}, {}, State::needsAttention,
         "Codex is too old for Tarvik. Update it with npm install -g --prefix ~/.local @openai/codex.", {"Update Codex", "Check again"}},
        {"a key problem while ChatGPT is chosen", AssistantSource::chatGPT, CodexHealthState::KeyRejected{}, {},
         State::waiting, "Checking Codex\u2026", {}},
        {"a configuration the tool cannot load", AssistantSource::chatGPT,
         CodexHealthState::Recovering{"Error loading configuration: /home/p/.codex/config.toml:3:18: unclosed array, "
                                      "expected `]`"},
         {}, State::needsAttention,
         "Codex cannot load its configuration: line 3 of /home/p/.codex/config.toml has a mistake (unclosed array, "
         "expected `]`). Fix or remove that line, then check again.",
         {"Check again"}},
        {"another problem the tool named", AssistantSource::chatGPT, CodexHealthState::Recovering{"Could not create the folder /x"},
         {}, State::needsAttention, "Codex cannot start: Could not create the folder /x. Fix this, then check again.",
         {"Check again"}},
        {"no problem named", AssistantSource::chatGPT, CodexHealthState::Recovering{}, {}, State::waiting,
         "Checking Codex\u2026", {}},
        {"key works", AssistantSource::anthropic, CodexHealthState::Ready{}, {}, State::healthy, "The key works.", {}},
        {"key refused", AssistantSource::key, CodexHealthState::KeyRejected{}, {}, State::needsAttention,
         "The key does not work.", {"Check again"}},
        {"model blocked", AssistantSource::key,
         CodexHealthState::ModelUnavailable{OpenRouterModelProblem::blocked(AssistantModel::luna)}, {},
         State::needsAttention, "OpenRouter blocks GPT-6 Luna for this key. Pick Claude Haiku 5.5.", {"Check again"}},
        {"a Codex problem while a key is chosen", AssistantSource::key, CodexHealthState::SignedOut{}, {},
         State::waiting, "Checking the key\u2026", {}},
    };
    for (const Case& c : cases) {
        SettingsHealthInput input = healthy();
        input.assistantSource = c.source;
        input.codexHealth = c.health;
        input.chatGPTApplicationURL = c.installedAt;
        const std::vector<SettingsHealthRow> rows = SettingsHealthRows::rows(input, now, "UTC");
        ASSERT_EQ(rows.size(), 4u);
        EXPECT_EQ(rows[0].state, c.state) << c.name;
        EXPECT_EQ(rows[0].sentence, c.sentence) << c.name;
        EXPECT_EQ(titles(rows[0].buttons), c.buttons) << c.name;
        EXPECT_EQ(rows[0].helpLink.has_value(), c.state == State::needsAttention) << c.name;
    }
}

TEST(SettingsHealthRowsTest, TheScreenReadingRowSaysWhyNothingIsRead) {
    struct Case {
        std::string name;
        bool consent;
        bool worked;
        ObservationStatus status;
        State state;
        std::string sentence;
    };
    const std::vector<Case> cases = {
        {"no consent wins", false, true, ObservationStatus::connected(now), State::needsAttention,
         "Setup is not finished, so Tarvik is not reading your screen. Setup opens again the next time Tarvik starts."},
        {"never worked", true, false, ObservationStatus::permissionRequired(), State::waiting,
         "Tarvik reads nothing until you sign in to ChatGPT."},
        {"reading", true, true, ObservationStatus::connected(now), State::healthy,
         "Tarvik is reading text from the active app."},
        {"own window, read before", true, true,
         ObservationStatus::ownWindow(CompanionOtherAppRead{CompanionScreenAvailability::ready, Date{now.secondsSince1970 - 300}}),
         State::healthy, "Tarvik last read your screen 5 minutes ago."},
        {"own window, privacy", true, true,
         ObservationStatus::ownWindow(CompanionOtherAppRead{CompanionScreenAvailability::privacyHold, now}),
         State::waiting, "Tarvik paused reading for privacy."},
        {"locked", true, true, ObservationStatus::locked(), State::waiting,
         "The screen is locked, so Tarvik is not reading."},
        {"permission", true, true, ObservationStatus::permissionRequired(), State::needsAttention,
         "The desktop's accessibility is off. Tarvik switches it on when it starts reading; apps opened before that, such "
         "as Qt apps, need a restart."},
    };
    for (const Case& c : cases) {
        SettingsHealthInput input = healthy();
        input.hasScreenAwarenessConsent = c.consent;
        input.assistantHasWorked = c.worked;
        input.observationStatus = c.status;
        const SettingsHealthRow row = SettingsHealthRows::rows(input, now, "UTC")[1];
        EXPECT_EQ(row.state, c.state) << c.name;
        EXPECT_EQ(row.sentence, c.sentence) << c.name;
    }
    SettingsHealthInput setup = healthy();
    setup.hasScreenAwarenessConsent = false;
    EXPECT_EQ(SettingsHealthRows::rows(setup, now, "UTC")[1].helpLink, "https://tarvik.app/help/get-started/setup/");
    SettingsHealthInput paused = healthy();
    paused.observationStatus = ObservationStatus::paused(Date{now.secondsSince1970 + 3600});
    const SettingsHealthRow row = SettingsHealthRows::rows(paused, now, "UTC")[1];
    EXPECT_EQ(titles(row.buttons), std::vector<std::string>{"Resume"});
    EXPECT_EQ(row.state, State::waiting);
}

TEST(SettingsHealthRowsTest, ShortcutAndInputRowsAndWhatNeedsAttention) {
    SettingsHealthInput input = healthy();
    std::vector<SettingsHealthRow> rows = SettingsHealthRows::rows(input, now, "UTC");
    EXPECT_EQ(rows[2].title, "Keyboard shortcut");
    EXPECT_EQ(rows[3].title, "Input monitoring");
    EXPECT_FALSE(SettingsHealthRows::needsAttention(rows));
    EXPECT_FALSE(SettingsHealthRows::needsAttention({}));

    input.inputActivityStatus = CompanionInputActivityStatus::permissionRequired;
    EXPECT_FALSE(SettingsHealthRows::needsAttention(SettingsHealthRows::rows(input, now, "UTC")));
    // Off under X11 or Wayland, it offers nothing to press: no grant switches it on.
    for (const bool wayland : {false, true}) {
        input.isWaylandSession = wayland;
        EXPECT_TRUE(SettingsHealthRows::rows(input, now, "UTC")[3].buttons.empty()) << wayland;
    }
    input.isWaylandSession = false;
    input.hotKeyErrorMessage = "The shortcut is taken.";
    rows = SettingsHealthRows::rows(input, now, "UTC");
    EXPECT_EQ(rows[2].sentence, "The shortcut is taken. Tarvik retries when you switch back to it.");
    EXPECT_TRUE(SettingsHealthRows::needsAttention(rows));
    EXPECT_EQ(rows[3].helpLink, std::nullopt);
}

TEST(SettingsHealthRowsTest, TheDesktopDecidesTheAccessAndInputFixes) {
    SettingsHealthInput input = healthy();
    input.observationStatus = ObservationStatus::permissionRequired();
    EXPECT_EQ(titles(SettingsHealthRows::rows(input, now, "UTC")[1].buttons), std::vector<std::string>{"Turn On"});
    input.accessibilitySettingsCommand = std::vector<std::string>{"gnome-control-center", "universal-access"};
    const SettingsHealthRow row = SettingsHealthRows::rows(input, now, "UTC")[1];
    ASSERT_EQ(titles(row.buttons), (std::vector<std::string>{"Turn On", "Open Accessibility Settings"}));
    EXPECT_EQ(row.buttons[1].action, (SettingsHealthAction{SettingsHealthAction::OpenAccessibilitySettings{
                                         {"gnome-control-center", "universal-access"}}}));

    // Nothing on this desktop grants input activity, so no row offers to; Wayland's says why.
    input.inputActivityStatus = CompanionInputActivityStatus::permissionRequired;
    SettingsHealthRow inputRow = SettingsHealthRows::rows(input, now, "UTC")[3];
    EXPECT_TRUE(inputRow.buttons.empty());
    EXPECT_EQ(inputRow.state, State::waiting);
    input.isWaylandSession = true;
    inputRow = SettingsHealthRows::rows(input, now, "UTC")[3];
    EXPECT_EQ(inputRow.sentence, "Input Monitoring is off: Wayland does not let one app see typing and clicks in "
                                 "others. Tarvik only records which app and window you moved to.");
    EXPECT_TRUE(inputRow.buttons.empty());
}

// A Wayland session gives no program a global shortcut: the row says what works instead, offers
// no retry and does not make the tab need attention; an X11 failure still does.
TEST(SettingsHealthRowsTest, TheShortcutUnderWaylandIsInformationNotAFault) {
    SettingsHealthInput input = healthy();
    input.hotKeyErrorMessage = "Super+Shift+P is not available in this session.";
    input.isWaylandSession = true;
    std::vector<SettingsHealthRow> rows = SettingsHealthRows::rows(input, now, "UTC");
    EXPECT_EQ(rows[2].sentence, "Wayland gives no app a global shortcut. Open Tarvik from the app launcher, or set a "
                                "shortcut that runs tarvik in your desktop's keyboard settings.");
    EXPECT_EQ(rows[2].state, State::waiting);
    EXPECT_EQ(rows[2].helpLink, std::nullopt);
    EXPECT_FALSE(SettingsHealthRows::needsAttention(rows));

    input.isWaylandSession = false;
    rows = SettingsHealthRows::rows(input, now, "UTC");
    EXPECT_EQ(rows[2].state, State::needsAttention);
    EXPECT_TRUE(SettingsHealthRows::needsAttention(rows));
}

TEST(SettingsHealthRowsTest, TheViewModelFillsTheInputFromWhatItPublishes) {
    testing::AssistantRig rig;
    rig.initialState.preferences.assistantSourceRawValue = "something else";
    rig.initialState.preferences.onboardingCompletedVersion = 2;
    AppViewModel& model = rig.make();
    const std::vector<SettingsHealthRow> rows = SettingsHealthRows::rows(model);
    EXPECT_EQ(rows[0].sentence, "Checking Codex\u2026");  // an unknown source is ChatGPT
    EXPECT_EQ(rows[1].sentence, "Tarvik reads nothing until you sign in to ChatGPT.");  // consent from setup
}

// The tool runs and is signed in, so discovery finds it ready; the calls cannot get through.
TEST(SettingsHealthRowsTest, AnAssistantOutOfReachIsNamedUntilACallGetsThrough) {
    testing::AssistantRig rig;
    AppViewModel::Collaborators collaborators = rig.collaborators();
    collaborators.brain = rig.codexBrain;
    collaborators.initialCodexHealth = CodexHealthState::Ready{};
    AppViewModel& model = rig.make(std::move(collaborators));
    rig.codexResult = BrainDiscoveryResult::Ready{rig.codexBrain};
    const auto shown = [&] {
        return std::pair(SettingsHealthRows::rows(model)[0].sentence,
                         AssistantSettingsPresentation::of(AssistantSettingsCopy::input(model)).chatGPT.text);
    };
    ASSERT_EQ(shown(), std::pair(std::string("Codex is ready."), std::string("Signed in. Uses your ChatGPT plan.")));

    // The tool's "waiting for network" names no cause, and a wrong one where the network works.
    const std::string said = "Tarvik could not reach the assistant.";
    const auto unreachable = std::make_exception_ptr(CodexBrainError::commandFailed(
        15,
        "2026-12-17T12:52:58.945769Z ERROR codex_api::endpoint::responses_websocket: failed to connect to Responses "
        "WebSocket stage=Unknown\n"
        R"json({"type":"error","message":"Reconnecting... waiting for network (Connection failed: error sending request)"})json",
        CodexServiceRefusal::unreachable));
    testing::finish(rig.executor, model.recoverCodexAfterBackgroundFailure(unreachable, rig.clock->now()));
    EXPECT_EQ(shown(), std::pair(said, said));
    // Still said once the failures have turned the health to recovering.
    for (int failure = 2; failure <= 6; ++failure) {
        testing::finish(rig.executor, model.recoverCodexAfterBackgroundFailure(unreachable, rig.clock->now()));
    }
    ASSERT_TRUE(model.codexHealth().is<CodexHealthState::Recovering>());
    EXPECT_EQ(shown(), std::pair(said, said));

    model.noteBackgroundReasoningSucceeded();
    EXPECT_EQ(shown(), std::pair(std::string("Codex is ready."), std::string("Signed in. Uses your ChatGPT plan.")));
    // A failure of another kind says nothing of reaching the service.
    testing::finish(rig.executor, model.recoverCodexAfterBackgroundFailure(
                                      std::make_exception_ptr(CodexBrainError::invalidResponse("x")), rig.clock->now()));
    EXPECT_EQ(shown().first, "Codex is ready.");
}

}  // namespace
}  // namespace tarvik
