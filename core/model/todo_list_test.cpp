#include "model/todo_list.hpp"

#include <gtest/gtest.h>

#include "support/state_samples.hpp"

namespace tarvik {
namespace {

using testing::sampleRow;
using testing::sampleState;
using testing::sampleTrack;
using testing::sampleTypedTask;

const Date now{1'800'000'000};
const Date later{1'800'000'600};

std::vector<Uuid> listed(const TarvikState& state) {
    std::vector<Uuid> ids;
    for (const TodoEntry& entry : state.todoEntries) ids.push_back(entry.threadID);
    return ids;
}

std::vector<Uuid> closedIDs(const TarvikState& state) {
    std::vector<Uuid> ids;
    for (const ClosedTodoEntry& entry : state.closedTodoEntries) ids.push_back(entry.threadID);
    return ids;
}

// The list A, B, C of open rows, an open unlisted row D and a resolved row X.
struct ListFixture {
    PendingThread a = sampleRow("A");
    PendingThread b = sampleRow("B");
    PendingThread c = sampleRow("C");
    PendingThread d = sampleRow("D");
    PendingThread x = sampleRow("X", ThreadStatus::resolved);

    TarvikState state() const {
        TarvikState state = sampleState({a, b, c, d, x});
        state.todoEntries = {TodoEntry{a.id, Date{1}}, TodoEntry{b.id, Date{2}}, TodoEntry{c.id, Date{3}}};
        state.closedTodoEntries = {ClosedTodoEntry{x.id, Date{4}, std::nullopt}};
        return state;
    }
};

TEST(TodoListInsert, PositionsCountPlacesBeforeTheMove) {
    const ListFixture f;
    const Uuid nobody = Uuid::random();
    const struct {
        const char* name;
        Uuid row;
        int64_t position;
        std::optional<std::vector<Uuid>> result;
    } cases[] = {
        {"A to 2", f.a.id, 2, std::vector<Uuid>{f.b.id, f.a.id, f.c.id}},
        {"A to 3", f.a.id, 3, std::vector<Uuid>{f.b.id, f.c.id, f.a.id}},
        {"C to 0", f.c.id, 0, std::vector<Uuid>{f.c.id, f.a.id, f.b.id}},
        {"A to 0", f.a.id, 0, std::nullopt},
        {"A to 1", f.a.id, 1, std::nullopt},
        {"B to 1", f.b.id, 1, std::nullopt},
        {"B to 2", f.b.id, 2, std::nullopt},
        {"D to 1", f.d.id, 1, std::vector<Uuid>{f.a.id, f.d.id, f.b.id, f.c.id}},
        {"D to 3", f.d.id, 3, std::vector<Uuid>{f.a.id, f.b.id, f.c.id, f.d.id}},
        {"A to 4", f.a.id, 4, std::nullopt},
        {"D to 4", f.d.id, 4, std::nullopt},
        {"A to -1", f.a.id, -1, std::nullopt},
        {"closed row", f.x.id, 0, std::nullopt},
        {"no such row", nobody, 0, std::nullopt},
    };
    for (const auto& c : cases) {
        const TarvikState before = f.state();
        TarvikState state = before;
        const auto record = TodoList::insert(c.row, c.position, state, now);
        ASSERT_EQ(record.has_value(), c.result.has_value()) << c.name;
        if (!record) {
            EXPECT_EQ(state, before) << c.name;
            continue;
        }
        EXPECT_EQ(listed(state), *c.result) << c.name;
        EXPECT_EQ(record->before, TodoList::snapshot(before)) << c.name;
        EXPECT_EQ(record->after, TodoList::snapshot(state)) << c.name;
        EXPECT_FALSE(record->rowAction) << c.name;
        EXPECT_EQ(state.closedTodoEntries, before.closedTodoEntries) << c.name;
        for (const TodoEntry& entry : state.todoEntries) {
            const auto old = std::find_if(before.todoEntries.begin(), before.todoEntries.end(),
                                          [&](const TodoEntry& e) { return e.threadID == entry.threadID; });
            EXPECT_EQ(entry.addedAt, old == before.todoEntries.end() ? now : old->addedAt) << c.name;
        }
        EXPECT_TRUE(TodoList::reverse(*record, state, later)) << c.name;
        EXPECT_EQ(state, before) << c.name;
    }
}

TEST(TodoListInsert, RepeatedEntriesLeaveTheRowOnce) {
    const ListFixture f;
    TarvikState state = f.state();
    state.todoEntries = {TodoEntry{f.a.id, Date{1}}, TodoEntry{f.a.id, Date{9}}, TodoEntry{f.b.id, Date{2}}};
    ASSERT_TRUE(TodoList::insert(f.a.id, 3, state, now));
    EXPECT_EQ(state.todoEntries, (std::vector<TodoEntry>{TodoEntry{f.b.id, Date{2}}, TodoEntry{f.a.id, Date{1}}}));
}

TEST(TodoListMembership, ListAndUnlist) {
    const ListFixture f;
    const TarvikState before = f.state();

    TarvikState state = before;
    const auto added = TodoList::setMembership(f.d.id, true, state, now);
    ASSERT_TRUE(added);
    EXPECT_EQ(state.todoEntries.front(), (TodoEntry{f.d.id, now}));
    EXPECT_EQ(added->after.entries.front().threadID, f.d.id);
    EXPECT_EQ(state.closedTodoEntries, before.closedTodoEntries);
    const TarvikState afterAdd = state;
    EXPECT_FALSE(TodoList::setMembership(f.d.id, true, state, now));
    EXPECT_EQ(state, afterAdd);

    state = before;
    TarvikState repeated = before;
    repeated.todoEntries.push_back(TodoEntry{f.b.id, Date{7}});
    const auto removed = TodoList::setMembership(f.b.id, false, repeated, now);
    ASSERT_TRUE(removed);
    EXPECT_EQ(listed(repeated), (std::vector<Uuid>{f.a.id, f.c.id}));
    EXPECT_EQ(repeated.closedTodoEntries, before.closedTodoEntries);

    for (const Uuid& refused : {f.d.id, f.x.id, Uuid::random()}) {
        TarvikState unchanged = before;
        EXPECT_FALSE(TodoList::setMembership(refused, false, unchanged, now));
        EXPECT_FALSE(TodoList::setMembership(refused == f.d.id ? f.x.id : refused, true, unchanged, now));
        EXPECT_EQ(unchanged, before);
    }
}

TEST(TodoListMembership, UnlistingATypedTaskStopsTrackingIt) {
    const PendingThread task = sampleTypedTask("Typed");
    const PendingThread other = sampleRow("Other");
    const Track track = sampleTrack("Track", {task.id});
    TarvikState before = sampleState({task, other}, {track});
    before.todoEntries = {TodoEntry{other.id, Date{1}}, TodoEntry{task.id, Date{2}}};
    before.closedTodoEntries = {ClosedTodoEntry{Uuid::random(), Date{0}, std::nullopt}};

    TarvikState state = before;
    const auto record = TodoList::setMembership(task.id, false, state, now);
    ASSERT_TRUE(record);
    ASSERT_TRUE(record->rowAction);
    EXPECT_EQ(state.pendingThreads[0].status, ThreadStatus::expired);
    EXPECT_EQ(state.pendingThreads[0].closedBy, RowCloseSource::userStopTracking);
    EXPECT_EQ(state.rowFeedback.size(), 1u);
    EXPECT_TRUE(state.tracks.empty());
    EXPECT_EQ(listed(state), std::vector<Uuid>{other.id});
    // The reconcile also dropped the closed entry of a row that does not exist.
    EXPECT_EQ(state.closedTodoEntries, (std::vector<ClosedTodoEntry>{ClosedTodoEntry{task.id, now, std::nullopt}}));
    EXPECT_EQ(record->before, TodoList::snapshot(before));
    EXPECT_EQ(record->after, TodoList::snapshot(state));

    EXPECT_TRUE(TodoList::canReverse(*record, state));
    TarvikState undone = state;
    EXPECT_TRUE(TodoList::reverse(*record, undone, later));
    EXPECT_EQ(undone, before);

    TarvikState changed = state;
    changed.todoEntries.push_back(TodoEntry{Uuid::random(), later});
    EXPECT_FALSE(TodoList::canReverse(*record, changed));
    const TarvikState changedBefore = changed;
    EXPECT_FALSE(TodoList::reverse(*record, changed, later));
    EXPECT_EQ(changed, changedBefore);
}

TEST(TodoListReverse, RefusedOnceTheListOrItsRowsChanged) {
    const ListFixture f;
    TarvikState state = f.state();
    const auto record = TodoList::setMembership(f.d.id, true, state, now);
    ASSERT_TRUE(record);
    EXPECT_TRUE(TodoList::canReverse(*record, state));

    TarvikState anotherAdded = state;
    anotherAdded.todoEntries.push_back(TodoEntry{Uuid::random(), later});
    TarvikState beforeRowClosed = state;
    beforeRowClosed.pendingThreads[1].status = ThreadStatus::resolved;  // B was on the list before
    TarvikState closedChanged = state;
    closedChanged.closedTodoEntries.clear();
    for (TarvikState* refused : {&anotherAdded, &beforeRowClosed, &closedChanged}) {
        const TarvikState copy = *refused;
        EXPECT_FALSE(TodoList::canReverse(*record, *refused));
        EXPECT_FALSE(TodoList::reverse(*record, *refused, later));
        EXPECT_EQ(*refused, copy);
    }

    // An empty list before always passes the row check; a non-empty one never does without rows.
    const TodoListReversal fromEmpty{TodoListSnapshot{}, TodoListSnapshot{}, std::nullopt};
    EXPECT_TRUE(TodoList::canReverse(fromEmpty, TarvikState{}));
    const TodoListReversal fromOne{TodoListSnapshot{{TodoEntry{f.a.id, Date{1}}}, {}}, TodoListSnapshot{}, std::nullopt};
    EXPECT_FALSE(TodoList::canReverse(fromOne, TarvikState{}));
}

TEST(TodoListReconcile, BringsBothListsInLineWithTheRows) {
    const PendingThread a = sampleRow("A");
    const PendingThread b = sampleRow("B", ThreadStatus::resolved);
    const PendingThread reopened = sampleRow("Reopened");
    const Uuid deleted = Uuid::random();
    TarvikState state = sampleState({a, b, reopened});
    state.todoEntries = {TodoEntry{a.id, Date{1}}, TodoEntry{b.id, Date{2}}, TodoEntry{Uuid::random(), Date{3}},
                         TodoEntry{a.id, Date{4}}};
    state.closedTodoEntries = {ClosedTodoEntry{b.id, Date{100}, "Cursor"}, ClosedTodoEntry{reopened.id, Date{90}, {}},
                               ClosedTodoEntry{deleted, Date{80}, {}}};
    TodoList::reconcile(state, now);
    EXPECT_EQ(state.todoEntries, (std::vector<TodoEntry>{TodoEntry{a.id, Date{1}}}));
    // The new closed entry of B replaces yesterday's.
    EXPECT_EQ(state.closedTodoEntries, (std::vector<ClosedTodoEntry>{ClosedTodoEntry{b.id, now, std::nullopt}}));

    const TarvikState once = state;
    TodoList::reconcile(state, later);
    EXPECT_EQ(state, once);
}

TEST(TodoListReconcile, KeepsTheTenNewestClosedEntries) {
    std::vector<PendingThread> rows;
    TarvikState state;
    for (int i = 0; i < 12; ++i) rows.push_back(sampleRow("R" + std::to_string(i), ThreadStatus::expired));
    state.pendingThreads = rows;
    // Rows 4 and 5 share a time.
    const double times[12] = {0, 10, 20, 30, 100, 100, 110, 120, 130, 140, 150, 160};
    for (int i = 0; i < 12; ++i) state.closedTodoEntries.push_back(ClosedTodoEntry{rows[i].id, Date{times[i]}, std::nullopt});
    TodoList::reconcile(state, now);
    ASSERT_EQ(state.closedTodoEntries.size(), 10u);
    const std::vector<Uuid> expected{rows[11].id, rows[10].id, rows[9].id, rows[8].id, rows[7].id,
                                     rows[6].id,  rows[4].id,  rows[5].id, rows[3].id, rows[2].id};
    EXPECT_EQ(closedIDs(state), expected);
}

// A state read from a file may hold two rows of one id: the first in list order is the row,
// wherever the two stand among many others.
TEST(TodoListReconcile, TheFirstOfTwoRowsWithOneIDCounts) {
    std::vector<PendingThread> rows;
    for (int i = 0; i < 40; ++i) rows.push_back(sampleRow("R" + std::to_string(i)));
    PendingThread closedFirst = sampleRow("Closed first", ThreadStatus::resolved);
    PendingThread openFirst = sampleRow("Open first");
    PendingThread openAgain = openFirst;
    openAgain.status = ThreadStatus::resolved;
    PendingThread closedAgain = closedFirst;
    closedAgain.status = ThreadStatus::pending;
    rows.insert(rows.begin() + 3, closedFirst);
    rows.insert(rows.begin() + 7, openFirst);
    rows.insert(rows.begin() + 25, openAgain);
    rows.push_back(closedAgain);
    TarvikState state = sampleState(rows);
    state.todoEntries = {TodoEntry{closedFirst.id, Date{1}}, TodoEntry{openFirst.id, Date{2}}};
    TodoList::reconcile(state, now);
    EXPECT_EQ(listed(state), (std::vector<Uuid>{openFirst.id}));
    EXPECT_EQ(closedIDs(state), (std::vector<Uuid>{closedFirst.id}));
}

TEST(TodoListPlacement, ListedOpenRowsShowWithCurrentWork) {
    PendingThread openLater = sampleRow("Open later");
    openLater.workPresentation = WorkPresentation{};
    openLater.workPresentation->state = WorkState::later;
    openLater.workPresentation->placement = WorkPlacement::later;
    PendingThread resolvedLater = openLater;
    resolvedLater.id = Uuid::random();
    resolvedLater.status = ThreadStatus::resolved;
    const PendingThread bare = sampleRow("Bare");
    TarvikState state = sampleState({openLater, resolvedLater, bare});
    EXPECT_EQ(TodoList::effectivePlacement(openLater, state), WorkPlacement::later);
    state.todoEntries = {TodoEntry{openLater.id, now}, TodoEntry{resolvedLater.id, now}, TodoEntry{bare.id, now}};
    EXPECT_EQ(TodoList::effectivePlacement(openLater, state), WorkPlacement::current);
    EXPECT_EQ(TodoList::effectivePlacement(resolvedLater, state), WorkPlacement::later);
    EXPECT_EQ(TodoList::effectivePlacement(bare, state), std::nullopt);
}

TEST(TodoListCloser, NamesTheFirstClosedEntryOfTheRow) {
    const Uuid row = Uuid::random();
    TarvikState state;
    state.closedTodoEntries = {ClosedTodoEntry{Uuid::random(), now, {}}, ClosedTodoEntry{row, now, {}},
                               ClosedTodoEntry{row, now, {}}};
    const TarvikState before = state;
    TodoList::nameCloser("Claude", Uuid::random(), state);
    EXPECT_EQ(state, before);
    TodoList::nameCloser("Claude", row, state);
    TodoList::nameCloser("Cursor", row, state);
    EXPECT_EQ(state.closedTodoEntries[1].closedByApp, "Cursor");
    EXPECT_FALSE(state.closedTodoEntries[2].closedByApp);
}

}  // namespace
}  // namespace tarvik
