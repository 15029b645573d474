#include "model/state_editing.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <utility>

#include "model/row_action_manager.hpp"
#include "model/todo_list.hpp"
#include "support/state_samples.hpp"

namespace tarvik {
namespace {

using testing::sampleRow;
using testing::sampleState;
using testing::sampleTypedTask;

const Date t{1'800'000'000};
const Date earlier{1'799'000'000};
const Date laterTime{1'801'000'000};

TEST(StateEditingCursors, AdvanceNeverMovesBackAndRewindNeverForward) {
    for (const AccountTier tier : {AccountTier::window, AccountTier::fourHour, AccountTier::day, AccountTier::week}) {
        TarvikState state;
        state.taskPassAccountedThrough = earlier;
        StateEditing::rewindAccountCursor(state, tier, t);
        EXPECT_FALSE(StateEditing::accountCursor(state, tier));
        StateEditing::advanceAccountCursor(state, tier, t);
        EXPECT_EQ(StateEditing::accountCursor(state, tier), t);
        StateEditing::advanceAccountCursor(state, tier, earlier);
        EXPECT_EQ(StateEditing::accountCursor(state, tier), t);
        StateEditing::rewindAccountCursor(state, tier, laterTime);
        EXPECT_EQ(StateEditing::accountCursor(state, tier), t);
        StateEditing::advanceAccountCursor(state, tier, laterTime);
        EXPECT_EQ(StateEditing::accountCursor(state, tier), laterTime);
        StateEditing::rewindAccountCursor(state, tier, earlier);
        EXPECT_EQ(StateEditing::accountCursor(state, tier), earlier);
        // Only the tier's own cursor moves; the task-pass cursor belongs to no tier.
        EXPECT_EQ(state.taskPassAccountedThrough, earlier);
        int set = 0;
        for (const auto& cursor : {state.accountedWindowEnd, state.fourHourAccountedThrough, state.dayAccountedThrough,
                                   state.weekAccountedThrough}) {
            set += cursor.has_value();
        }
        EXPECT_EQ(set, 1);
    }
    TarvikState state;
    StateEditing::advanceAccountCursor(state, AccountTier::window, t);
    EXPECT_EQ(state.accountedWindowEnd, t);
    StateEditing::advanceAccountCursor(state, AccountTier::week, t);
    EXPECT_EQ(state.weekAccountedThrough, t);
}

TEST(StateEditingComparison, IgnoresBookkeepingOnly) {
    const TarvikState base = sampleState({sampleRow("Row")});
    const struct {
        const char* name;
        std::function<void(TarvikState&)> change;
        bool differs;
    } cases[] = {
        {"window cursor", [](TarvikState& s) { s.accountedWindowEnd = t; }, false},
        {"four-hour cursor", [](TarvikState& s) { s.fourHourAccountedThrough = t; }, false},
        {"day cursor", [](TarvikState& s) { s.dayAccountedThrough = t; }, false},
        {"week cursor", [](TarvikState& s) { s.weekAccountedThrough = t; }, false},
        {"task-pass cursor", [](TarvikState& s) { s.taskPassAccountedThrough = t; }, false},
        {"state revision", [](TarvikState& s) { s.evidenceDelivery.stateRevision = 7; }, false},
        {"reminder card", [](TarvikState& s) { s.loginItemReminder.shownCount = 3; }, false},
        {"agent connections", [](TarvikState& s) { s.preferences.agentConnections = std::vector<AgentConnection>{{}}; },
         false},
        {"contact request", [](TarvikState& s) { s.preferences.contactAsk = ContactAskState{}; }, false},
        {"agent activity", [](TarvikState& s) { s.agentActivity.push_back(AgentActivityEntry{}); }, false},
        {"backfill completion", [](TarvikState& s) { s.accountBackfillCompletedAt = t; }, true},
        {"a row's title", [](TarvikState& s) { s.pendingThreads[0].title = "Renamed"; }, true},
        {"the evidence reset token", [](TarvikState& s) { s.evidenceDelivery.resetToken = "another token"; }, true},
        {"a preference", [](TarvikState& s) { s.preferences.petVisible = !s.preferences.petVisible; }, true},
    };
    for (const auto& c : cases) {
        TarvikState changed = base;
        c.change(changed);
        EXPECT_EQ(StateEditing::differsBeyondCursors(base, changed), c.differs) << c.name;
        EXPECT_EQ(StateEditing::differsBeyondCursors(std::as_const(changed), base), c.differs) << c.name;
        // The comparison that borrows the first state's fields instead of copying it.
        const TarvikState kept = changed;
        EXPECT_EQ(StateEditing::differsBeyondCursors(changed, base), c.differs) << c.name;
        EXPECT_EQ(changed, kept) << c.name << ": left as it was";
        TarvikState other = base;
        EXPECT_EQ(StateEditing::differsBeyondCursors(other, changed), c.differs) << c.name;
        EXPECT_EQ(other, base) << c.name << ": left as it was";
    }
}

TEST(StateEditingRestore, Preferences) {
    TarvikState state;
    state.preferences.petVisible = true;
    StateEditing::restore(state, PreferenceUndo{BooleanPreferenceUndo{PreferenceChangeSetting::launchAtLogin, false}}, t);
    StateEditing::restore(state, PreferenceUndo{LaunchAtLoginUndo{false}}, t);
    StateEditing::restore(state, BackgroundWatchUndo{}, t);
    EXPECT_EQ(state, TarvikState{});
    StateEditing::restore(state, PreferenceUndo{BooleanPreferenceUndo{PreferenceChangeSetting::petVisibility, false}}, t);
    EXPECT_FALSE(state.preferences.petVisible);

    state.preferences.priorityLines = std::vector<PriorityLine>{PriorityLine{Uuid::random(), "Ship", std::nullopt}};
    StateEditing::restore(state, PrioritiesUndo{}, t);
    EXPECT_FALSE(state.preferences.priorityLines);
    const std::vector<PriorityLine> lines{PriorityLine{Uuid::random(), "Hire", "2024-06-30"}};
    StateEditing::restore(state, PrioritiesUndo{lines}, t);
    EXPECT_EQ(state.preferences.priorityLines, lines);
}

TEST(StateEditingRestore, Rows) {
    const PendingThread a = sampleRow("A");
    const PendingThread b = sampleRow("B");
    TarvikState state = sampleState({a, b});
    const SuppressedRowSignature signature = SuppressedRowSignature::make("work", "b");
    const SuppressedRowSignature other = SuppressedRowSignature::make("work", "other");
    state.suppressedRowSignatures = {signature, other, signature};

    PendingThread oldA = a;
    oldA.title = "A as it was";
    StateEditing::restore(state, ThreadUndo{oldA, signature}, t);
    EXPECT_EQ(state.pendingThreads, (std::vector<PendingThread>{oldA, b}));
    EXPECT_EQ(state.suppressedRowSignatures, std::vector<SuppressedRowSignature>{other});

    const PendingThread deleted = sampleRow("Deleted");
    StateEditing::restore(state, ThreadUndo{deleted, std::nullopt}, t);
    EXPECT_EQ(state.pendingThreads, (std::vector<PendingThread>{oldA, b, deleted}));
    EXPECT_EQ(state.suppressedRowSignatures, std::vector<SuppressedRowSignature>{other});
}

TEST(StateEditingRestore, TodoChanges) {
    const PendingThread row = sampleRow("Row");
    const PendingThread task = sampleTypedTask("Task");
    TarvikState before = sampleState({row, task});
    before.todoEntries = {TodoEntry{task.id, Date{1}}};

    TarvikState state = before;
    const auto listed = TodoList::setMembership(row.id, true, state, t);
    ASSERT_TRUE(listed);
    TarvikState undone = state;
    StateEditing::restore(undone, TodoUndo{*listed}, laterTime);
    EXPECT_EQ(undone, before);

    // The list changed since: nothing happens.
    TarvikState moved = state;
    ASSERT_TRUE(TodoList::insert(task.id, 0, moved, t));
    const TarvikState movedBefore = moved;
    StateEditing::restore(moved, TodoUndo{*listed}, laterTime);
    EXPECT_EQ(moved, movedBefore);

    // A change that stopped a typed task goes back through its row action.
    state = before;
    const auto stopped = TodoList::setMembership(task.id, false, state, t);
    ASSERT_TRUE(stopped && stopped->rowAction);
    undone = state;
    StateEditing::restore(undone, TodoUndo{*stopped}, laterTime);
    EXPECT_EQ(undone, before);
    TarvikState renamed = state;
    renamed.pendingThreads[1].title = "Renamed";
    const TarvikState renamedBefore = renamed;
    StateEditing::restore(renamed, TodoUndo{*stopped}, laterTime);
    EXPECT_EQ(renamed, renamedBefore);
}

}  // namespace
}  // namespace tarvik
