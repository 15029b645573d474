#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <tuple>
#include <vector>

#include "model/row_action_manager.hpp"
#include "model/todo_list.hpp"
#include "support/state_samples.hpp"
#include "support/view_model_rig.hpp"
#include "viewmodel/app_view_model.hpp"

namespace tarvik {
namespace {

using testing::sampleRow;
using testing::sampleState;
using testing::sampleTypedTask;
using testing::ViewModelRig;

const Date t1{1'765'000'100};
const Date t2{1'765'000'200};

const AgentAccess::Caller helper{.identity = "/opt/tool/bin/helper", .displayName = "Helper", .host = "Terminal"};

AgentConnection connection(std::string identity, bool canChangeTasks, bool canReadWorkLog, bool noAccess) {
    return {.identity = std::move(identity),
            .displayName = "Helper",
            .canChangeTasks = canChangeTasks,
            .canReadWorkLog = canReadWorkLog,
            .noAccess = noAccess,
            .addedAt = Date{1'765'000'000}};
}

// Whether `change` wrote state.json, at once or with the agents' bookkeeping a moment later: a
// write uses up the one failure left for it, and its immediate retry succeeds.
bool wrote(ViewModelRig& rig, const std::function<void()>& change) {
    rig.failingSaves = 1;
    change();
    rig.timer.advance(AppViewModel::agentBookkeepingDelay);
    rig.executor.drain();
    const bool written = rig.failingSaves == 0;
    rig.failingSaves = 0;
    return written;
}

const AgentConnection& only(const TarvikState& state) { return state.preferences.agentConnections->at(0); }

TEST(AppViewModelAgentsTest, CallsAndHellosAreSavedOnlyWhenTheyChangeAConnection) {
    ViewModelRig rig;
    rig.initialState.preferences.agentConnections = {{connection(helper.identity, false, false, false)}};
    AppViewModel& model = rig.make();

    EXPECT_TRUE(wrote(rig, [&] { EXPECT_TRUE(model.checkAgentCall(AgentTool::listTodo, helper, t1).isAllowed()); }));
    EXPECT_EQ(only(rig.saved()).lastSeen, t1);
    EXPECT_FALSE(wrote(rig, [&] { model.checkAgentCall(AgentTool::listTodo, helper, t1); }))
        << "the same call at the same time changes nothing";
    EXPECT_TRUE(wrote(rig, [&] { model.checkAgentCall(AgentTool::listTodo, helper, t2); }));
    EXPECT_EQ(only(rig.saved()).lastSeen, t2);

    EXPECT_TRUE(wrote(rig, [&] { EXPECT_FALSE(model.checkAgentCall(AgentTool::addTask, helper, t2).isAllowed()); }));
    EXPECT_EQ(only(rig.saved()).lastRefusal, (AgentRefusal{AgentRight::changeTasks, t2}));
    EXPECT_FALSE(wrote(rig, [&] { model.checkAgentCall(AgentTool::addTask, helper, t2); }));

    const AgentAccess::Caller newcomer{.identity = "node @acme/agent", .displayName = "agent", .host = "Terminal"};
    EXPECT_TRUE(wrote(rig, [&] { model.recordAgentHello(newcomer, t2); }));
    ASSERT_TRUE(model.agentConnection(newcomer.identity));
    EXPECT_TRUE(model.agentConnection(newcomer.identity)->noAccess) << "a new application starts without access";
    EXPECT_EQ(model.agentConnection(newcomer.identity)->lastSeenHost, "Terminal");
    EXPECT_EQ(rig.saved().preferences.agentConnections, model.state().preferences.agentConnections);
    EXPECT_FALSE(wrote(rig, [&] { model.recordAgentHello(newcomer, t2); }));
    EXPECT_FALSE(model.agentConnection("node @acme/other"));
}

struct Rights {
    bool canChangeTasks;
    bool canReadWorkLog;
    bool noAccess;
};

using RightsChange = std::function<void(AppViewModel&, const std::string&)>;

TEST(AppViewModelAgentsTest, EachRightsSwitchChangesItsFlagAndClearsTheRefusal) {
    struct Case {
        const char* name;
        Rights before;
        RightsChange change;
        Rights after;
    };
    const Case cases[] = {
        {"granting change tasks clears no access", {false, false, true},
         [](AppViewModel& m, const std::string& id) { m.setAgentCanChangeTasks(id, true); }, {true, false, false}},
        {"granting the work log clears no access", {false, false, true},
         [](AppViewModel& m, const std::string& id) { m.setAgentCanReadWorkLog(id, true); }, {false, true, false}},
        {"taking a right leaves no access as it is", {false, true, true},
         [](AppViewModel& m, const std::string& id) { m.setAgentCanReadWorkLog(id, false); }, {false, false, true}},
        {"access back on keeps both rights", {true, false, true},
         [](AppViewModel& m, const std::string& id) { m.setAgentNoAccess(id, false); }, {true, false, false}},
        {"no access keeps both rights underneath", {true, true, false},
         [](AppViewModel& m, const std::string& id) { m.setAgentNoAccess(id, true); }, {true, true, true}},
        {"a switch already in place still clears the refusal", {false, false, false},
         [](AppViewModel& m, const std::string& id) { m.setAgentCanChangeTasks(id, false); }, {false, false, false}},
    };
    for (const Case& c : cases) {
        ViewModelRig rig;
        AgentConnection stored = connection(helper.identity, c.before.canChangeTasks, c.before.canReadWorkLog,
                                            c.before.noAccess);
        stored.lastRefusal = AgentRefusal{AgentRight::readWorkLog, t1};
        rig.initialState.preferences.agentConnections = {{stored}};
        AppViewModel& model = rig.make();

        EXPECT_TRUE(wrote(rig, [&] { c.change(model, helper.identity); })) << c.name;
        const AgentConnection& now = only(model.state());
        EXPECT_EQ(now.canChangeTasks, c.after.canChangeTasks) << c.name;
        EXPECT_EQ(now.canReadWorkLog, c.after.canReadWorkLog) << c.name;
        EXPECT_EQ(now.noAccess, c.after.noAccess) << c.name;
        EXPECT_FALSE(now.lastRefusal) << c.name;
        EXPECT_EQ(rig.saved().preferences.agentConnections, model.state().preferences.agentConnections) << c.name;

        EXPECT_FALSE(wrote(rig, [&] { c.change(model, "/opt/other/bin/tool"); }))
            << c.name << ": an identity without a connection changes nothing";
        EXPECT_EQ(only(model.state()), now) << c.name;
    }
}

TEST(AppViewModelAgentsTest, ARightsChangeOrRemovalThatCannotBeSavedIsPutBack) {
    const std::pair<const char*, RightsChange> changes[] = {
        {"change tasks", [](AppViewModel& m, const std::string& id) { m.setAgentCanChangeTasks(id, true); }},
        {"work log", [](AppViewModel& m, const std::string& id) { m.setAgentCanReadWorkLog(id, true); }},
        {"no access", [](AppViewModel& m, const std::string& id) { m.setAgentNoAccess(id, false); }},
        {"removal", [](AppViewModel& m, const std::string& id) { m.removeAgentConnection(id); }},
    };
    for (const auto& [name, change] : changes) {
        ViewModelRig rig;
        AgentConnection stored = connection(helper.identity, false, false, true);
        stored.lastRefusal = AgentRefusal{AgentRight::readTasks, t1};
        rig.initialState.preferences.agentConnections = {{stored}};
        AppViewModel& model = rig.make();
        ASSERT_TRUE(model.persist());
        const TarvikState before = model.state();

        rig.failingSaves = 2;
        change(model, helper.identity);
        EXPECT_EQ(model.state(), before) << name << ": the pane shows what holds after a restart";
        EXPECT_EQ(rig.saved().preferences, before.preferences) << name;
        EXPECT_EQ(model.persistenceErrorMessage(), AppViewModel::saveFailureText) << name;

        change(model, helper.identity);
        EXPECT_NE(model.state().preferences.agentConnections, before.preferences.agentConnections)
            << name << ": trying again works once saving does";
        EXPECT_EQ(rig.saved().preferences, model.state().preferences) << name;
        EXPECT_FALSE(model.persistenceErrorMessage()) << name;
    }
}

TEST(AppViewModelAgentsTest, RemovalDropsEveryConnectionOfTheIdentityAndEmptiesTheListToAbsent) {
    ViewModelRig rig;
    rig.initialState.preferences.agentConnections = {{connection(helper.identity, true, false, false),
                                                      connection("node @acme/agent", false, false, true),
                                                      connection(helper.identity, false, true, false)}};
    AppViewModel& model = rig.make();

    model.removeAgentConnection(helper.identity);
    ASSERT_EQ(model.state().preferences.agentConnections->size(), 1u);
    EXPECT_EQ(only(model.state()).identity, "node @acme/agent");
    model.removeAgentConnection("node @acme/agent");
    EXPECT_FALSE(model.state().preferences.agentConnections);
    EXPECT_FALSE(rig.saved().preferences.agentConnections);
}

// Three typed tasks on the To-do list in this order, and a fourth that is not on it.
TarvikState listedTasks() {
    TarvikState state = sampleState({sampleTypedTask("First"), sampleTypedTask("Second"), sampleTypedTask("Third"),
                                     sampleTypedTask("Loose")});
    for (size_t index = 0; index < 3; ++index) {
        state.todoEntries.push_back({.threadID = state.pendingThreads[index].id, .addedAt = Date{1'700'000'000}});
    }
    return state;
}

std::vector<std::string> todoTitles(const TarvikState& state) {
    std::vector<std::string> titles;
    for (const TodoEntry& entry : state.todoEntries) {
        for (const PendingThread& row : state.pendingThreads) {
            if (row.id == entry.threadID) titles.push_back(row.title);
        }
    }
    return titles;
}

TEST(AppViewModelAgentsTest, MoveTodoPlacesARowAtAPositionCountedFromOne) {
    struct Case {
        const char* row;
        int64_t position;
        bool moved;
        std::vector<std::string> order;
        bool writes;
    };
    const std::vector<std::string> unchanged{"First", "Second", "Third"};
    const Case cases[] = {
        {"First", 3, true, {"Second", "Third", "First"}, true},
        {"Third", 1, true, {"Third", "First", "Second"}, true},
        {"Second", 2, true, unchanged, false},
        {"First", 0, false, unchanged, false},
        {"First", 4, false, unchanged, false},
        {"Loose", 1, false, unchanged, false},
    };
    for (const Case& c : cases) {
        ViewModelRig rig;
        rig.initialState = listedTasks();
        AppViewModel& model = rig.make();
        Uuid id;
        for (const PendingThread& row : model.state().pendingThreads) {
            if (row.title == c.row) id = row.id;
        }
        bool moved = false;
        const std::string name = std::string(c.row) + " to " + std::to_string(c.position);
        EXPECT_EQ(wrote(rig, [&] { moved = model.moveTodo(id, c.position); }), c.writes) << name;
        EXPECT_EQ(moved, c.moved) << name;
        EXPECT_EQ(todoTitles(model.state()), c.order) << name;
    }

    ViewModelRig rig;
    rig.initialState = listedTasks();
    AppViewModel& model = rig.make();
    rig.failingSaves = 2;
    EXPECT_FALSE(model.moveTodo(model.state().pendingThreads[0].id, 3)) << "a move that cannot be saved";
    EXPECT_EQ(todoTitles(model.state()), unchanged);
}

TEST(AppViewModelAgentsTest, TheActivityLogKeepsTheNewestFiftyFirst) {
    ViewModelRig rig;
    AppViewModel& model = rig.make();
    std::vector<Uuid> ids;
    for (int call = 0; call < 51; ++call) {
        ids.push_back(Uuid::random());
        model.recordAgentActivity({.id = ids.back(), .at = t1, .identity = helper.identity, .appName = "Helper"});
    }
    ASSERT_EQ(model.state().agentActivity.size(), 50u);
    EXPECT_EQ(model.state().agentActivity.front().id, ids.back());
    EXPECT_EQ(model.state().agentActivity.back().id, ids[1]);
    rig.timer.advance(AppViewModel::agentBookkeepingDelay);
    rig.executor.drain();
    EXPECT_EQ(rig.saved().agentActivity, model.state().agentActivity);
}

const PendingThread& titled(const TarvikState& state, const std::string& title) {
    for (const PendingThread& row : state.pendingThreads) {
        if (row.title == title) return row;
    }
    throw std::runtime_error("no row titled " + title);
}

bool listed(const TarvikState& state, const std::string& title) {
    const std::vector<std::string> titles = todoTitles(state);
    return std::ranges::find(titles, title) != titles.end();
}

Uuid idOf(const TarvikState& state, const std::string& title) { return titled(state, title).id; }

// The row marked done as an agent's call leaves it: closed, its To-do entry on the closed list.
TarvikState done(TarvikState state, const std::string& title) {
    state = RowActionManager{}.markDone({idOf(state, title)}, state, t1);
    TodoList::reconcile(state, t1);
    return state;
}

using U = AgentActivityUndo;

// One logged agent call over `listedTasks()`, on the row titled `row` (marked done first when
// `rowDone`), with the undo payload made from the row's id; none for a read.
struct LoggedCall {
    AgentTool tool;
    std::string row;
    std::function<std::optional<U>(Uuid)> undo;
    bool rowDone = false;

    // The state holding the call's entry, and the entry's id.
    std::pair<TarvikState, Uuid> state() const {
        TarvikState s = listedTasks();
        s.pendingThreads.push_back(sampleRow("Observed without a presentation"));
        if (rowDone) s = done(s, row);
        const AgentActivityEntry entry{.id = Uuid::random(), .at = t1, .identity = helper.identity,
                                       .appName = "Helper", .tool = tool, .undo = undo(idOf(s, row))};
        s.agentActivity.insert(s.agentActivity.begin(), entry);
        return {std::move(s), entry.id};
    }
};

TEST(AppViewModelAgentsTest, EachLoggedAgentChangeIsUndoneOnce) {
    struct Case {
        const char* name;
        LoggedCall call;
        std::function<void(const TarvikState&)> undone;
    };
    const Case cases[] = {
        {"listed by the agent", {AgentTool::addToTodo, "First", [](Uuid id) { return U{U::RemoveFromTodo{id}}; }},
         [](const TarvikState& s) { EXPECT_FALSE(listed(s, "First")); }},
        {"taken off by the agent", {AgentTool::removeFromTodo, "Loose", [](Uuid id) { return U{U::AddToTodo{id}}; }},
         [](const TarvikState& s) { EXPECT_TRUE(listed(s, "Loose")); }},
        {"done by the agent", {AgentTool::markDone, "Second", [](Uuid id) { return U{U::PutBack{id}}; }, true},
         [](const TarvikState& s) { EXPECT_TRUE(titled(s, "Second").isOpen()); }},
        {"put back by the agent", {AgentTool::putBack, "Third", [](Uuid id) { return U{U::MarkDone{id}}; }},
         [](const TarvikState& s) { EXPECT_FALSE(titled(s, "Third").isOpen()); }},
        {"moved by the agent", {AgentTool::moveInTodo, "First", [](Uuid id) { return U{U::Move{id, 3}}; }},
         [](const TarvikState& s) {
             EXPECT_EQ(todoTitles(s), (std::vector<std::string>{"Second", "Third", "First"}));
         }},
        {"renamed by the agent",
         {AgentTool::renameTask, "First", [](Uuid id) { return U{U::Rename{id, "Call the bank"}}; }},
         [](const TarvikState& s) { EXPECT_EQ(s.pendingThreads[0].title, "Call the bank"); }},
        {"described by the agent",
         {AgentTool::setDescription, "First", [](Uuid id) { return U{U::Describe{id, "Bring the card"}}; }},
         [](const TarvikState& s) { EXPECT_EQ(s.pendingThreads[0].personEntry->description, "Bring the card"); }},
    };
    for (const Case& c : cases) {
        ViewModelRig rig;
        Uuid entry;
        std::tie(rig.initialState, entry) = c.call.state();
        AppViewModel& model = rig.make();

        EXPECT_TRUE(model.undoAgentActivity(entry)) << c.name;
        c.undone(model.state());
        EXPECT_TRUE(model.state().agentActivity.front().undone) << c.name;
        const TarvikState saved = rig.saved();
        EXPECT_EQ(saved.pendingThreads, model.state().pendingThreads) << c.name;
        EXPECT_EQ(saved.todoEntries, model.state().todoEntries) << c.name;
        EXPECT_TRUE(saved.agentActivity.front().undone) << c.name;

        const TarvikState afterUndo = model.state();
        EXPECT_FALSE(model.undoAgentActivity(entry)) << c.name << ": a second undo";
        EXPECT_EQ(model.state(), afterUndo) << c.name;
    }
}

TEST(AppViewModelAgentsTest, AnUndoTheTaskNoLongerAllowsChangesNothingAndStaysPossible) {
    struct Case {
        const char* name;
        LoggedCall call;
        int failingSaves = 0;
    };
    const Case cases[] = {
        {"the person already took the row off the list",
         {AgentTool::addToTodo, "Loose", [](Uuid id) { return U{U::RemoveFromTodo{id}}; }}},
        {"the row is already back on the list",
         {AgentTool::removeFromTodo, "First", [](Uuid id) { return U{U::AddToTodo{id}}; }}},
        {"the row is already done", {AgentTool::putBack, "Third", [](Uuid id) { return U{U::MarkDone{id}}; }, true}},
        {"a rename of a row that is done",
         {AgentTool::renameTask, "Third", [](Uuid id) { return U{U::Rename{id, "Old"}}; }, true}},
        {"a row the agents do not see",
         {AgentTool::removeFromTodo, "Observed without a presentation", [](Uuid id) { return U{U::AddToTodo{id}}; }}},
        {"a read", {AgentTool::listTodo, "First", [](Uuid) { return std::optional<U>(); }}},
        {"a list change that cannot be saved",
         {AgentTool::addToTodo, "First", [](Uuid id) { return U{U::RemoveFromTodo{id}}; }}, 2},
        {"a done mark that cannot be saved", {AgentTool::putBack, "Third", [](Uuid id) { return U{U::MarkDone{id}}; }},
         2},
    };
    for (const Case& c : cases) {
        ViewModelRig rig;
        Uuid entry;
        std::tie(rig.initialState, entry) = c.call.state();
        AppViewModel& model = rig.make();
        ASSERT_TRUE(model.persist());
        const TarvikState before = model.state();

        rig.failingSaves = c.failingSaves;
        EXPECT_FALSE(model.undoAgentActivity(entry)) << c.name;
        EXPECT_EQ(model.state(), before) << c.name;
        EXPECT_FALSE(model.state().agentActivity.front().undone) << c.name;
        EXPECT_EQ(rig.saved().pendingThreads, before.pendingThreads) << c.name;
    }

    ViewModelRig rig;
    rig.initialState = listedTasks();
    AppViewModel& model = rig.make();
    EXPECT_FALSE(model.undoAgentActivity(Uuid::random())) << "an entry that is not in the log";
}

}  // namespace
}  // namespace tarvik
