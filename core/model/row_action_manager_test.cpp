#include "model/row_action_manager.hpp"

#include <gtest/gtest.h>

#include "model/todo_list.hpp"
#include "support/state_samples.hpp"

namespace tarvik {
namespace {

using testing::sampleRow;
using testing::sampleState;
using testing::sampleTrack;
using testing::sampleTypedTask;

const Date now{1'800'000'000};
const Date later{1'800'000'600};
const RowActionManager actions;

TEST(RowActionManager, AddTypedTask) {
    const PendingThread existing = sampleRow("Pay invoice");
    const TarvikState state = sampleState({existing});
    const std::string title100 = std::string(99, 'x') + "\U0001F469\u200D\U0001F4BB";
    const struct {
        std::string title;
        std::optional<std::string> stored;
    } cases[] = {
        {" \n\t ", std::nullopt},
        {"", std::nullopt},
        {"  Pay invoice  ", "Pay invoice"},
        {title100, title100},
        {title100 + "x", std::nullopt},
    };
    for (const auto& c : cases) {
        const auto added = actions.addTypedTask(c.title, state, now);
        ASSERT_EQ(added.has_value(), c.stored.has_value()) << c.title;
        if (!added) continue;
        ASSERT_EQ(added->state.pendingThreads.size(), 2u);
        const PendingThread& row = added->state.pendingThreads.back();
        PendingThread expected;
        expected.id = added->id;
        expected.kind = "task";
        expected.title = *c.stored;
        expected.detectedAt = now;
        expected.checkBackAt = now;
        expected.lastObservedAt = now;
        expected.personEntry = PersonTaskEntry({.addedAt = now, .evidenceFloor = now});
        EXPECT_EQ(row, expected);
        EXPECT_TRUE(row.isTypedTask());
        EXPECT_EQ(added->state.todoEntries, (std::vector<TodoEntry>{TodoEntry{added->id, now}}));
        EXPECT_TRUE(added->state.rowFeedback.empty());
    }
}

TEST(RowActionManager, RenameAndDescribeOnlyOpenTypedTasks) {
    const PendingThread task = sampleTypedTask("Write report");
    PendingThread closedTask = sampleTypedTask("Old report");
    closedTask.status = ThreadStatus::resolved;
    const PendingThread found = sampleRow("Found by the assistant");
    const TarvikState state = sampleState({task, closedTask, found});

    EXPECT_FALSE(actions.renameTypedTask(found.id, "New", state));
    EXPECT_FALSE(actions.renameTypedTask(closedTask.id, "New", state));
    EXPECT_FALSE(actions.renameTypedTask(task.id, "   ", state));
    EXPECT_EQ(actions.renameTypedTask(task.id, " Write report ", state), state);
    const auto renamed = actions.renameTypedTask(task.id, " Write the report ", state);
    ASSERT_TRUE(renamed);
    EXPECT_EQ(renamed->pendingThreads[0].title, "Write the report");

    const std::string text500(500, 'd');
    EXPECT_FALSE(actions.editTypedDescription(found.id, "notes", state));
    EXPECT_FALSE(actions.editTypedDescription(task.id, text500 + "d", state));
    const auto described = actions.editTypedDescription(task.id, "\n" + text500 + "  ", state);
    ASSERT_TRUE(described);
    EXPECT_EQ(described->pendingThreads[0].personEntry->description, text500);
    const auto cleared = actions.editTypedDescription(task.id, "   ", *described);
    ASSERT_TRUE(cleared);
    EXPECT_FALSE(cleared->pendingThreads[0].personEntry->description);
}

TEST(RowActionManager, PutBack) {
    PendingThread resolved = sampleRow("Done row", ThreadStatus::resolved);
    resolved.closedBy = RowCloseSource::userMarkDone;
    resolved.postponedUntil = Date{1'700'000'500};
    PendingThread stoppedTask = sampleTypedTask("Stopped task");
    stoppedTask.close(ThreadStatus::expired, RowCloseSource::userStopTracking);
    const PendingThread closedUnlisted = sampleRow("Never listed", ThreadStatus::expired);
    const PendingThread open = sampleRow("Open");
    const Track done = sampleTrack("Done track", {resolved.id}, TrackStatus::completed);
    TarvikState state = sampleState({open, resolved, stoppedTask, closedUnlisted}, {done});
    state.todoEntries = {TodoEntry{open.id, Date{1}}, TodoEntry{resolved.id, Date{2}}};
    state.closedTodoEntries = {ClosedTodoEntry{resolved.id, Date{3}, "Cursor"}, ClosedTodoEntry{stoppedTask.id, Date{2}, {}},
                               ClosedTodoEntry{open.id, Date{1}, {}}};

    EXPECT_FALSE(actions.putBack(closedUnlisted.id, state, now));
    EXPECT_FALSE(actions.putBack(open.id, state, now));

    const auto back = actions.putBack(resolved.id, state, now);
    ASSERT_TRUE(back);
    const PendingThread& row = back->pendingThreads[1];
    EXPECT_EQ(row.status, ThreadStatus::pending);
    EXPECT_FALSE(row.closedBy);
    EXPECT_FALSE(row.postponedUntil);
    EXPECT_EQ(row.checkBackAt, now);
    EXPECT_EQ(row.personEntry, (PersonTaskEntry({.evidenceFloor = now})));
    EXPECT_FALSE(row.isTypedTask());
    EXPECT_EQ(back->todoEntries, (std::vector<TodoEntry>{TodoEntry{resolved.id, now}, TodoEntry{open.id, Date{1}}}));
    EXPECT_EQ(back->closedTodoEntries.size(), 2u);
    // Tracks follow: the completed track has an open row again.
    EXPECT_EQ(back->tracks[0].status, TrackStatus::open);
    EXPECT_EQ(back->tracks[0].updatedAt, now);

    const auto task = actions.putBack(stoppedTask.id, state, now);
    ASSERT_TRUE(task);
    EXPECT_EQ(task->pendingThreads[2].personEntry,
              (PersonTaskEntry({.addedAt = stoppedTask.personEntry->addedAt, .evidenceFloor = now})));
    EXPECT_TRUE(task->pendingThreads[2].isTypedTask());
}

TEST(RowActionManager, MarkDoneAndStopTracking) {
    PendingThread a = sampleRow("A");
    a.postponedUntil = Date{1'900'000'000};
    const PendingThread b = sampleRow("B");
    TarvikState state = sampleState({a, b});
    for (int i = 0; i < 200; ++i) state.rowFeedback.push_back(RowFeedback{Uuid::random(), std::nullopt, RowActionOutcome::shown, {}, Date{double(i)}});
    const Uuid nobody = Uuid::random();

    const TarvikState done = actions.markDone({a.id, nobody, a.id}, state, now);
    EXPECT_EQ(done.pendingThreads[0].status, ThreadStatus::resolved);
    EXPECT_EQ(done.pendingThreads[0].closedBy, RowCloseSource::userMarkDone);
    EXPECT_FALSE(done.pendingThreads[0].postponedUntil);
    EXPECT_EQ(done.pendingThreads[0].lastObservedAt, now);
    EXPECT_EQ(done.pendingThreads[1], b);
    ASSERT_EQ(done.rowFeedback.size(), 200u);
    EXPECT_EQ(done.rowFeedback[0], state.rowFeedback[2]);
    for (const RowFeedback& entry : {done.rowFeedback[198], done.rowFeedback[199]}) {
        EXPECT_EQ(entry.threadID, a.id);
        EXPECT_EQ(entry.outcome, RowActionOutcome::done);
        EXPECT_FALSE(entry.note);
        EXPECT_EQ(entry.createdAt, now);
    }
    EXPECT_NE(done.rowFeedback[198].id, done.rowFeedback[199].id);

    const TarvikState stopped = actions.stopTracking({b.id}, sampleState({a, b}), now);
    EXPECT_EQ(stopped.pendingThreads[1].status, ThreadStatus::expired);
    EXPECT_EQ(stopped.pendingThreads[1].closedBy, RowCloseSource::userStopTracking);
    ASSERT_EQ(stopped.rowFeedback.size(), 1u);
    EXPECT_EQ(stopped.rowFeedback[0].outcome, RowActionOutcome::expired);
    EXPECT_EQ(stopped.rowFeedback[0].note, "Stopped tracking");
}

TEST(RowActionManager, ReversalRecordsWhatTheActionDid) {
    const PendingThread a = sampleRow("A");
    const PendingThread b = sampleRow("B");
    const Track onlyA = sampleTrack("Only A", {a.id});
    const Track both = sampleTrack("Both", {a.id, b.id});
    TarvikState before = sampleState({a, b}, {onlyA, both});
    before.rowFeedback.push_back(RowFeedback{Uuid::random(), a.id, RowActionOutcome::shown, {}, Date{1}});
    const TarvikState after = actions.stopTracking({a.id, b.id}, before, now);

    const auto record = actions.reversal(a.id, before, after);
    ASSERT_TRUE(record);
    EXPECT_EQ(record->prior, a);
    EXPECT_EQ(record->settled, after.pendingThreads[0]);
    EXPECT_EQ(record->feedbackIDs, std::vector<Uuid>{after.rowFeedback[1].id});
    EXPECT_EQ(record->removedTracks, (std::vector<Track>{onlyA, both}));
    EXPECT_EQ(record->todoBefore, record->todoAfter);

    EXPECT_FALSE(actions.reversal(a.id, before, before));
    EXPECT_FALSE(actions.reversal(Uuid::random(), before, after));
    EXPECT_FALSE(actions.reversal(a.id, before, sampleState({b})));
}

TEST(RowActionManager, ReversingUndoesBackToAnEqualState) {
    const PendingThread a = sampleRow("A");
    const PendingThread b = sampleRow("B", ThreadStatus::resolved);
    const Track track = sampleTrack("Track", {a.id});
    TarvikState before = sampleState({a, b}, {track});
    before.todoEntries = {TodoEntry{b.id, Date{5}}};
    const TarvikState after = actions.markDone({a.id}, before, now);
    ASSERT_TRUE(after.tracks.empty() || after.tracks[0].status == TrackStatus::completed);
    const auto record = actions.reversal(a.id, before, after);
    ASSERT_TRUE(record);

    const auto undone = actions.reversing(*record, after, later);
    ASSERT_TRUE(undone);
    // The completed track reopens as the row comes back; apart from its update time the state
    // is the one before the action.
    TarvikState expected = before;
    expected.tracks[0].updatedAt = later;
    EXPECT_EQ(*undone, expected);

    // Later To-do list changes do not block an action that did not change the list.
    TarvikState listChanged = after;
    listChanged.todoEntries.clear();
    EXPECT_TRUE(actions.reversing(*record, listChanged, later));

    // A row changed since the action blocks it.
    TarvikState renamed = after;
    renamed.pendingThreads[0].title = "A, renamed";
    EXPECT_FALSE(actions.reversing(*record, renamed, later));
    TarvikState deleted = after;
    deleted.pendingThreads.erase(deleted.pendingThreads.begin());
    EXPECT_FALSE(actions.reversing(*record, deleted, later));
}

TEST(RowActionManager, ReversingPutsBackRemovedTracksOnce) {
    const PendingThread a = sampleRow("A");
    const Track first = sampleTrack("First", {a.id});
    const Track second = sampleTrack("Second", {a.id});
    const TarvikState before = sampleState({a}, {first, second});
    const TarvikState after = actions.stopTracking({a.id}, before, now);
    ASSERT_TRUE(after.tracks.empty());
    const auto record = actions.reversal(a.id, before, after);
    ASSERT_TRUE(record);

    // The second track has come back meanwhile (under its id): only the first is appended.
    TarvikState current = after;
    current.tracks.push_back(second);
    const auto undone = actions.reversing(*record, current, later);
    ASSERT_TRUE(undone);
    ASSERT_EQ(undone->tracks.size(), 2u);
    EXPECT_EQ(undone->tracks[0].id, second.id);
    EXPECT_EQ(undone->tracks[1], first);
    EXPECT_EQ(undone->pendingThreads[0], a);
    EXPECT_TRUE(undone->rowFeedback.empty());
}

TEST(RowActionManager, ReversingAnActionThatChangedTheList) {
    const PendingThread task = sampleTypedTask("Typed");
    const PendingThread other = sampleRow("Other");
    TarvikState before = sampleState({task, other});
    before.todoEntries = {TodoEntry{task.id, Date{1}}};
    TarvikState after = actions.stopTracking({task.id}, before, now);
    TodoList::reconcile(after, now);
    const auto record = actions.reversal(task.id, before, after);
    ASSERT_TRUE(record);
    ASSERT_NE(record->todoBefore, record->todoAfter);

    const auto undone = actions.reversing(*record, after, later);
    ASSERT_TRUE(undone);
    EXPECT_EQ(*undone, before);

    TarvikState listChanged = after;
    listChanged.todoEntries.push_back(TodoEntry{other.id, later});
    EXPECT_FALSE(actions.reversing(*record, listChanged, later));
}

TEST(RowActionManager, PutBackIsUndoneWithBothLists) {
    PendingThread row = sampleRow("Done row", ThreadStatus::resolved);
    row.closedBy = RowCloseSource::userMarkDone;
    const PendingThread open = sampleRow("Open");
    TarvikState before = sampleState({row, open});
    before.todoEntries = {TodoEntry{open.id, Date{1}}};
    before.closedTodoEntries = {ClosedTodoEntry{row.id, Date{2}, "Cursor"}};
    const auto back = actions.putBack(row.id, before, now);
    ASSERT_TRUE(back);
    const auto record = actions.reversal(row.id, before, *back);
    ASSERT_TRUE(record);
    EXPECT_TRUE(record->feedbackIDs.empty());
    const auto undone = actions.reversing(*record, *back, later);
    ASSERT_TRUE(undone);
    EXPECT_EQ(*undone, before);
}

}  // namespace
}  // namespace tarvik
