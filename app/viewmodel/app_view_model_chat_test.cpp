// The road of a chat message over a real state file and database with a scripted brain: sending,
// the one quick retry, failures and cancels, the answer's changes with their chips and undo,
// clearing history from the chat, earlier pages and the search.

#include <gtest/gtest.h>

#include "backends/anthropic_transport.hpp"
#include "backends/codex_brain_error.hpp"
#include "backends/openrouter_transport.hpp"
#include "support/assistant_rig.hpp"
#include "support/chat_rig.hpp"
#include "support/observation_samples.hpp"
#include "support/state_samples.hpp"

namespace tarvik {
namespace {

using testing::ChatRig;
using testing::finish;
using testing::replying;

std::exception_ptr codexFailure(CodexBrainError error) { return std::make_exception_ptr(error); }

constexpr const char* genericFailure = "I couldn't finish that request. Nothing was changed. Try again when you're ready.";

int surfaceEvents(const testing::RecordingAnalyticsSink& sink) {
    int count = 0;
    for (const AnalyticsEvent& event : sink.events) {
        if (const auto* used = std::get_if<AnalyticsEvent::SurfaceUsed>(&event.payload)) {
            count += used->surface == AnalyticsSurface::chatMessageSent;
        }
    }
    return count;
}

TEST(ChatSendTest, AMessageGoesOutAndItsReplyComesBack) {
    ChatRig rig;
    AppViewModel& model = rig.make();
    rig.brain->answerWith(replying("Hello back.", PetMood::celebrating));

    model.send("  How is my day?\n");
    EXPECT_TRUE(model.isThinking());
    EXPECT_EQ(model.mood(), PetMood::thinking);
    ASSERT_EQ(model.state().conversation.size(), 1u);
    EXPECT_EQ(model.state().conversation[0].text, "How is my day?");
    EXPECT_EQ(model.state().conversation[0].role, MessageRole::user);
    // Nothing more goes out while thinking.
    model.send("Another question");

    rig.settle();
    EXPECT_FALSE(model.isThinking());
    EXPECT_EQ(rig.texts(), (std::vector<std::string>{"How is my day?", "Hello back."}));
    EXPECT_EQ(rig.last().role, MessageRole::companion);
    EXPECT_EQ(model.mood(), PetMood::celebrating);
    EXPECT_EQ(surfaceEvents(*rig.analytics), 1);

    const std::vector<testing::FakeBrain::Asked> asked = rig.brain->asked();
    ASSERT_EQ(asked.size(), 1u);
    const BrainRequest& request = asked[0].request;
    EXPECT_EQ(request.purpose, BrainPurpose::chat);
    EXPECT_EQ(request.userMessage, "How is my day?");
    EXPECT_EQ(request.memoryEvidenceMessageIDs, std::vector<Uuid>{model.state().conversation[0].id});
    ASSERT_TRUE(request.runtimeSnapshot.has_value());
    EXPECT_TRUE(request.runtimeSnapshot->screenAwareness.permissionGranted);
    EXPECT_FALSE(request.detailedThreadIDs.has_value());

    // Both messages reach the database's history.
    finish(rig.executor, model.waitForPendingPersistence());
    EXPECT_EQ(rig.memory->searchMessages("", std::nullopt, std::nullopt, 10).size(), 2u);
}

TEST(ChatSendTest, TextThatSendsNothing) {
    struct Case {
        const char* name;
        std::string text;
        bool withBrain;
        int analyticsEvents;
    };
    const Case cases[] = {
        {"blank", "   \n ", true, 0},
        {"empty", "", true, 0},
        {"no assistant", "Hello", false, 1},
    };
    for (const Case& c : cases) {
        ChatRig rig;
        AppViewModel::Collaborators collaborators = rig.collaborators();
        if (!c.withBrain) collaborators.brain = nullptr;
        AppViewModel& model = rig.make(std::move(collaborators));
        model.send(c.text);
        rig.settle();
        EXPECT_TRUE(model.state().conversation.empty()) << c.name;
        EXPECT_FALSE(model.isThinking()) << c.name;
        EXPECT_EQ(surfaceEvents(*rig.analytics), c.analyticsEvents) << c.name;
    }
}

TEST(ChatSendTest, OneQuickRetryForTransientFailures) {
    struct Case {
        const char* name;
        std::vector<std::exception_ptr> failures;
        // Seconds each call takes on the boot-time clock.
        double callSeconds;
        size_t calls;
        std::string lastText;
    };
    const Case cases[] = {
        {"failed then answered", {codexFailure(CodexBrainError::commandFailed(1, "crashed"))}, 2, 2, "Answer."},
        {"failed twice",
         {codexFailure(CodexBrainError::commandFailed(1, "crashed")), codexFailure(CodexBrainError::invalidResponse("x"))},
         2,
         2,
         genericFailure},
        {"too slow to retry", {codexFailure(CodexBrainError::launchFailed("no"))}, 6, 1, genericFailure},
        {"timed out", {codexFailure(CodexBrainError::timedOut())}, 0, 1,
         "I couldn't finish that in time. Nothing was changed. Try again when you're ready."},
        {"too large",
         {codexFailure(CodexBrainError::promptTooLarge(10, 5))},
         0,
         1,
         "I couldn't send that. There's too much open work for me to read at once. Nothing was changed."},
    };
    for (const Case& c : cases) {
        ChatRig rig;
        AppViewModel& model = rig.make();
        for (const std::exception_ptr& failure : c.failures) rig.brain->failWith(failure);
        rig.brain->answerWith(replying("Answer."));
        rig.brain->whileAnswering([&rig, seconds = c.callSeconds](const BrainRequest&) { rig.clock->advance(seconds); });

        model.send("Plan my afternoon");
        rig.settle();
        // The retry waits one second on the timer, never sooner.
        if (c.calls == 2) {
            EXPECT_EQ(rig.brain->asked().size(), 1u) << c.name;
            EXPECT_EQ(rig.timer.nextIn(), 1.0) << c.name;
            rig.timer.advance(1);
            rig.settle();
        }
        EXPECT_EQ(rig.brain->asked().size(), c.calls) << c.name;
        EXPECT_EQ(rig.last().text, c.lastText) << c.name;
        EXPECT_FALSE(model.isThinking()) << c.name;
        // A failure offers its retry on the failure's own message, and only there.
        const bool failed = c.lastText != "Answer.";
        EXPECT_EQ(model.canRetry(rig.last()), failed) << c.name;
        EXPECT_FALSE(model.canRetry(model.state().conversation.front())) << c.name;
        EXPECT_EQ(model.mood(), failed ? PetMood::antsy : PetMood::content) << c.name;
    }
}

TEST(ChatSendTest, RetryingAFailedRequestSendsItsTextAgain) {
    ChatRig rig;
    AppViewModel& model = rig.make();
    rig.brain->failWith(codexFailure(CodexBrainError::timedOut()));
    rig.brain->answerWith(replying("Second time lucky."));
    model.send("Summarise today");
    rig.settle();
    ASSERT_TRUE(model.failedChatRequest().has_value());

    model.retryFailedChatRequest();
    EXPECT_FALSE(model.failedChatRequest().has_value());
    rig.settle();
    EXPECT_EQ(rig.texts(),
              (std::vector<std::string>{"Summarise today",
                                        "I couldn't finish that in time. Nothing was changed. Try again when you're ready.",
                                        "Summarise today", "Second time lucky."}));
    EXPECT_FALSE(model.canRetry(model.state().conversation[1]));
}

TEST(ChatSendTest, EmptyRepliesAndKeyProblems) {
    {
        // No reply and nothing changed is a missing answer, offered for retry.
        ChatRig rig;
        AppViewModel& model = rig.make();
        rig.brain->answerWith(replying("  \n"));
        model.send("Hello");
        rig.settle();
        EXPECT_EQ(rig.last().text, genericFailure);
        EXPECT_TRUE(model.canRetry(rig.last()));
    }
    {
        // A rejected key is the status line's to tell: no message, no retry, the mood kept.
        ChatRig rig;
        rig.initialState.preferences.assistantSourceRawValue = "key";
        AppViewModel& model = rig.make();
        rig.brain->failWith(std::make_exception_ptr(OpenRouterError::keyRejected()));
        model.send("Hello");
        rig.settle();
        EXPECT_EQ(rig.texts(), std::vector<std::string>{"Hello"});
        EXPECT_FALSE(model.failedChatRequest().has_value());
        EXPECT_EQ(model.statusMessage(), "The key does not work.");
        EXPECT_FALSE(model.isThinking());
    }
}

TEST(ChatSendTest, AQuestionThatCouldNotReachTheAssistantSaysWhyUntilOneGetsThrough) {
    ChatRig rig;
    AppViewModel& model = rig.make();
    // The tool reconnected, then waited for the network, and was stopped: no quick retry.
    rig.brain->failWith(codexFailure(CodexBrainError::commandFailed(
        15,
        "2026-12-17T12:52:58.945769Z ERROR codex_api::endpoint::responses_websocket: failed to connect to Responses "
        "WebSocket stage=Unknown\n"
        R"({"type":"turn.started"})" "\n"
        R"json({"type":"error","message":"Reconnecting... waiting for network (Connection failed: error sending request)"})json",
        CodexServiceRefusal::unreachable)));
    rig.brain->answerWith(replying("Answer."));
    rig.brain->whileAnswering([&rig](const BrainRequest&) { rig.clock->advance(12); });

    model.send("Plan my afternoon");
    rig.settle();
    EXPECT_EQ(rig.brain->asked().size(), 1u);
    // The tool's "waiting for network" names no cause, and a wrong one where the network works.
    EXPECT_EQ(rig.last().text, std::string(genericFailure) + " Tarvik could not reach the assistant.");
    EXPECT_TRUE(model.canRetry(rig.last()));
    EXPECT_TRUE(model.isChatAvailable());
    EXPECT_EQ(model.codexCallTrouble(), CodexCallTrouble::unreachable(std::nullopt));

    model.retryFailedChatRequest();
    rig.settle();
    EXPECT_EQ(rig.last().text, "Answer.");
    EXPECT_EQ(model.codexCallTrouble(), std::nullopt);
}

TEST(ChatSendTest, CancelWhileThinkingDropsTheAnswer) {
    ChatRig rig;
    AppViewModel& model = rig.make();
    rig.brain->answerWith(replying("Too late."));
    model.send("Long question");
    model.cancelThinking();
    EXPECT_FALSE(model.isThinking());
    EXPECT_EQ(model.mood(), PetMood::content);
    EXPECT_EQ(rig.brain->cancelCount(), 1);
    rig.settle();
    EXPECT_EQ(rig.texts(), (std::vector<std::string>{"Long question", "Canceled. Nothing changed."}));

    // A cancel during the retry's wait says so once.
    rig.brain->failWith(codexFailure(CodexBrainError::commandFailed(1, "crashed")));
    model.send("Again");
    rig.settle();
    ASSERT_EQ(rig.timer.waiting(), 1u);
    model.cancelThinking();
    rig.settle();
    rig.timer.advance(5);
    rig.settle();
    EXPECT_EQ(rig.texts(), (std::vector<std::string>{"Long question", "Canceled. Nothing changed.", "Again",
                                                     "Canceled. Nothing changed."}));
}

TEST(ChatSendTest, AQuitDuringARequestCancelsTheCallAndKeepsTheMessage) {
    ChatRig rig;
    AppViewModel& model = rig.make();
    rig.brain->answerWith(replying("Never shown."));
    model.send("Remember this");
    model.shutdown();
    EXPECT_EQ(rig.brain->cancelCount(), 1);
    rig.settle();
    EXPECT_EQ(rig.texts(), std::vector<std::string>{"Remember this"});
    finish(rig.executor, model.waitForPendingPersistence());
    EXPECT_EQ(rig.memory->searchMessages("remember", std::nullopt, std::nullopt, 10).size(), 1u);
}

// After a restart, a question the transcript ends with never got its answer: it is marked failed
// and can be sent again; a question that was answered is left alone.
TEST(ChatSendTest, AQuestionLeftWaitingAtTheLastQuitIsMarkedFailedAtStart) {
    struct Case {
        const char* name;
        std::vector<MessageRole> roles;
        bool marked;
    };
    const std::vector<Case> cases = {
        {"left waiting", {MessageRole::companion, MessageRole::user}, true},
        {"answered", {MessageRole::user, MessageRole::companion}, false},
        {"failed already", {MessageRole::user, MessageRole::system}, false},
        {"empty", {}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ChatRig rig;
        AppViewModel::Collaborators collaborators = rig.collaborators();
        for (size_t i = 0; i < c.roles.size(); ++i) {
            collaborators.initialMessages.push_back({.id = Uuid::random(), .role = c.roles[i],
                                                     .text = "line " + std::to_string(i),
                                                     .createdAt = Date{1'760'000'000.0 + 60 * static_cast<double>(i)}});
        }
        AppViewModel& model = rig.make(std::move(collaborators));
        model.markUnansweredChatQuestion();
        rig.settle();
        ASSERT_EQ(model.state().conversation.size(), c.roles.size() + (c.marked ? 1 : 0));
        EXPECT_EQ(model.failedChatRequest().has_value(), c.marked);
        if (!c.marked) continue;
        const ChatMessage& note = model.state().conversation.back();
        EXPECT_EQ(note.role, MessageRole::system);
        EXPECT_EQ(note.text, "No answer came before Tarvik closed. Try again when you're ready.");
        EXPECT_TRUE(model.canRetry(note));
        EXPECT_EQ(rig.memory->searchMessages("closed", std::nullopt, std::nullopt, 10).size(), 1u) << "stored";

        rig.brain->answerWith(replying("Here it is."));
        model.retryFailedChatRequest();
        rig.settle();
        EXPECT_EQ(rig.texts().back(), "Here it is.");
        EXPECT_EQ(rig.texts()[rig.texts().size() - 2], "line 1") << "the question is asked again";
    }
}

// A state with one observed row, one typed task and a priority line, for the change kinds.
struct ChangeRig : ChatRig {
    ChangeRig() {
        initialState = testing::sampleState({testing::sampleRow("Reply to Dana"), testing::sampleTypedTask("Buy stamps")});
        initialState.preferences.setPriorities({PriorityLine{.id = Uuid::random(), .text = "Ship the beta"}});
        watch.id = Uuid::random();
        watch.taskDescription = "the upload finishing";
        watch.windowID = "w1";
    }
    AppViewModel& make() {
        AppViewModel& model = ChatRig::make();
        model.stopBackgroundWatch = [this](const Uuid& id) -> std::optional<BackgroundTaskWatch> {
            if (!watchRuns || id != watch.id) return std::nullopt;
            watchRuns = false;
            return watch;
        };
        model.restoreBackgroundWatch = [this](const BackgroundTaskWatch& restored) {
            if (!restoreWorks) return false;
            watchRuns = restored.id == watch.id;
            return true;
        };
        return model;
    }
    const Uuid& rowID() const { return initialState.pendingThreads[0].id; }

    BackgroundTaskWatch watch;
    bool watchRuns = true;
    bool restoreWorks = true;
};

TEST(ChatChangesTest, EachChangeKindGetsItsChipAndUndoesToAnEqualState) {
    struct Case {
        const char* name;
        std::function<void(BrainResponse&, ChangeRig&)> ask;
        std::string chip;
        std::string restoredChip;
    };
    const Case cases[] = {
        {"row",
         [](BrainResponse& r, ChangeRig& rig) {
             r.threadChanges = {ThreadChange::of(rig.rowID().text(), ThreadChangeAction::resolve)};
         },
         "Marked done: Reply to Dana", "Restored check-back: Reply to Dana"},
        {"To-do", [](BrainResponse& r, ChangeRig& rig) { r.todoChanges = {{"add", rig.rowID().text()}}; },
         "Added to To-do: Reply to Dana", "Restored To-do list"},
        {"priority", [](BrainResponse& r, ChangeRig&) { r.priorityChanges = {{"add", 0, "Call the bank", std::nullopt}}; },
         "Added priority: Call the bank", "Restored priority list"},
        {"launch at login",
         [](BrainResponse& r, ChangeRig&) {
             r.preferenceChanges = {{PreferenceChangeSetting::launchAtLogin, PreferenceChangeValue::boolean(true)}};
         },
         "Enabled launch at login", "Restored setting"},
        {"watch", [](BrainResponse& r, ChangeRig& rig) { r.backgroundWatchChanges = {{rig.watch.id.text()}}; },
         "Stopped watching: the upload finishing", "Resumed watching: the upload finishing"},
    };
    for (const Case& c : cases) {
        ChangeRig rig;
        AppViewModel& model = rig.make();
        const TarvikState before = model.state();
        BrainResponse response = replying("Done that.");
        c.ask(response, rig);
        rig.brain->answerWith(response);
        model.send("Please do it");
        rig.settle();

        const ChatMessage reply = rig.last();
        EXPECT_EQ(reply.text, "Done that.") << c.name;
        EXPECT_EQ(rig.chips(reply.id), std::vector<std::string>{c.chip}) << c.name;
        EXPECT_EQ(rig.saved().appliedChangeSummariesByMessageID.at(reply.id), std::vector<std::string>{c.chip}) << c.name;
        ASSERT_TRUE(model.hasUndo(reply.id)) << c.name;

        rig.timer.advance(29);
        rig.settle();
        ASSERT_TRUE(model.hasUndo(reply.id)) << c.name;
        model.undoLastChange();
        EXPECT_FALSE(model.activeUndo().has_value()) << c.name;
        EXPECT_EQ(rig.chips(reply.id), (std::vector<std::string>{c.chip, c.restoredChip})) << c.name;
        const TarvikState after = model.state();
        EXPECT_EQ(after.pendingThreads, before.pendingThreads) << c.name;
        EXPECT_EQ(after.todoEntries, before.todoEntries) << c.name;
        EXPECT_EQ(after.preferences.priorities(), before.preferences.priorities()) << c.name;
        EXPECT_EQ(rig.loginItems->current, LoginItemStatus::disabled) << c.name;
        EXPECT_TRUE(rig.watchRuns) << c.name;
        finish(rig.executor, model.waitForPendingPersistence());
        EXPECT_EQ(rig.saved().appliedChangeSummariesByMessageID.at(reply.id),
                  (std::vector<std::string>{c.chip, c.restoredChip}))
            << c.name;
    }
}

TEST(ChatChangesTest, TheUndoEnds) {
    struct Case {
        const char* name;
        std::function<void(AppViewModel&, ChangeRig&)> after;
    };
    const Case cases[] = {
        {"after 30 seconds", [](AppViewModel&, ChangeRig& rig) { rig.timer.advance(30); }},
        {"after a background pass changed the row",
         [](AppViewModel& model, ChangeRig& rig) {
             model.invalidateUndoForAppliedChanges(
                 {AppliedChange{.summary = "Closed", .entity = AppliedChangeEntity::thread, .entityID = rig.rowID()}});
         }},
        {"after a newer undoable change",
         [](AppViewModel& model, ChangeRig& rig) {
             BrainResponse newer = replying("And that.");
             newer.todoChanges = {{"add", rig.initialState.pendingThreads[1].id.text()}};
             rig.brain->answerWith(newer);
             model.send("Add stamps too");
             rig.settle();
         }},
    };
    for (const Case& c : cases) {
        ChangeRig rig;
        AppViewModel& model = rig.make();
        BrainResponse response = replying("Marked.");
        response.threadChanges = {ThreadChange::of(rig.rowID().text(), ThreadChangeAction::resolve)};
        rig.brain->answerWith(response);
        model.send("Dana is done");
        rig.settle();
        const Uuid replyID = rig.last().id;
        ASSERT_TRUE(model.hasUndo(replyID)) << c.name;

        c.after(model, rig);
        rig.settle();
        EXPECT_FALSE(model.hasUndo(replyID)) << c.name;
        const TarvikState kept = model.state();
        model.undoLastChange();
        if (std::string(c.name) != "after a newer undoable change") {
            EXPECT_EQ(model.state(), kept) << c.name;
            EXPECT_EQ(model.state().pendingThreads[0].status, ThreadStatus::resolved) << c.name;
        } else {
            // The newer change is the one undone; the row stays done.
            EXPECT_EQ(model.state().pendingThreads[0].status, ThreadStatus::resolved) << c.name;
            EXPECT_TRUE(model.state().todoEntries.empty()) << c.name;
        }
    }
}

TEST(ChatChangesTest, RefusedChangesAreSaidAndNeverApplied) {
    struct Case {
        const char* name;
        std::function<void(BrainResponse&, ChangeRig&)> ask;
        std::string reply;
        size_t chips;
    };
    const Case cases[] = {
        {"one To-do change refused with its sentence",
         [](BrainResponse& r, ChangeRig& rig) { r.todoChanges = {{"remove", rig.rowID().text()}}; },
         "Reply to Dana isn't on your To-do list.", 0},
        {"two launch-at-login changes",
         [](BrainResponse& r, ChangeRig&) {
             r.preferenceChanges = {{PreferenceChangeSetting::launchAtLogin, PreferenceChangeValue::boolean(true)},
                                    {PreferenceChangeSetting::launchAtLogin, PreferenceChangeValue::boolean(false)}};
         },
         "I made the supported setting changes, but couldn't apply one of the requests.", 1},
        {"a watch that no longer runs",
         [](BrainResponse& r, ChangeRig&) { r.backgroundWatchChanges = {{Uuid::random().text()}}; },
         "I couldn't apply that watch change.", 0},
        {"a priority refused beside an accepted To-do change",
         [](BrainResponse& r, ChangeRig& rig) {
             r.todoChanges = {{"add", rig.rowID().text()}};
             r.priorityChanges = {{"remove", 9, "", std::nullopt}};
         },
         "I made the other changes, but not the priority list change. I couldn't find that line on your priority list.",
         1},
        {"a row change citing an unknown row",
         [](BrainResponse& r, ChangeRig&) {
             r.threadChanges = {ThreadChange::of(Uuid::random().text(), ThreadChangeAction::resolve)};
         },
         "I couldn't apply that change.", 0},
        {"launch at login already on",
         [](BrainResponse& r, ChangeRig& rig) {
             rig.loginItems->current = LoginItemStatus::enabled;
             rig.model->refreshLoginItemStatus();
             r.preferenceChanges = {{PreferenceChangeSetting::launchAtLogin, PreferenceChangeValue::boolean(true)}};
         },
         "As you wish.", 0},
    };
    for (const Case& c : cases) {
        ChangeRig rig;
        AppViewModel& model = rig.make();
        const TarvikState before = model.state();
        BrainResponse response = replying("As you wish.");
        c.ask(response, rig);
        rig.brain->answerWith(response);
        model.send("Change things");
        rig.settle();
        EXPECT_EQ(rig.last().text, c.reply) << c.name;
        EXPECT_EQ(rig.chips(rig.last().id).size(), c.chips) << c.name;
        if (c.chips == 0) {
            EXPECT_EQ(model.state().pendingThreads, before.pendingThreads) << c.name;
            EXPECT_EQ(model.state().todoEntries, before.todoEntries) << c.name;
            EXPECT_TRUE(rig.watchRuns) << c.name;
        }
        EXPECT_EQ(model.state().preferences.priorities(), before.preferences.priorities()) << c.name;
    }
}

TEST(ChatChangesTest, AFailedSaveRefusesTheToDoChange) {
    ChangeRig rig;
    AppViewModel& model = rig.make();
    BrainResponse response = replying("Added.");
    response.todoChanges = {{"add", rig.rowID().text()}};
    rig.brain->answerWith(response);
    model.send("Add Dana");
    // The first write (the message) goes through; the To-do change's save fails twice.
    rig.brain->whileAnswering([&rig](const BrainRequest&) { rig.failingSaves = 2; });
    rig.settle();
    EXPECT_EQ(rig.last().text, "I couldn't apply that To-do list change.");
    EXPECT_TRUE(model.state().todoEntries.empty());
    EXPECT_TRUE(rig.chips(rig.last().id).empty());
}

// History clearing from the chat over captures in the database.
struct ClearRig : ChatRig {
    ClearRig() {
        PendingThread row = testing::sampleRow("Draft the memo");
        row.sourceObservationIDs = {"recent"};
        initialState = testing::sampleState({row});
    }
    AppViewModel& make() {
        AppViewModel& model = ChatRig::make();
        memory->storeObservations(
            {testing::sampleObservation("recent", clock->now().secondsSince1970 - 60, "Editor", "Memo", "memo text")},
            std::nullopt);
        BrainResponse response = replying("Sure.");
        response.clearHistory = ClearHistoryMutation{HistoryClearRange::lastHour};
        brain->answerWith(response);
        model.send("Forget the last hour");
        settle();
        return model;
    }
};

TEST(ChatHistoryClearTest, APreviewAwaitsTheAnswer) {
    constexpr const char* question =
        "Remove everything Tarvik saw in the last hour? This will leave \u201cDraft the memo\u201d without stored "
        "sources; I'll keep tracking by default. Backups keep a copy until they age out. Say yes to clear it, or no "
        "to keep it.";
    struct Case {
        const char* name;
        double minutesLater;
        std::string answer;
        std::string reply;
        bool cleared;
        bool toBrain;
    };
    const Case cases[] = {
        {"yes please within five minutes", 4, "YES  please", "", true, false},
        {"yes too late", 6, "yes",
         "That deletion preview expired, so I didn't clear anything. Ask me again to prepare a fresh one.", false, false},
        {"no thanks", 1, "No Thanks", "Okay, I didn't clear any history.", false, false},
        {"yes with an exclamation mark", 1, "yes!", "Brain answer.", false, true},
    };
    for (const Case& c : cases) {
        ClearRig rig;
        AppViewModel& model = rig.make();
        EXPECT_EQ(rig.last().text, question) << c.name;
        EXPECT_TRUE(model.state().conversation.size() == 2) << c.name;

        rig.clock->advance(c.minutesLater * 60);
        rig.brain->answerWith(replying("Brain answer."));
        model.send(c.answer);
        rig.settle();
        EXPECT_EQ(rig.memory->observationsWithIDs({"recent"}).empty(), c.cleared) << c.name;
        EXPECT_EQ(rig.brain->asked().size(), c.toBrain ? 2u : 1u) << c.name;
        if (c.cleared) {
            EXPECT_EQ(rig.last().text,
                      "Removed 1 observation and 0 activity events from the last hour. \u201cDraft the memo\u201d now "
                      "has sources no longer stored. Say stop tracking to stop, or keep tracking to keep it.")
                << c.name;
        } else {
            EXPECT_EQ(rig.last().text, c.reply) << c.name;
        }
        EXPECT_FALSE(model.isThinking()) << c.name;
        EXPECT_FALSE(model.pendingHistoryClearConfirmation().has_value()) << c.name;
    }
}

TEST(ChatHistoryClearTest, RowsLeftWithoutSourcesAreKeptOrStopped) {
    struct Case {
        std::string answer;
        std::string reply;
        ThreadStatus status;
    };
    const Case cases[] = {
        {"keep", "Okay \u2014 I'll keep tracking them without stored sources.", ThreadStatus::pending},
        {"Stop Tracking", "Stopped tracking \u201cDraft the memo\u201d.", ThreadStatus::expired},
        {"What is next?", "Brain answer.", ThreadStatus::pending},
    };
    for (const Case& c : cases) {
        ClearRig rig;
        AppViewModel& model = rig.make();
        model.send("yes");
        rig.settle();
        ASSERT_EQ(model.sourcelessHistoryThreadTitles(), std::vector<std::string>{"Draft the memo"}) << c.answer;
        rig.brain->answerWith(replying("Brain answer."));
        model.send(c.answer);
        rig.settle();
        EXPECT_EQ(rig.last().text, c.reply) << c.answer;
        EXPECT_TRUE(model.sourcelessHistoryThreadTitles().empty()) << c.answer;
        EXPECT_FALSE(model.pendingSourcelessThreadChoice().has_value()) << c.answer;
        EXPECT_EQ(model.state().pendingThreads[0].status, c.status) << c.answer;
    }
}

TEST(ChatSnapshotTest, TellsHowTheApplicationIsDoing) {
    {
        ChatRig rig;
        rig.initialState.preferences.screenAwarenessConsented = true;
        rig.initialState.preferences.assistantHasWorked = true;
        rig.initialState.preferences.assistantSourceRawValue = "nonsense";
        AppViewModel& model = rig.make();
        model.setObservationStatus(ObservationStatus::connected(rig.clock->now()));
        const CompanionRuntimeSnapshot snapshot = finish(rig.executor, model.runtimeSnapshot(std::nullopt, rig.clock->now()));
        EXPECT_EQ(snapshot.assistantSource, AssistantSource::chatGPT);
        EXPECT_EQ(snapshot.assistantHealth, CompanionAssistantHealth::ready);
        EXPECT_TRUE(snapshot.screenAwareness.isEnabled);
        EXPECT_EQ(snapshot.screenAwareness.availability, CompanionScreenAvailability::ready);
        EXPECT_EQ(snapshot.persistence, CompanionSubsystemStatus::ready);
        EXPECT_EQ(snapshot.hotKey, CompanionSubsystemStatus::ready);
        EXPECT_EQ(snapshot.settingsSummary[0], "screen awareness=enabled");
    }
    {
        ChatRig rig;
        rig.initialState.preferences.screenAwarenessConsented = true;
        rig.initialState.preferences.assistantHasWorked = true;
        AppViewModel::Collaborators collaborators = rig.collaborators();
        collaborators.hasAccessibilityAccess = [] { return false; };
        collaborators.initialCodexHealth = CodexHealthState::UsageLimited{};
        AppViewModel& model = rig.make(std::move(collaborators));
        rig.failingSaves = 2;
        model.persist();
        model.setHotKeyErrorMessage("The shortcut is taken.");
        const CompanionOtherAppRead read{.availability = CompanionScreenAvailability::ready, .capturedAt = Date{1'765'000'000}};
        model.setObservationStatus(ObservationStatus::ownWindow(read));
        model.accountBackfillProgress = [] { return AccountBackfillProgress{}; };
        const CompanionRuntimeSnapshot snapshot = finish(rig.executor, model.runtimeSnapshot(std::nullopt, rig.clock->now()));
        EXPECT_EQ(snapshot.assistantHealth, CompanionAssistantHealth::usageLimited);
        EXPECT_FALSE(snapshot.screenAwareness.permissionGranted);
        EXPECT_EQ(snapshot.screenAwareness.availability, CompanionScreenAvailability::ownWindow);
        EXPECT_EQ(snapshot.screenAwareness.coverage, CompanionScreenCoverage::unavailable);
        EXPECT_EQ(snapshot.session, CompanionSessionState::unknown);
        EXPECT_EQ(snapshot.screenAwareness.lastOtherAppRead, read);
        EXPECT_EQ(snapshot.persistence, CompanionSubsystemStatus::unavailable);
        EXPECT_EQ(snapshot.hotKey, CompanionSubsystemStatus::unavailable);
        EXPECT_TRUE(snapshot.accountBackfill.has_value());
    }
}

TEST(ChatSnapshotTest, ProvenanceOfTheRowsGoesWithTheRequest) {
    ChatRig rig;
    PendingThread row = testing::sampleRow("Draft the memo");
    row.sourceObservationIDs = {"kept", "gone"};
    rig.initialState = testing::sampleState({row});
    AppViewModel& model = rig.make();
    rig.memory->storeObservations({testing::sampleObservation("kept", 1'764'999'000, "Editor", "Memo", "memo text")},
                                  std::nullopt);
    model.send("Where did the memo come from?");
    rig.settle();
    const BrainRequest request = rig.brain->asked().at(0).request;
    ASSERT_EQ(request.provenanceEntries.size(), 1u);
    EXPECT_EQ(request.provenanceEntries[0].label, "Draft the memo");
    ASSERT_EQ(request.provenanceEntries[0].sources.size(), 1u);
    EXPECT_EQ(request.provenanceEntries[0].sources[0].id, "kept");
    EXPECT_EQ(request.provenanceEntries[0].unavailableSourceCount, 1);
}

// Messages stored a minute apart, oldest first.
std::vector<ChatMessage> storedMessages(testing::ViewModelRig& rig, int count, const std::string& word) {
    std::vector<ChatMessage> messages;
    for (int i = 0; i < count; ++i) {
        messages.push_back({.id = Uuid::random(),
                            .role = i % 2 ? MessageRole::companion : MessageRole::user,
                            .text = word + " " + std::to_string(i),
                            .createdAt = Date{1'760'000'000.0 + 60 * i}});
    }
    rig.memory->storeMessages(messages, "earlier");
    return messages;
}

TEST(ChatPagingTest, EarlierPagesGoInFrontWithoutRepeats) {
    ChatRig rig;
    const std::vector<ChatMessage> stored = storedMessages(rig, 160, "note");
    // The kept conversation: the newest 100, three of which also come back in the page.
    AppViewModel::Collaborators collaborators = rig.collaborators();
    collaborators.initialMessages.assign(stored.begin() + 60, stored.end());
    collaborators.initialMessages.insert(collaborators.initialMessages.begin() + 1, stored.begin() + 57, stored.begin() + 60);
    AppViewModel& model = rig.make(std::move(collaborators));
    ASSERT_TRUE(model.canLoadEarlierMessages());
    const Uuid anchor = model.state().conversation.front().id;

    model.loadEarlierMessages();
    EXPECT_TRUE(model.isLoadingEarlierMessages());
    rig.settle();
    EXPECT_FALSE(model.isLoadingEarlierMessages());
    // The page was the 50 before the anchor (10 to 59); 57 to 59 were there already.
    EXPECT_EQ(model.state().conversation.size(), 103u + 47u);
    EXPECT_EQ(model.state().conversation.front().id, stored[10].id);
    EXPECT_EQ(model.state().conversation[47].id, anchor);
    EXPECT_EQ(model.earlierMessagesAnchorID(), anchor);
    EXPECT_TRUE(model.canLoadEarlierMessages());

    // A short page is the last.
    model.loadEarlierMessages();
    rig.settle();
    EXPECT_EQ(model.state().conversation.front().id, stored[0].id);
    EXPECT_FALSE(model.canLoadEarlierMessages());
    const size_t count = model.state().conversation.size();
    model.loadEarlierMessages();
    EXPECT_FALSE(model.isLoadingEarlierMessages());
    EXPECT_EQ(model.state().conversation.size(), count);
}

TEST(ChatSearchTest, NewestFirstAtMostFiftyAndOnlyTheLatestSearchCounts) {
    ChatRig rig;
    storedMessages(rig, 70, "harbour");
    storedMessages(rig, 3, "lighthouse");
    AppViewModel& model = rig.make();

    model.searchMessages("harbour");
    model.searchMessages("  lighthouse ");
    EXPECT_TRUE(model.isSearchingMessages());
    rig.settle();
    EXPECT_FALSE(model.isSearchingMessages());
    ASSERT_EQ(model.messageSearchResults().size(), 3u);
    EXPECT_EQ(model.messageSearchResults()[0].text, "lighthouse 2");

    model.searchMessages("harbour");
    rig.settle();
    ASSERT_EQ(model.messageSearchResults().size(), 50u);
    EXPECT_EQ(model.messageSearchResults()[0].text, "harbour 69");

    model.searchMessages(" \n ");
    EXPECT_TRUE(model.messageSearchResults().empty());
    EXPECT_FALSE(model.isSearchingMessages());
    EXPECT_FALSE(model.statusMessage().has_value());
}

}  // namespace
}  // namespace tarvik
