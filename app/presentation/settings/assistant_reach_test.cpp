// The assistant's standing after its calls got no answer, with the Codex command-line tool itself
// (npm's @openai/codex) sending its calls to a loopback model service: the Health row says so
// while it lasts and follows the service once it answers again. Skips where the tool is not
// installed.

#include <gtest/gtest.h>

#include <chrono>
#include <iostream>
#include <thread>

#include "backends/codex_brain.hpp"
#include "foundation/files.hpp"
#include "presentation/onboarding/onboarding_pages.hpp"
#include "presentation/settings/assistant_settings_presentation.hpp"
#include "presentation/settings/settings_health_rows.hpp"
#include "support/assistant_rig.hpp"
#include "support/http_stand_in.hpp"
#include "support/real_codex.hpp"

namespace tarvik {
namespace {

using testing::HttpStandIn;

class AssistantReachTest : public ::testing::Test {
protected:
    void SetUp() override {
        tool = testing::installedCodex();
        if (!tool) GTEST_SKIP() << "the Codex command-line tool is not installed (npm install -g @openai/codex)";
        createPrivateDirectories(person);
        writePrivateFile(person / "auth.json", R"({"auth_mode":"apikey","OPENAI_API_KEY":"sk-loopback"})");
        // A port nothing listens on, where the service comes back later.
        port = HttpStandIn().port();
        writePrivateFile(person / "config.toml", "openai_base_url = \"http://127.0.0.1:" + std::to_string(port) + "/v1\"\n");
    }

    // The real tool, as the application runs it, with its calls sent where the person's
    // configuration says.
    std::shared_ptr<CodexBrain> brain(double requestTimeout = 300) {
        CodexBrain::Settings settings;
        settings.temporaryRoot = rig.folder.path() / "runtime";
        createPrivateDirectories(settings.temporaryRoot);
        settings.environment = {{"PATH", std::getenv("PATH")}, {"HOME", rig.folder.path().string()},
                                {"CODEX_HOME", person.string()}};
        settings.codexHome = rig.folder.path() / "Tarvik" / "Codex";
        settings.requestTimeout = requestTimeout;
        settings.terminationGrace = 1;
        settings.timeZone = "UTC";
        return std::make_shared<CodexBrain>(CodexBrain::Codex{{*tool}}, settings);
    }

    AppViewModel& make(std::shared_ptr<CodexBrain> codex) {
        rig.codexResult = BrainDiscoveryResult::Ready{codex};
        AppViewModel::Collaborators c = rig.collaborators();
        // One window of readable work for setup's first look.
        c.readOpenWindows = [](const ObservationCapturePolicy&) {
            BackgroundWindowSnapshot window;
            window.appName = "Text Editor";
            window.bundleIdentifier = "org.gnome.TextEditor";
            window.windowName = "Orion milestone notes";
            window.text = "Send the Orion milestone notes to the team by Friday.";
            return std::vector<BackgroundWindowSnapshot>{window};
        };
        c.brain = codex;
        c.initialCodexHealth = CodexHealthState::Ready{};
        // The quick retry of a chat question goes by real seconds.
        c.monotonicClock = std::make_shared<SystemMonotonicClock>();
        c.hasAccessibilityAccess = [] { return true; };
        c.initialState.preferences.assistantHasWorked = true;
        c.initialState.preferences.screenAwarenessConsented = true;
        return rig.make(std::move(c));
    }

    // A chat question, answered or failed, with the quick retry's wait passed.
    void ask(AppViewModel& model, const std::string& question) {
        model.send(question);
        for (int round = 0; round < 30; ++round) {
            rig.executor.drainWaiting(1);
            if (!model.isThinking()) break;
            rig.timer.advance(1);
        }
        ASSERT_FALSE(model.isThinking());
    }

    SettingsHealthRow assistantRow(AppViewModel& model) { return SettingsHealthRows::rows(model)[0]; }

    // The service answers every call with `answer`, streamed as the Responses API does.
    static void answering(HttpStandIn& service, const std::string& answer) {
        service.respond("POST", "/v1/responses", [answer](const HttpStandIn::Request&) {
            return HttpStandIn::Answer{.body = testing::streamedAnswer(answer), .contentType = "text/event-stream"};
        });
    }

    static size_t posts(const HttpStandIn& service) {
        size_t count = 0;
        for (const HttpStandIn::Request& request : service.requests("/v1/responses")) count += request.method == "POST";
        return count;
    }

    // A question to the service that refuses the connection leaves the assistant out of reach.
    void failOutOfReach(AppViewModel& model) {
        const auto started = std::chrono::steady_clock::now();
        ask(model, "Plan my afternoon");
        std::cout << "the question failed after "
                  << std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count() << " s\n";
        ASSERT_TRUE(model.codexCallTrouble());
        ASSERT_EQ(model.codexCallTrouble()->kind, CodexCallTrouble::Kind::unreachable);
        const SettingsHealthRow row = assistantRow(model);
        EXPECT_EQ(row.state, SettingsHealthState::needsAttention);
        // The cause in plain words, without the tool's own "waiting for network".
        EXPECT_EQ(row.sentence, "Tarvik could not reach the assistant \u2014 The connection to the service was refused.");
        EXPECT_EQ(row.buttons, (std::vector<SettingsHealthButton>{{"Check again", {SettingsHealthAction::RecheckCodex{}}}}));
    }

    testing::AssistantRig rig;
    std::optional<std::filesystem::path> tool;
    std::filesystem::path person = rig.folder.path() / "person-codex";
    int port = 0;
};

TEST_F(AssistantReachTest, TheServiceBackIsFoundWithinTheCheckIntervalWithoutAQuestion) {
    AppViewModel& model = make(brain());
    failOutOfReach(model);
    const size_t messages = model.state().conversation.size();

    HttpStandIn service(port);
    answering(service, R"({"ok":true})");
    rig.timer.advance(179);
    rig.executor.drainWaiting(1);
    EXPECT_EQ(posts(service), 0u) << "asked before the interval";
    rig.timer.advance(1);
    for (int round = 0; model.codexCallTrouble() && round < 60; ++round) rig.executor.drainWaiting(1);

    EXPECT_EQ(model.codexCallTrouble(), std::nullopt);
    EXPECT_EQ(posts(service), 1u);
    const SettingsHealthRow row = assistantRow(model);
    EXPECT_EQ(row.state, SettingsHealthState::healthy);
    EXPECT_EQ(row.sentence, "Codex is ready.");
    EXPECT_EQ(model.state().conversation.size(), messages) << "no question was asked";
    // Nothing more is checked once it answers.
    EXPECT_EQ(rig.timer.waiting(), 0u);
}

// "Check again" on the row, and the Health and Assistant tabs as they open, ask at once.
TEST_F(AssistantReachTest, CheckingAgainFindsTheServiceBackAtOnce) {
    AppViewModel& model = make(brain());
    const std::vector<std::pair<std::string, std::function<MainTask<void>()>>> ways = {
        {"Check again", [&] { return model.recheckCodex(); }},
        {"the Health tab opens", [&] { return model.checkAssistantReach(); }},
        {"the Assistant tab opens", [&] { return model.refreshAssistantSettings(); }},
    };
    for (const auto& [way, check] : ways) {
        SCOPED_TRACE(way);
        failOutOfReach(model);
        HttpStandIn service(port);
        answering(service, R"({"ok":true})");
        testing::finish(rig.executor, check());
        EXPECT_EQ(model.codexCallTrouble(), std::nullopt);
        EXPECT_EQ(assistantRow(model).sentence, "Codex is ready.");
        EXPECT_EQ(AssistantSettingsPresentation::of(AssistantSettingsCopy::input(model)).chatGPT.tone, AssistantStatusTone::good);
        EXPECT_EQ(posts(service), 1u);
    }
}

TEST_F(AssistantReachTest, AnAnswerOfTheWrongShapeClearsCouldNotReach) {
    AppViewModel& model = make(brain());
    failOutOfReach(model);

    HttpStandIn service(port);
    answering(service, R"({"unexpected":"shape"})");
    ask(model, "Plan my afternoon");
    EXPECT_GE(posts(service), 1u);
    EXPECT_EQ(model.codexCallTrouble(), std::nullopt);
    EXPECT_EQ(assistantRow(model).sentence, "Codex is ready.");
}

TEST_F(AssistantReachTest, AHangingCallsTimeOutIsNamedOnHealth) {
    HttpStandIn service(port);
    service.answer("POST", "/v1/responses", {.behavior = HttpStandIn::Answer::Behavior::hang});
    AppViewModel& model = make(brain(20));
    ask(model, "Plan my afternoon");
    ASSERT_GE(posts(service), 1u);
    EXPECT_EQ(model.state().conversation.back().text,
              "I couldn't finish that in time. Nothing was changed. Try again when you're ready.");
    const SettingsHealthRow row = assistantRow(model);
    EXPECT_EQ(row.state, SettingsHealthState::needsAttention);
    EXPECT_EQ(row.sentence, "Codex did not answer within 20 seconds.");
    EXPECT_EQ(AssistantSettingsPresentation::of(AssistantSettingsCopy::input(model)).chatGPT.text, "Codex did not answer within 20 seconds.");
}

// Setup's first look at a service that answers after 40 seconds: the look's 30 seconds pass, and
// the page says the assistant did not answer in time rather than that it could not be reached.
TEST_F(AssistantReachTest, SetupsFirstLookAtASlowServiceSaysItDidNotAnswerInTime) {
    HttpStandIn service(port);
    service.respond("POST", "/v1/responses", [](const HttpStandIn::Request&) {
        std::this_thread::sleep_for(std::chrono::seconds(40));
        return HttpStandIn::Answer{.body = testing::streamedAnswer(R"({"windowIndex":1,"title":"Send the Orion notes"})"),
                                   .contentType = "text/event-stream"};
    });
    AppViewModel& model = make(brain());
    const FirstLookOutcome outcome = testing::finish(rig.executor, model.findFirstResult());
    ASSERT_GE(posts(service), 1u);
    EXPECT_TRUE(outcome.timedOut);
    EXPECT_FALSE(outcome.unreachable);
    const OnboardingFirstResultHeading heading =
        OnboardingPages::firstResultHeading(OnboardingFirstResultPhase::unanswered(outcome.reason));
    EXPECT_EQ(heading, (OnboardingFirstResultHeading{"The assistant did not answer in time",
                                                     "It did not answer within 30 seconds.", "Try Again"}));
    EXPECT_EQ(assistantRow(model).sentence, "Codex did not answer within 30 seconds.");
}

}  // namespace
}  // namespace tarvik
