#include "presentation/tasks/task_sidebar.hpp"

#include <gtest/gtest.h>

#include "presentation/tasks/task_list_fixture.hpp"

namespace tarvik {
namespace {

using namespace testing;

// Area a1 "Work" with workstreams e1 (named "Shipping" by the person) and e2, holding tracks 1
// and 2 and an area row; a top-level track 3 without a workstream; a waiting row; a loose row.
TarvikState areaState() {
    TarvikState state;
    state.workstreamMap.areas = {{.id = "a1", .name = "Work"}};
    state.workstreamMap.workstreams = {
        {.id = "e1", .title = "Release work", .shortName = "Release", .userName = "Shipping", .areaID = "a1"},
        {.id = "e2", .title = "Hiring work", .shortName = "Hiring", .areaID = "a1"},
    };
    state.pendingThreads = {foundRow(1, "r1", 5), foundRow(2, "r2", 1), foundRow(3, "r3", 9), foundRow(4, "r4", 2),
                            foundRow(5, "waits", 3, WorkState::waiting), foundRow(6, "loose", 4)};
    state.pendingThreads[2].areaID = "a1";
    state.tracks = {storedTrack(1, "T1", {&state.pendingThreads[0]}), storedTrack(2, "T2", {&state.pendingThreads[1]}),
                    storedTrack(3, "Solo", {&state.pendingThreads[3], &state.pendingThreads[4]})};
    state.tracks[0].workstreamID = "e1";
    state.tracks[1].workstreamID = "e2";
    state.todoEntries = {{.threadID = fixedID(1, 1), .addedAt = Date{base}}};
    return state;
}

std::vector<std::string> described(const std::vector<SidebarEntry>& entries) {
    std::vector<std::string> out;
    for (const SidebarEntry& entry : entries) {
        std::string line = entry.title;
        if (entry.count) line += " " + std::to_string(*entry.count);
        if (entry.kind == SidebarEntry::Kind::areaHeader) line = (entry.isOpen ? "v " : "> ") + line;
        if (entry.kind == SidebarEntry::Kind::sectionHeader) line = "# " + line;
        if (entry.rename) line += " [" + entry.fieldLabel + (entry.hasOwnName ? ", own" : "") + "]";
        if (entry.dimmed) line += " dim";
        out.push_back(line);
    }
    return out;
}

TEST(TaskSidebarTest, ListsHomeAreasTracksAndShelvesWithCounts) {
    const TarvikState state = areaState();
    const TaskShelf shelf = TasksPresentation::shelf(state, Date{base}, "UTC");
    using Lines = std::vector<std::string>;
    EXPECT_EQ(described(TaskSidebar::entries(shelf, state, state.workstreamMap, false, {})),
              (Lines{"Home 1", "v Work [Area name]", "Hiring 1 [Track name]", "Shipping 1 [Track name, own]", "Other 1",
                     "# ", "Solo 2", "Loose items 1", "# Elsewhere", "Waiting 1", "Kept for later 0", "Logbook 0"}));
    // The tracks in no area come after an untitled header that sets them apart from the last
    // area. Collapsed: the area counts its tracks, its other track included, and lists none.
    EXPECT_EQ(described(TaskSidebar::entries(shelf, state, state.workstreamMap, false, {"a1"})),
              (Lines{"Home 1", "> Work 3 [Area name]", "# ", "Solo 2", "Loose items 1", "# Elsewhere", "Waiting 1",
                     "Kept for later 0", "Logbook 0"}));
    // The examples: dimmed tracks whose names cannot be edited.
    EXPECT_EQ(described(TaskSidebar::entries(shelf, state, state.workstreamMap, true, {"a1"}))[3], "Solo 2 dim");

    // Without areas the ungrouped tracks are headed "Tracks"; every count shows, 0 included.
    TarvikState plain;
    plain.pendingThreads = {closedRow(1, "done", ThreadStatus::resolved), closedRow(2, "stopped", ThreadStatus::expired),
                            foundRow(3, "someday", 2, WorkState::active, WorkPlacement::later)};
    plain.tracks = {storedTrack(1, "Old", {&plain.pendingThreads[0], &plain.pendingThreads[1], &plain.pendingThreads[2]})};
    // Home counts only the open rows on the To-do list: not a closed one, nor one gone.
    plain.todoEntries = {{.threadID = fixedID(1, 1), .addedAt = Date{base}}, {.threadID = fixedID(1, 9), .addedAt = Date{base}}};
    const TaskShelf plainShelf = TasksPresentation::shelf(plain, Date{base}, "UTC");
    const std::vector<SidebarEntry> entries = TaskSidebar::entries(plainShelf, plain, plain.workstreamMap, false, {});
    EXPECT_EQ(described(entries), (Lines{"Home 0", "# Tracks", "Old 1", "# Elsewhere", "Waiting 0", "Kept for later 1",
                                         "Logbook " + std::to_string(entries.back().count.value_or(-1))}));
    // The logbook counts the closed rows (and completed tracks) of every day.
    EXPECT_GE(entries.back().count.value_or(0), 2);
}

TEST(TaskSidebarTest, PagesAsTheViewsPassThem) {
    for (const TasksSelection& page : {TasksSelection::home(), TasksSelection::waiting(), TasksSelection::later(),
                                       TasksSelection::logbook(), TasksSelection::track("area-a:1")}) {
        EXPECT_EQ(TaskSidebar::selectionFromKey(TaskSidebar::selectionKey(page)), page);
    }
    EXPECT_EQ(TaskSidebar::selectionKey(TasksSelection::track("loose")), "track:loose");
    EXPECT_EQ(TaskSidebar::selectionFromKey("Home"), std::nullopt);
}

TEST(TaskSidebarTest, CollapsedAreasAreStoredInTextOrder) {
    EXPECT_EQ(TaskSidebar::closedAreaLines({"a2", "a10", "a1"}), "a1\na10\na2");
    EXPECT_EQ(TaskSidebar::closedAreaIDs("\na1\n\na1\nb\n"), (std::set<std::string>{"a1", "b"}));
    EXPECT_TRUE(TaskSidebar::closedAreaIDs("").empty());
}

TEST(TaskSidebarTest, RenameTargetsAndTheTrackAKeyRenames) {
    const TarvikState state = areaState();
    const TaskShelf shelf = TasksPresentation::shelf(state, Date{base}, "UTC");
    EXPECT_EQ(TaskSidebar::shownRenameTargets(shelf, {}),
              (std::set<SidebarRename>{SidebarRename::area("a1"), SidebarRename::track("e1"), SidebarRename::track("e2")}));
    // Tracks in a collapsed area leave; the area itself stays.
    EXPECT_EQ(TaskSidebar::shownRenameTargets(shelf, {"a1"}), (std::set<SidebarRename>{SidebarRename::area("a1")}));

    const std::string shipping = "track-" + fixedID(2, 1).text();
    const std::string solo = "track-" + fixedID(2, 3).text();
    EXPECT_EQ(TaskSidebar::renamableTrack(TasksSelection::track(shipping), shelf, false)->workstreamID, "e1");
    EXPECT_EQ(TaskSidebar::renamableTrack(TasksSelection::track(shipping), shelf, true), nullptr);
    EXPECT_EQ(TaskSidebar::renamableTrack(TasksSelection::track(solo), shelf, false), nullptr);
    EXPECT_EQ(TaskSidebar::renamableTrack(TasksSelection::home(), shelf, false), nullptr);
    EXPECT_EQ(TaskSidebar::renamableTrack(TasksSelection::track("track-gone"), shelf, false), nullptr);

    EXPECT_EQ(SidebarRename::fromKey(SidebarRename::track("e1").key()), SidebarRename::track("e1"));
    EXPECT_EQ(SidebarRename::fromKey("area:a:b"), SidebarRename::area("a:b"));
    EXPECT_EQ(SidebarRename::fromKey("home"), std::nullopt);
}

TEST(TaskSidebarTest, EndingANameEdit) {
    struct Case {
        const char* name;
        std::string text;
        bool keepingOpen;
        bool hasClear;
        bool accepts;
        TaskSidebar::NameEditEnd end;
        std::vector<std::string> calls;
    };
    const Case cases[] = {
        {"the same name with spaces around closes without a call", "  Work \n", true, true, true, {}, {}},
        {"a new name is passed as typed", " Office ", true, false, true, {}, {"rename  Office "}},
        {"a refused name after Return beeps and stays open", "Bad", true, false, false, {false, true}, {"rename Bad"}},
        {"a refused name on any other way out beeps and closes", "Bad", false, false, false, {true, true}, {"rename Bad"}},
        {"an emptied track name clears the person's name", "  ", true, true, true, {}, {"clear"}},
        {"a refused clear beeps and closes", "", true, true, false, {true, true}, {"clear"}},
        {"an emptied area name closes quietly and keeps the name", "", true, false, true, {}, {}},
    };
    for (const Case& c : cases) {
        std::vector<std::string> calls;
        const auto rename = [&](const std::string& text) {
            calls.push_back("rename " + text);
            return c.accepts;
        };
        std::function<bool()> clear;
        if (c.hasClear) clear = [&] {
            calls.push_back("clear");
            return c.accepts;
        };
        EXPECT_EQ(TaskSidebar::endNameEdit("Work", c.text, c.keepingOpen, rename, clear), c.end) << c.name;
        EXPECT_EQ(calls, c.calls) << c.name;
    }
}

}  // namespace
}  // namespace tarvik
