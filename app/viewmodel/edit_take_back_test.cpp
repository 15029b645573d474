#include "viewmodel/edit_take_back.hpp"

#include <gtest/gtest.h>

#include <functional>

#include "support/state_samples.hpp"

namespace tarvik {
namespace {

// Three rows, two listed, one agent's connection and one logged change of the agent's.
struct Sample {
    PendingThread first = testing::sampleTypedTask("First");
    PendingThread second = testing::sampleTypedTask("Second");
    PendingThread third = testing::sampleTypedTask("Third");
    AgentActivityEntry logged{.id = Uuid::random(), .at = Date{1'700'000'100}, .identity = "claude", .appName = "Claude",
                              .tool = AgentTool::addTask, .taskTitle = "First"};

    TarvikState state() const {
        TarvikState made = testing::sampleState({first, second, third});
        made.todoEntries = {{.threadID = first.id, .addedAt = Date{1'700'000'000}},
                            {.threadID = second.id, .addedAt = Date{1'700'000'000}}};
        made.preferences.agentConnections = std::vector<AgentConnection>{
            {.identity = "claude", .displayName = "Claude", .canChangeTasks = true, .canReadWorkLog = true,
             .noAccess = false, .addedAt = Date{1'600'000'000},
             .lastRefusal = AgentRefusal{AgentRight::readTasks, Date{1'700'000'000}}}};
        made.agentActivity = {logged};
        return made;
    }
};

PendingThread& row(TarvikState& state, std::string_view title) {
    for (PendingThread& thread : state.pendingThreads) {
        if (thread.title == title) return thread;
    }
    throw std::runtime_error("no row " + std::string(title));
}

AgentActivityEntry readEntry() {
    return {.id = Uuid::random(), .at = Date{1'700'000'200}, .identity = "claude", .tool = AgentTool::listTodo};
}

void addRow(TarvikState& state, PendingThread row) { state.pendingThreads.insert(state.pendingThreads.begin(), std::move(row)); }

TEST(EditTakeBack, OnlyWhatTheEditChangedGoesBackAndAChangeOnTheSamePartHoldsIt) {
    using Change = std::function<void(TarvikState&)>;
    struct Case {
        const char* name;
        Change edit;
        // A change made since the edit, which no put-back remembers.
        Change since;
        bool takenBack;
    };
    // The same each time it is made, so that the expected state holds it too.
    const PendingThread added = testing::sampleTypedTask("Added");
    const PendingThread since = testing::sampleTypedTask("Since");
    const AgentActivityEntry read = readEntry();
    const ChatMessage message{.id = Uuid::random(), .text = "Later", .createdAt = Date{1'700'000'300}};
    const Change appendMessage = [&](TarvikState& s) { s.conversation.push_back(message); };
    const Case cases[] = {
        {"a row the edit added goes, one added since stays", [&](TarvikState& s) { addRow(s, added); },
         [&](TarvikState& s) { addRow(s, since); }, true},
        {"a row the edit changed goes back, another changed since stays",
         [](TarvikState& s) { row(s, "First").title = "Renamed"; }, [](TarvikState& s) { row(s, "Second").title = "Other"; },
         true},
        {"a row the edit removed comes back where it stood",
         [](TarvikState& s) { s.pendingThreads.erase(s.pendingThreads.begin() + 1); },
         [&](TarvikState& s) { addRow(s, since); }, true},
        {"a list the edit changed goes back, a field changed since stays",
         [](TarvikState& s) { std::swap(s.todoEntries[0], s.todoEntries[1]); }, appendMessage, true},
        {"the edit's entry goes, a read's since stays",
         [](TarvikState& s) { s.agentActivity.insert(s.agentActivity.begin(), readEntry()); },
         [&](TarvikState& s) { s.agentActivity.insert(s.agentActivity.begin(), read); }, true},
        {"an undo the edit marked goes back", [](TarvikState& s) { s.agentActivity[0].undone = true; }, appendMessage,
         true},
        {"a right goes back and a visit since stays",
         [](TarvikState& s) { s.preferences.agentConnections->at(0).canReadWorkLog = false; },
         [](TarvikState& s) { s.preferences.agentConnections->at(0).lastSeen = Date{1'700'000'400}; }, true},
        {"a refusal the edit cleared comes back and a visit since stays",
         [](TarvikState& s) { s.preferences.agentConnections->at(0).lastRefusal.reset(); },
         [](TarvikState& s) { s.preferences.agentConnections->at(0).lastSeen = Date{1'700'000'400}; }, true},
        {"a setting goes back and a right changed since stays",
         [](TarvikState& s) { s.preferences.historyRetentionDays = 3; },
         [](TarvikState& s) { s.preferences.agentConnections->at(0).canChangeTasks = false; }, true},
        {"the same row changed since", [](TarvikState& s) { row(s, "First").title = "Renamed"; },
         [](TarvikState& s) { row(s, "Renamed").title = "Renamed again"; }, false},
        {"a row added by the edit changed since", [&](TarvikState& s) { addRow(s, added); },
         [](TarvikState& s) { row(s, "Added").title = "Added, renamed"; }, false},
        {"the same list changed since", [](TarvikState& s) { std::swap(s.todoEntries[0], s.todoEntries[1]); },
         [](TarvikState& s) { s.todoEntries.pop_back(); }, false},
        {"the same right changed since",
         [](TarvikState& s) { s.preferences.agentConnections->at(0).canReadWorkLog = false; },
         [](TarvikState& s) { s.preferences.agentConnections->at(0).noAccess = true; }, false},
        {"the other settings changed since", [](TarvikState& s) { s.preferences.historyRetentionDays = 3; },
         [](TarvikState& s) { s.preferences.screenAwarenessConsented = !s.preferences.screenAwarenessConsented; },
         false},
    };
    for (const Case& c : cases) {
        const TarvikState before = Sample{}.state();
        TarvikState after = before;
        c.edit(after);
        TarvikState state = after;
        c.since(state);
        const bool taken = EditTakeBack::takeBack(state, before, after);
        EXPECT_EQ(taken, c.takenBack) << c.name;
        if (!taken || !c.takenBack) continue;
        // What the change since would have made of the state before the edit.
        TarvikState expected = before;
        c.since(expected);
        EXPECT_EQ(state, expected) << c.name;
    }
}

// The revision and token only move forward: the edit's own step goes back, a later one stays.
TEST(EditTakeBack, TheEvidenceRevisionGoesBackOnlyWhereNothingSteppedItSince) {
    struct Case {
        const char* name;
        uint64_t stepsSince;
        uint64_t revision;
    };
    for (const Case& c : {Case{"nothing since", 0, 1}, Case{"a save since", 1, 3}}) {
        TarvikState before = Sample{}.state();
        before.evidenceDelivery.stateRevision = 1;
        TarvikState after = before;
        addRow(after, testing::sampleTypedTask("Added"));
        after.evidenceDelivery.stateRevision = 2;
        TarvikState state = after;
        state.evidenceDelivery.stateRevision += c.stepsSince;
        ASSERT_TRUE(EditTakeBack::takeBack(state, before, after)) << c.name;
        EXPECT_EQ(state.evidenceDelivery.stateRevision, c.revision) << c.name;
        EXPECT_EQ(state.pendingThreads, before.pendingThreads) << c.name;
    }
}

}  // namespace
}  // namespace tarvik
