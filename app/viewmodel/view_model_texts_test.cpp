#include <gtest/gtest.h>

#include "backends/anthropic_transport.hpp"
#include "backends/codex_brain_error.hpp"
#include "backends/openrouter_transport.hpp"
#include "backup/backup_manifest.hpp"
#include "backup/backup_restore.hpp"
#include "viewmodel/app_view_model.hpp"

namespace tarvik {
namespace {

template <class E>
std::exception_ptr thrown(E error) {
    return std::make_exception_ptr(std::move(error));
}

TEST(ViewModelTextsTest, RowTitlesInSentences) {
    const std::pair<std::vector<std::string>, std::string> cases[] = {
        {{}, ""},
        {{"A"}, "\u201c" "A\u201d"},
        {{"Q3 plan", "Budget"}, "\u201cQ3 plan\u201d and \u201c" "Budget\u201d"},
        {{"A", "B", "C"}, "\u201c" "A\u201d, \u201c" "B\u201d, \u201c" "C\u201d"},
        {{"A", "B", "C", "D", "E"}, "\u201c" "A\u201d, \u201c" "B\u201d, \u201c" "C\u201d, and others"},
        {{" spaced "}, "\u201c spaced \u201d"},
    };
    for (const auto& [titles, text] : cases) EXPECT_EQ(AppViewModel::joinedTitles(titles), text);

    EXPECT_EQ(AppViewModel::sourcelessThreadsFollowUp({}), "");
    EXPECT_EQ(AppViewModel::sourcelessThreadsFollowUp({"A"}),
              " \u201c" "A\u201d now has sources no longer stored. Say stop tracking to stop, or keep tracking to keep it.");
    EXPECT_EQ(AppViewModel::sourcelessThreadsFollowUp({"A", "B", "C", "D", "E"}),
              " \u201c" "A\u201d, \u201c" "B\u201d, \u201c" "C\u201d, and others now have sources no longer stored. Say "
              "stop tracking to stop, or keep tracking to keep it.");
    EXPECT_EQ(AppViewModel::stoppedSourcelessThreadsMessage({}), "Stopped tracking the affected items.");
    EXPECT_EQ(AppViewModel::stoppedSourcelessThreadsMessage({"A"}), "Stopped tracking \u201c" "A\u201d.");
}

TEST(ViewModelTextsTest, HistoryClearSentences) {
    const std::tuple<int64_t, int64_t, std::string> results[] = {
        {0, 3, "Removed 0 observations and 3 activity events from the last hour."},
        {1, 1, "Removed 1 observation and 1 activity event from the last hour."},
        {0, 0, "There was no observation or activity history to remove from the last hour."},
    };
    for (const auto& [observations, events, text] : results) {
        HistoryClearResult result;
        result.observationCount = observations;
        result.activityEventCount = events;
        result.accountCount = 4;
        EXPECT_EQ(AppViewModel::historyClearResultMessage(result, HistoryClearRange::lastHour), text);
    }

    HistoryClearPreview preview{.range = HistoryClearRange::lastTenMinutes};
    EXPECT_EQ(AppViewModel::historyClearConfirmationMessage(preview),
              "Remove everything Tarvik saw in the last 10 minutes? Backups keep a copy until they age out. Say yes to "
              "clear it, or no to keep it.");
    preview.sourcelessThreadTitles = {"Budget"};
    EXPECT_EQ(AppViewModel::historyClearConfirmationMessage(preview),
              "Remove everything Tarvik saw in the last 10 minutes? This will leave \u201c" "Budget\u201d without stored "
              "sources; I'll keep tracking by default. Backups keep a copy until they age out. Say yes to clear it, or "
              "no to keep it.");

    HistoryClearPreview later = preview;
    later.through = Date{1};
    EXPECT_NE(preview, later);
}

TEST(ViewModelTextsTest, AssistantHealthLines) {
    const std::pair<CodexHealthState, std::optional<std::string>> cases[] = {
        {CodexHealthState::Ready{}, std::nullopt},
        {CodexHealthState::Recovering{}, std::nullopt},
        {CodexHealthState::UsageLimited{}, "Your ChatGPT usage limit is used up. Tarvik starts again when it resets."},
        {CodexHealthState::NotInstalled{}, "Codex isn't installed. Install it with npm install -g --prefix ~/.local @openai/codex to use Tarvik."},
        {CodexHealthState::SignedOut{}, "Codex is signed out. Run codex login and sign in."},
        {CodexHealthState::CodexOutdated{}, "Codex is too old for Tarvik. Update it with npm install -g --prefix ~/.local @openai/codex."},
        {CodexHealthState::KeyMissing{}, "No key added."},
        {CodexHealthState::KeyRejected{}, "The key does not work."},
        {CodexHealthState::KeyNoCredit{}, "The key has no credit left. Tarvik has stopped thinking."},
        {CodexHealthState::ModelUnavailable{OpenRouterModelProblem::blocked(AssistantModel::luna)},
         "OpenRouter blocks GPT-6 Luna for this key. Pick Claude Haiku 5.5."},
        {CodexHealthState::ModelUnavailable{OpenRouterModelProblem::removed(AssistantModel::haiku)},
         "OpenRouter no longer offers Claude Haiku 5.5. Pick GPT-6 Luna."},
        {CodexHealthState::ModelUnavailable{OpenRouterModelProblem::bothBlocked()},
         "This key cannot use GPT-6 Luna or Claude Haiku 5.5. Change the key's rules at OpenRouter."},
    };
    for (const auto& [health, line] : cases) EXPECT_EQ(AppViewModel::actionableCodexMessage(health), line);

    const Date reset{1'765'045'800};  // 2025-12-06 18:30 UTC
    EXPECT_EQ(AppViewModel::usageLimitedMessage(reset, "UTC", "en_US"),
              "Your ChatGPT usage limit is used up. Tarvik starts again after Dec 6, 2025, 6:30\u202fPM.");
    EXPECT_NE(CodexHealthState(CodexHealthState::UsageLimited{}), CodexHealthState(CodexHealthState::UsageLimited{reset}));
    EXPECT_NE(CodexHealthState(CodexHealthState::Ready{}), CodexHealthState(CodexHealthState::Recovering{}));
}

TEST(ViewModelTextsTest, ChatFailures) {
    struct Case {
        std::exception_ptr error;
        double elapsed;
        bool retried;
        std::string reply;
        bool keyProblemShown = false;
    };
    const std::string generic = "I couldn't finish that request. Nothing was changed. Try again when you're ready.";
    const Case cases[] = {
        {thrown(CodexBrainError::launchFailed("spawn")), 4.9, true, generic},
        {thrown(CodexBrainError::launchFailed("spawn")), 5.0, false, generic},
        {thrown(CodexBrainError::missingResponse()), 0, true, generic},
        {thrown(CodexBrainError::timedOut()), 1, false,
         "I couldn't finish that in time. Nothing was changed. Try again when you're ready."},
        {thrown(CodexBrainError::canceled()), 1, false, generic},
        {thrown(CodexBrainError::promptTooLarge(10, 5)), 1, false,
         "I couldn't send that. There's too much open work for me to read at once. Nothing was changed."},
        {thrown(CodexBrainError::executableNotFound()), 1, false,
         "I can't reach Codex yet. Nothing was changed. Try again when Codex is ready."},
        // Out of reach: the cause after the sentence, in plain words, so a network or proxy
        // problem reads as one.
        {thrown(CodexBrainError::commandFailed(
             15,
             "failed to connect to Responses WebSocket\n"
             R"json({"type":"error","message":"Reconnecting... 5/5 (stream disconnected before completion: Connection refused (os error 111))"})json",
             CodexServiceRefusal::unreachable)),
         12, false,
         generic + " Tarvik could not reach the assistant \u2014 The connection to the service was refused."},
        {thrown(CodexBrainError::commandFailed(15, "", CodexServiceRefusal::unreachable)), 12, false,
         generic + " Tarvik could not reach the assistant."},
        // The service answered, or the tool failed on its own: the sentence alone.
        {thrown(CodexBrainError::commandFailed(1, "unexpected status 401 Unauthorized",
                                               CodexServiceRefusal::signInRejected)),
         12, false, generic},
        {thrown(CodexBrainError::commandFailed(1, "crashed")), 12, false, generic},
        {thrown(std::runtime_error("other")), 1, false, generic},
        {thrown(AnthropicError::requestTooLarge(300'000, 200'000)), 1, false,
         "I couldn't send that. There's too much open work for me to read at once. Nothing was changed."},
        {thrown(AnthropicError::rateLimited(30)), 1, false, generic},
        {thrown(AnthropicError::serviceUnreachable(std::nullopt)), 1, false, generic},
        {thrown(AnthropicError::keyRejected()), 1, false, generic, true},
        {thrown(AnthropicError::noCredit()), 1, false, generic, true},
        {thrown(OpenRouterError::serviceUnreachable(std::nullopt)), 1, false, generic},
        {thrown(OpenRouterError::keyRejected()), 1, false, generic, true},
        {thrown(OpenRouterError::noCredit()), 1, false, generic, true},
        {thrown(OpenRouterError::modelBlocked()), 1, false, generic, true},
        {thrown(OpenRouterError::modelRemoved()), 1, false, generic, true},
    };
    for (size_t i = 0; i < std::size(cases); ++i) {
        const Case& test = cases[i];
        SCOPED_TRACE(i);
        EXPECT_EQ(AppViewModel::shouldRetryForegroundCodexFailure(test.error, test.elapsed), test.retried);
        EXPECT_EQ(AppViewModel::chatFailureMessage(test.error), test.reply);
        EXPECT_EQ(AppViewModel::isKeyProblemShownInStatus(test.error), test.keyProblemShown);
    }
}

// The tool's last report of an unreachable service names no cause; its earlier reports, as the
// real tool words them, do, and that cause in plain words is the whole reason: the tool's
// "waiting for network" would tell a person with a working network that theirs is down.
TEST(ViewModelTextsTest, WhyACallFailedIsTheCauseTheToolNamedInPlainWords) {
    const auto unreachable = [](const std::string& cause) {
        const std::string earlier = R"json({"type":"error","message":"Reconnecting... 5/5 (stream disconnected before completion: )json" +
                                    cause + R"json()"})json";
        return thrown(CodexBrainError::commandFailed(
            15,
            "ERROR codex_api::endpoint::responses_websocket: failed to connect to Responses WebSocket stage=Unknown\n" +
                earlier + "\n" +
                R"json({"type":"error","message":"Reconnecting... waiting for network (Connection failed: error sending request)"})json",
            CodexServiceRefusal::unreachable));
    };
    const std::pair<std::exception_ptr, std::optional<std::string>> cases[] = {
        {unreachable("Connection refused (os error 111)"), "The connection to the service was refused."},
        {unreachable("failed to lookup address information: Name does not resolve"),
         "The service's address could not be found."},
        {unreachable("received corrupt message of type InvalidContentType"), "A secure connection to the service failed."},
        {unreachable("error sending request for url (https://api.example.com/v1/responses): unsuccessful tunnel"),
         "The proxy refused the connection."},
        // Nothing names a cause: the reconnecting report is no reason either.
        {unreachable("unexpected end of file"), std::nullopt},
        {thrown(CodexBrainError::commandFailed(1, R"json({"type":"turn.failed","error":{"message":"unexpected status 500 Internal Server Error"}})json")),
         "Codex said: unexpected status 500 Internal Server Error"},
        {thrown(CodexBrainError::timedOut(300)), "It did not answer within 5 minutes."},
        {thrown(CodexBrainError::timedOut(30)), "It did not answer within 30 seconds."},
    };
    for (const auto& [error, reason] : cases) EXPECT_EQ(AppViewModel::callFailureReason(error), reason);
}

TEST(ViewModelTextsTest, RestoreFailures) {
    EXPECT_EQ(AppViewModel::restoreFailureMessage(thrown(BackupRestoreError::newerState(42))),
              "This backup needs a newer Tarvik. Update Tarvik before restoring it.");
    EXPECT_EQ(AppViewModel::restoreFailureMessage(thrown(BackupRestoreError::unknownMigrations({"v99"}))),
              "This backup needs a newer Tarvik. Update Tarvik before restoring it.");
    EXPECT_EQ(AppViewModel::restoreFailureMessage(thrown(BackupFileError::fileMismatch("state.json"))),
              "This backup is damaged or incomplete. Choose another backup.");
    EXPECT_EQ(AppViewModel::restoreFailureMessage(thrown(BackupRestoreError::restorePending())),
              "Tarvik couldn't prepare this restore. Check free space and try again.");
}

TEST(ViewModelTextsTest, SettingsSummarySaysPausedWhileAPauseEndIsStored) {
    const Date now{1'765'000'000};
    TarvikState state;
    state.preferences.screenAwarenessConsented = true;
    state.preferences.assistantHasWorked = true;
    const std::pair<std::optional<Date>, std::string> pauses[] = {
        {std::nullopt, "screen awareness=enabled"},
        {now.addingSeconds(60), "screen awareness=paused"},
        {now, "screen awareness=paused"},
        {now.addingSeconds(-60), "screen awareness=paused"},
    };
    for (const auto& [pause, line] : pauses) {
        state.preferences.observationPausedUntil = pause;
        EXPECT_EQ(AppViewModel::companionSettingsSummary(state, false)[0], line);
    }
    state.preferences.observationPausedUntil.reset();
    state.preferences.historyRetentionDays = 30;
    state.preferences.agentConnections = std::vector<AgentConnection>{
        {.displayName = "Claude Code", .canChangeTasks = true, .canReadWorkLog = true, .noAccess = false},
        {.displayName = "Cursor", .canChangeTasks = true, .noAccess = true}};
    EXPECT_EQ(AppViewModel::companionSettingsSummary(state, true),
              (std::vector<std::string>{"screen awareness=enabled", "history retention=30 days",
                                        "launch at login=enabled",
                                        "connected AI apps=Claude Code (Read, change, work log); Cursor (No access)"}));
    state.preferences.assistantHasWorked = false;
    EXPECT_EQ(AppViewModel::companionSettingsSummary(state, false)[0], "screen awareness=waiting for an assistant");
    state.preferences.screenAwarenessConsented = false;
    EXPECT_EQ(AppViewModel::companionSettingsSummary(state, false)[0], "screen awareness=not set up");
    state.preferences.agentConnections.reset();
    EXPECT_EQ(AppViewModel::companionSettingsSummary(state, false)[3], "connected AI apps=none");
}

}  // namespace
}  // namespace tarvik
