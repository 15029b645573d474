#include "presentation/tasks/task_shelf.hpp"

#include <gtest/gtest.h>

#include <cctype>
#include <functional>

#include "presentation/tasks/task_list_fixture.hpp"

namespace tarvik {
namespace {

using namespace testing;

TEST(TaskItemStateTest, FollowsStatusPresentationAndPlacement) {
    const auto withPresentation = [](WorkState state, WorkPlacement placement) {
        return foundRow(1, "row", 0, state, placement);
    };
    PendingThread bare = foundRow(1, "bare");
    bare.workPresentation.reset();
    const std::pair<PendingThread, TaskItemState> cases[] = {
        {closedRow(1, "done", ThreadStatus::resolved), TaskItemState::logged},
        {closedRow(1, "stopped", ThreadStatus::expired), TaskItemState::stopped},
        {withPresentation(WorkState::waiting, WorkPlacement::later), TaskItemState::waiting},
        {withPresentation(WorkState::later, WorkPlacement::current), TaskItemState::inMotion},
        {withPresentation(WorkState::ready, WorkPlacement::later), TaskItemState::later},
        {withPresentation(WorkState::active, WorkPlacement::current), TaskItemState::inMotion},
        {bare, TaskItemState::later},
        {typedRow(1, "typed"), TaskItemState::inMotion},
    };
    for (const auto& [row, expected] : cases) {
        EXPECT_EQ(TasksPresentation::itemState(row), expected) << row.title;
    }
    EXPECT_EQ(enumFromRaw<TaskItemState>("logged"), TaskItemState::logged);
    EXPECT_EQ(enumFromRaw<TaskItemState>("done"), std::nullopt);
}

// Areas "a1" Work and "a2" Home, with workstreams "e1" (Work, named by the person), "e2" (Work,
// short name only) and "e3" (Home).
WorkstreamMap twoAreaMap() {
    WorkstreamMap map;
    map.areas = {{.id = "a1", .name = "Work"}, {.id = "a2", .name = "Home"}};
    map.workstreams = {
        {.id = "e1", .title = "Release work", .shortName = "Release", .userName = "Shipping", .areaID = "a1"},
        {.id = "e2", .title = "Hiring work", .shortName = "Hiring", .areaID = "a1"},
        {.id = "e3", .title = "Flat move", .areaID = "a2"},
    };
    return map;
}

struct ShelfCase {
    const char* name;
    std::function<TarvikState()> state;
    std::string shelf;
};

TEST(TaskShelfTest, GroupsAndOrdersRowsTracksAndAreas) {
    const ShelfCase cases[] = {
        {"no filed row: every track is top-level without a short name",
         [] {
             TarvikState state;
             state.workstreamMap = twoAreaMap();
             state.pendingThreads = {foundRow(1, "r1", 5), foundRow(2, "r2", 1)};
             state.tracks = {storedTrack(1, "T1", {&state.pendingThreads[0]}),
                             storedTrack(2, "T2", {&state.pendingThreads[1]})};
             state.tracks[0].workstreamID = "e1";
             return state;
         },
         "T2[r2] Shipping[r1]"},
        {"one filed row groups every track of a shown area, with the person's or the short name",
         [] {
             TarvikState state;
             state.workstreamMap = twoAreaMap();
             state.pendingThreads = {foundRow(1, "r1", 5), foundRow(2, "r2", 1), foundRow(3, "r3", 9)};
             state.pendingThreads[2].areaID = "a1";
             state.tracks = {storedTrack(1, "T1", {&state.pendingThreads[0]}),
                             storedTrack(2, "T2", {&state.pendingThreads[1]})};
             state.tracks[0].workstreamID = "e1";
             state.tracks[1].workstreamID = "e2";
             return state;
         },
         "{Work: T2~Hiring[r2] Shipping~Shipping[r1] Other in Work[r3]}"},
        {"an area whose tracks hold only closed rows is dropped and its tracks return without short names",
         [] {
             TarvikState state;
             state.workstreamMap = twoAreaMap();
             state.pendingThreads = {closedRow(1, "done", ThreadStatus::resolved), foundRow(2, "r2", 1)};
             state.pendingThreads[1].areaID = "a1";
             state.tracks = {storedTrack(1, "Move", {&state.pendingThreads[0]})};
             state.tracks[0].workstreamID = "e3";
             return state;
         },
         "{Work: Other in Work[r2]} Move[|done]"},
        {"a track without open rows sorts after tracks with open rows, whatever its title",
         [] {
             TarvikState state;
             state.pendingThreads = {foundRow(1, "r1", 600)};
             state.tracks = {storedTrack(1, "Aardvark", {}), storedTrack(2, "Zebra", {&state.pendingThreads[0]})};
             return state;
         },
         "Zebra[r1] Aardvark[]"},
        {"equal sightings and counts order tracks by title ignoring case",
         [] {
             TarvikState state;
             state.pendingThreads = {foundRow(1, "r1", 5), foundRow(2, "r2", 5)};
             state.tracks = {storedTrack(1, "Beta", {&state.pendingThreads[0]}),
                             storedTrack(2, "alpha", {&state.pendingThreads[1]})};
             return state;
         },
         "alpha[r2] Beta[r1]"},
        {"equal sightings order by the number of open rows first",
         [] {
             TarvikState state;
             state.pendingThreads = {foundRow(1, "r1", 5), foundRow(2, "r2", 5), foundRow(3, "r3", 9)};
             state.tracks = {storedTrack(1, "A", {&state.pendingThreads[0]}),
                             storedTrack(2, "B", {&state.pendingThreads[1], &state.pendingThreads[2]})};
             return state;
         },
         "B[r2,r3] A[r1]"},
        {"areas seen at the same time whose names differ only in case keep the map's order",
         [] {
             TarvikState state;
             state.workstreamMap.areas = {{.id = "a1", .name = "work"}, {.id = "a2", .name = "Work"}};
             state.pendingThreads = {foundRow(1, "r1", 5), foundRow(2, "r2", 5)};
             state.pendingThreads[0].areaID = "a1";
             state.pendingThreads[1].areaID = "a2";
             return state;
         },
         "{work: Other in work[r1]} {Work: Other in Work[r2]}"},
        {"areas: the latest sighting first",
         [] {
             TarvikState state;
             state.workstreamMap = twoAreaMap();
             state.pendingThreads = {foundRow(1, "r1", 50), foundRow(2, "r2", 5)};
             state.pendingThreads[0].areaID = "a1";
             state.pendingThreads[1].areaID = "a2";
             return state;
         },
         "{Home: Other in Home[r2]} {Work: Other in Work[r1]}"},
        {"a row listed only by a completed track is loose; a row with an unknown area is loose",
         [] {
             TarvikState state;
             state.workstreamMap = twoAreaMap();
             state.pendingThreads = {foundRow(1, "r1", 5), foundRow(2, "r2", 1), foundRow(3, "r3", 2)};
             state.pendingThreads[1].areaID = "a9";
             state.pendingThreads[2].areaID = "a2";
             state.tracks = {storedTrack(1, "Old", {&state.pendingThreads[0]})};
             state.tracks[0].status = TrackStatus::completed;
             return state;
         },
         "{Home: Other in Home[r3]} Loose items[r2,r1]"},
        {"an open row without presentation that is not typed shows nowhere, yet counts as claimed",
         [] {
             TarvikState state;
             state.pendingThreads = {foundRow(1, "hidden"), typedRow(2, "typed", 3)};
             state.pendingThreads[0].workPresentation.reset();
             state.tracks = {storedTrack(1, "T", {&state.pendingThreads[0]})};
             return state;
         },
         "T[] Loose items[typed]"},
        {"two open tracks listing one row both show it",
         [] {
             TarvikState state;
             state.pendingThreads = {foundRow(1, "shared", 1), foundRow(2, "other", 2)};
             state.tracks = {storedTrack(1, "A", {&state.pendingThreads[0]}),
                             storedTrack(2, "B", {&state.pendingThreads[0], &state.pendingThreads[1]})};
             return state;
         },
         "B[shared,other] A[shared]"},
        {"open items: in motion, waiting, later, then latest first, then id",
         [] {
             TarvikState state;
             state.pendingThreads = {foundRow(1, "later", 1, WorkState::ready, WorkPlacement::later),
                                     foundRow(2, "waiting", 1, WorkState::waiting),
                                     foundRow(3, "old", 9), foundRow(5, "tieB", 3), foundRow(4, "tieA", 3)};
             std::vector<const PendingThread*> all;
             for (const PendingThread& row : state.pendingThreads) all.push_back(&row);
             state.tracks = {storedTrack(1, "T", all)};
             return state;
         },
         "T[tieA,tieB,old,waiting,later]"},
        {"settled rows latest first; a missing member is skipped",
         [] {
             TarvikState state;
             state.pendingThreads = {closedRow(1, "c1", ThreadStatus::resolved, 9),
                                     closedRow(2, "c2", ThreadStatus::expired, 1)};
             state.tracks = {storedTrack(1, "T", {&state.pendingThreads[0], &state.pendingThreads[1]})};
             state.tracks[0].memberThreadIDs.push_back(fixedID(1, 99));
             return state;
         },
         "T[|c2,c1]"},
        {"a duplicate row id: the first row in stored order counts",
         [] {
             TarvikState state;
             state.pendingThreads = {foundRow(1, "first"), foundRow(1, "second")};
             state.tracks = {storedTrack(1, "T", {&state.pendingThreads[0]})};
             return state;
         },
         "T[first]"},
    };
    for (const ShelfCase& test : cases) {
        const TarvikState state = test.state();
        EXPECT_EQ(described(TasksPresentation::shelf(state, Date{base}, "UTC")), test.shelf) << test.name;
    }
}

TEST(TaskShelfTest, ARowOnTheTodoListReadsAsCurrentWorkUnlessWaiting) {
    TarvikState state;
    state.pendingThreads = {foundRow(1, "later", 1, WorkState::ready, WorkPlacement::later),
                            foundRow(2, "waiting", 2, WorkState::waiting, WorkPlacement::later)};
    state.todoEntries = {{.threadID = fixedID(1, 1)}, {.threadID = fixedID(1, 2)}};
    const TaskShelf shelf = TasksPresentation::shelf(state, Date{base}, "UTC");
    ASSERT_TRUE(shelf.loose);
    EXPECT_EQ(described(*shelf.loose), "Loose items[later,waiting]");
    EXPECT_EQ(TasksPresentation::itemState(*shelf.loose->openItems[0]), TaskItemState::inMotion);
    EXPECT_EQ(TasksPresentation::itemState(*shelf.loose->openItems[1]), TaskItemState::waiting);
    // The state itself keeps the row's own placement.
    EXPECT_EQ(state.pendingThreads[0].workPresentation->placement, WorkPlacement::later);
    EXPECT_TRUE(shelf.items(TaskItemState::later).empty());
}

TEST(TaskShelfTest, TracksAreFoundByIdAndByRow) {
    TarvikState state;
    state.workstreamMap = twoAreaMap();
    state.pendingThreads = {foundRow(1, "shared", 1), foundRow(2, "filed", 2, WorkState::waiting),
                            closedRow(3, "done", ThreadStatus::resolved), foundRow(4, "loose", 3)};
    state.pendingThreads[1].areaID = "a1";
    state.tracks = {storedTrack(1, "A", {&state.pendingThreads[0], &state.pendingThreads[2]}),
                    storedTrack(2, "B", {&state.pendingThreads[0]})};
    const TaskShelf shelf = TasksPresentation::shelf(state, Date{base}, "UTC");

    std::vector<std::string> ids;
    for (const TaskTrack* track : shelf.allTracks()) ids.push_back(track->id());
    const std::string a = "track-" + fixedID(2, 1).text();
    const std::string b = "track-" + fixedID(2, 2).text();
    EXPECT_EQ(ids, (std::vector<std::string>{"area-a1", a, b, "loose"}));

    EXPECT_EQ(shelf.track(a)->title, "A");
    EXPECT_EQ(shelf.track("loose")->title, "Loose items");
    std::string lower = a;
    for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    EXPECT_EQ(shelf.track(lower), nullptr);
    EXPECT_EQ(shelf.track("area-a2"), nullptr);

    // A's sighting of the shared row is the later one in sidebar order.
    EXPECT_EQ(shelf.track(fixedID(1, 1))->title, "A");
    EXPECT_EQ(shelf.track(fixedID(1, 3))->title, "A");
    EXPECT_EQ(shelf.track(fixedID(1, 9)), nullptr);

    EXPECT_EQ(described(shelf.items(TaskItemState::waiting)), (std::vector<std::string>{"filed@Other in Work"}));
    EXPECT_TRUE(shelf.items(TaskItemState::logged).empty());
    EXPECT_EQ(shelf.track(a)->items(TaskItemState::logged)[0]->title, "done");
    EXPECT_EQ(shelf.areas[0].lastSeenAt(), Date{base - 120});

    const TaskShelf empty = TasksPresentation::shelf(TarvikState{}, Date{base}, "UTC");
    EXPECT_TRUE(empty.allTracks().empty());
    EXPECT_EQ(empty.track("loose"), nullptr);
    EXPECT_TRUE(empty.logbook.empty());
}

// A kept shelf must be the shelf the changed state builds: every change that moves, adds, drops
// or regroups a row, or renames a track or area, builds afresh; a change of a row's own text
// keeps it, and the kept shelf reads the new text. The To-do list counts only through the rows
// it places as current work.
TEST(KeptShelfTest, KeepsTheShelfOnlyWhenTheStateBuildsTheSame) {
    const auto state = [] {
        TarvikState s;
        s.workstreamMap = twoAreaMap();
        s.pendingThreads = {foundRow(1, "tracked", 1), foundRow(2, "filed", 2), typedRow(3, "typed", 3),
                            foundRow(4, "kept for later", 4, WorkState::ready, WorkPlacement::later),
                            foundRow(5, "waiting", 5, WorkState::waiting), closedRow(6, "done", ThreadStatus::resolved, 6),
                            foundRow(7, "also for later", 7, WorkState::ready, WorkPlacement::later)};
        s.pendingThreads[1].areaID = "a1";
        s.tracks = {storedTrack(1, "Launch", {&s.pendingThreads[0]})};
        s.tracks[0].workstreamID = "e2";
        // The listed row placed for later is held by the shelf as its own copy.
        s.todoEntries = {{.threadID = fixedID(1, 3)}, {.threadID = fixedID(1, 4)}};
        s.pendingThreads.reserve(10);
        return s;
    };
    struct Case {
        const char* name;
        std::function<void(TarvikState&)> change;
        bool kept;
    };
    // Copies that share the rows of the state changed, kept alive to the end of the test.
    std::vector<TarvikState> sharing;
    const Case cases[] = {
        {"nothing changed", [](TarvikState&) {}, true},
        {"a row renamed", [](TarvikState& s) { s.pendingThreads[0].title = "tracked, renamed"; }, true},
        {"a row renamed while a copy shares it, so kept elsewhere",
         [&sharing](TarvikState& s) {
             sharing.push_back(s);
             s.pendingThreads[0].title = "tracked, renamed";
             s.pendingThreads[5].title = "done, renamed";
         },
         true},
        {"a typed task renamed and described",
         [](TarvikState& s) {
             s.pendingThreads[2].title = "typed, renamed";
             s.pendingThreads[2].personEntry->description = "More about it";
         },
         true},
        {"a summary rewritten", [](TarvikState& s) { s.pendingThreads[4].workPresentation->summary = "Still waiting."; }, true},
        {"a listed row the shelf copies renamed", [](TarvikState& s) { s.pendingThreads[3].title = "later, renamed"; }, false},
        {"a row moved to the kept-for-later shelf",
         [](TarvikState& s) {
             s.pendingThreads[0].workPresentation->state = WorkState::ready;
             s.pendingThreads[0].workPresentation->placement = WorkPlacement::later;
         },
         false},
        {"a row now waits", [](TarvikState& s) { s.pendingThreads[1].workPresentation->state = WorkState::waiting; }, false},
        {"a row closed", [](TarvikState& s) { s.pendingThreads[4].status = ThreadStatus::resolved; }, false},
        {"a row seen again", [](TarvikState& s) { s.pendingThreads[4].lastObservedAt = Date{base + 60}; }, false},
        {"a row filed in another area", [](TarvikState& s) { s.pendingThreads[1].areaID = "a2"; }, false},
        {"a row of current work put on the To-do list", [](TarvikState& s) { s.todoEntries.insert(s.todoEntries.begin(), {.threadID = fixedID(1, 5)}); }, true},
        {"the To-do list reordered", [](TarvikState& s) { std::swap(s.todoEntries[0], s.todoEntries[1]); }, true},
        {"a row placed for later put on the To-do list", [](TarvikState& s) { s.todoEntries.push_back({.threadID = fixedID(1, 7)}); }, false},
        {"the listed row placed for later taken off", [](TarvikState& s) { s.todoEntries.pop_back(); }, false},
        {"a track renamed", [](TarvikState& s) { s.tracks[0].title = "Launch, renamed"; }, false},
        {"a workstream named by the person", [](TarvikState& s) { s.workstreamMap.workstreams[1].userName = "Recruiting"; }, false},
        {"a row added", [](TarvikState& s) { s.pendingThreads.push_back(foundRow(8, "new")); }, false},
        {"a row dropped", [](TarvikState& s) { s.pendingThreads.pop_back(); }, false},
    };
    for (const Case& test : cases) {
        TarvikState changed = state();
        KeptShelf kept;
        kept.of(changed, Date{base}, "UTC");
        EXPECT_FALSE(kept.kept()) << test.name;
        test.change(changed);
        const TaskShelf& shelf = kept.of(changed, Date{base}, "UTC");
        EXPECT_EQ(kept.kept(), test.kept) << test.name;
        const TaskShelf fresh = TasksPresentation::shelf(changed, Date{base}, "UTC");
        EXPECT_EQ(shelf, fresh) << test.name;
        EXPECT_EQ(described(shelf), described(fresh)) << test.name;
    }

    // The clock and the time zone are what the logbook's days and empty tracks come from.
    TarvikState same = state();
    KeptShelf kept;
    kept.of(same, Date{base}, "UTC");
    kept.of(same, Date{base + 60}, "UTC");
    EXPECT_FALSE(kept.kept());
    kept.of(same, Date{base + 60}, "Europe/Tallinn");
    EXPECT_FALSE(kept.kept());
    kept.of(same, Date{base + 60}, "Europe/Tallinn");
    EXPECT_TRUE(kept.kept());
    EXPECT_FALSE(kept.rowsMoved());
    // Another state with equal rows kept elsewhere builds the same shelf, borrowed from its own
    // rows: a change to the first state's rows no longer shows in it.
    TarvikState copy = same;
    copy.pendingThreads = copy.pendingThreads.vector();
    const TaskShelf& moved = kept.of(copy, Date{base + 60}, "Europe/Tallinn");
    EXPECT_TRUE(kept.kept());
    EXPECT_TRUE(kept.rowsMoved()) << "what borrowed from the shelf must borrow again";
    for (PendingThread& row : same.pendingThreads) row.title = "changed where it was";
    EXPECT_EQ(described(moved), described(TasksPresentation::shelf(copy, Date{base + 60}, "Europe/Tallinn")));

    // A shelf built again finds the rows it copies at their new places: after a row is put in
    // front of them, a change of the list alone still keeps the shelf, and a change of a copied
    // row still does not.
    TarvikState shifted = state();
    KeptShelf rebuilt;
    rebuilt.of(shifted, Date{base}, "UTC");
    shifted.pendingThreads.insert(shifted.pendingThreads.begin(), foundRow(8, "new"));
    rebuilt.of(shifted, Date{base}, "UTC");
    EXPECT_FALSE(rebuilt.kept());
    std::swap(shifted.todoEntries[0], shifted.todoEntries[1]);
    rebuilt.of(shifted, Date{base}, "UTC");
    EXPECT_TRUE(rebuilt.kept());
    shifted.pendingThreads[4].title = "later, renamed";
    const TaskShelf& renamed = rebuilt.of(shifted, Date{base}, "UTC");
    EXPECT_FALSE(rebuilt.kept());
    EXPECT_EQ(described(renamed), described(TasksPresentation::shelf(shifted, Date{base}, "UTC")));
}

TEST(TaskPairsTest, TodoPairsKeepListOrderAndSkipMissingAndClosedRows) {
    TarvikState state;
    state.pendingThreads = {foundRow(1, "open", 1), closedRow(2, "done", ThreadStatus::resolved),
                            foundRow(3, "hidden", 1), foundRow(4, "later", 1)};
    state.pendingThreads[2].workPresentation.reset();
    state.tracks = {storedTrack(1, "T", {&state.pendingThreads[0], &state.pendingThreads[2]})};
    state.todoEntries = {{.threadID = fixedID(1, 2)}, {.threadID = fixedID(1, 9)}, {.threadID = fixedID(1, 3)},
                         {.threadID = fixedID(1, 1)}, {.threadID = fixedID(1, 4)}};
    const TaskShelf shelf = TasksPresentation::shelf(state, Date{base}, "UTC");
    const std::vector<TaskPair> pairs = TasksPresentation::todoPairs(state, shelf);
    EXPECT_EQ(described(pairs), (std::vector<std::string>{"hidden@T", "open@T", "later@Loose items"}));
    // The row shown nowhere gets its stored track.
    EXPECT_EQ(pairs[0].track.id(), "track-" + fixedID(2, 1).text());
    // Each pair carries its track's heading only: a long list holds no copy of the tracks' items
    // per row.
    for (const TaskPair& pair : pairs) {
        EXPECT_TRUE(pair.track.openItems.empty() && pair.track.settledItems.empty()) << pair.thread->title;
    }
}

// Pairs made from an earlier list's are the new list's pairs, whatever changed between the two:
// rows closed, missing, shown nowhere (with their stored track), loose or listed twice.
TEST(TaskPairsTest, PairsFromAnEarlierListsAreTheNewListsPairs) {
    TarvikState state;
    state.pendingThreads = {foundRow(1, "open", 1), closedRow(2, "done", ThreadStatus::resolved), foundRow(3, "hidden", 1),
                            foundRow(4, "loose", 1), foundRow(5, "second", 2), foundRow(6, "other", 3),
                            foundRow(7, "loose too", 1)};
    state.pendingThreads[2].workPresentation.reset();
    state.tracks = {storedTrack(1, "T", {&state.pendingThreads[0], &state.pendingThreads[2], &state.pendingThreads[4]}),
                    storedTrack(2, "U", {&state.pendingThreads[5]}, TrackColor::green)};
    const auto list = [](std::vector<uint8_t> ns) {
        std::vector<TodoEntry> entries;
        for (uint8_t n : ns) entries.push_back({.threadID = fixedID(1, n)});
        return entries;
    };
    const std::vector<TodoEntry> earlier = list({2, 9, 1, 4});
    struct Case {
        const char* name;
        std::vector<uint8_t> list;
    };
    const std::vector<Case> cases = {
        {"a row added at the end", {2, 9, 1, 4, 5}},
        {"a row of another track added at the top", {6, 2, 9, 1, 4}},
        {"a row shown nowhere added in the middle", {2, 9, 3, 1, 4}},
        {"a loose row added in the middle", {2, 9, 7, 1, 4}},
        {"an open row taken off", {2, 9, 4}},
        {"a closed row taken off", {9, 1, 4}},
        {"two rows swapped", {2, 9, 4, 1}},
        {"a row listed twice", {2, 9, 1, 4, 1}},
        {"the list emptied", {}},
    };
    for (const Case& change : cases) {
        SCOPED_TRACE(change.name);
        state.todoEntries = earlier;
        const std::vector<TaskPair> earlierPairs = TasksPresentation::todoPairs(state, TasksPresentation::shelf(state, Date{base}, "UTC"));
        state.todoEntries = list(change.list);
        const TaskShelf shelf = TasksPresentation::shelf(state, Date{base}, "UTC");
        const std::optional<std::vector<TaskPair>> pairs = TasksPresentation::todoPairsAfter(state, shelf, earlier, earlierPairs);
        ASSERT_TRUE(pairs);
        const std::vector<TaskPair> whole = TasksPresentation::todoPairs(state, shelf);
        EXPECT_EQ(described(*pairs), described(whole));
        EXPECT_TRUE(*pairs == whole);
    }
    // A list changed all through is left to be built whole.
    state.todoEntries.clear();
    for (uint8_t n = 10; n < 40; ++n) state.todoEntries.push_back({.threadID = fixedID(1, n)});
    EXPECT_FALSE(TasksPresentation::todoPairsAfter(state, TasksPresentation::shelf(state, Date{base}, "UTC"), earlier, {}));
}

TEST(TaskPairsTest, RowTrackOfClosedRows) {
    TarvikState state;
    state.workstreamMap.workstreams = {{.id = "e1", .title = "Moving", .userName = "New flat", .areaID = "a1"}};
    state.pendingThreads = {closedRow(1, "packed", ThreadStatus::resolved), closedRow(2, "alone", ThreadStatus::expired)};
    state.tracks = {storedTrack(1, "Move", {&state.pendingThreads[0]}, TrackColor::mint)};
    state.tracks[0].status = TrackStatus::completed;
    state.tracks[0].workstreamID = "e1";
    const TaskShelf shelf = TasksPresentation::shelf(state, Date{base}, "UTC");

    const TaskTrack ofCompleted = TasksPresentation::rowTrack(state.pendingThreads[0], state, shelf);
    EXPECT_TRUE(ofCompleted.kind.isTrack());
    EXPECT_EQ(described(ofCompleted), "New flat[|packed]");
    EXPECT_EQ(ofCompleted.tint, TaskTrackTint::track(TrackColor::mint));
    EXPECT_EQ(ofCompleted.workstreamID, std::nullopt);

    const TaskTrack loose = TasksPresentation::rowTrack(state.pendingThreads[1], state, shelf);
    EXPECT_EQ(loose.id(), "loose");
    EXPECT_EQ(described(loose), "Loose items[alone]");
    EXPECT_EQ(loose.situation, "");
    EXPECT_EQ(loose.startedAt, state.pendingThreads[1].detectedAt);
    EXPECT_TRUE(loose.tint.isNeutral());
}

TEST(TaskPairsTest, RecentsAreTheLastThreeDaysOffTheTodoList) {
    TarvikState state;
    for (uint8_t i = 0; i < 12; ++i) state.pendingThreads.push_back(foundRow(i + 1, "r" + std::to_string(i + 1), i));
    state.pendingThreads.push_back(foundRow(20, "edge", 4320));
    state.pendingThreads.push_back(foundRow(21, "past", 4320 + 1.0 / 60));
    state.pendingThreads.push_back(closedRow(22, "closed", ThreadStatus::resolved));
    state.todoEntries = {{.threadID = fixedID(1, 1)}};
    const TaskShelf shelf = TasksPresentation::shelf(state, Date{base}, "UTC");
    EXPECT_EQ(described(TasksPresentation::homeRecentPairs(state, shelf, Date{base})),
              (std::vector<std::string>{"r2@Loose items", "r3@Loose items", "r4@Loose items", "r5@Loose items",
                                        "r6@Loose items", "r7@Loose items", "r8@Loose items", "r9@Loose items",
                                        "r10@Loose items", "r11@Loose items"}));

    TarvikState few;
    few.pendingThreads = {foundRow(1, "edge", 4320), foundRow(2, "past", 4320 + 1.0 / 60), foundRow(3, "shared", 1),
                          foundRow(5, "tieB", 2), foundRow(4, "tieA", 2)};
    few.tracks = {storedTrack(1, "A", {&few.pendingThreads[2]}), storedTrack(2, "B", {&few.pendingThreads[2]})};
    const TaskShelf fewShelf = TasksPresentation::shelf(few, Date{base}, "UTC");
    EXPECT_EQ(described(TasksPresentation::homeRecentPairs(few, fewShelf, Date{base})),
              (std::vector<std::string>{"shared@A", "shared@B", "tieA@Loose items", "tieB@Loose items",
                                        "edge@Loose items"}));
}

}  // namespace
}  // namespace tarvik
