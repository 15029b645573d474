#include "presentation/tasks/task_pages.hpp"

#include <gtest/gtest.h>

#include "foundation/calendar.hpp"
#include "presentation/tasks/task_list_fixture.hpp"

namespace tarvik {
namespace {

using namespace testing;

std::vector<std::string> entryTitles(const TaskPageSection& section) {
    std::vector<std::string> out;
    for (const RowEntry& entry : section.entries) {
        out.push_back(entry.item() ? entry.item()->thread->title : "closed " + entry.closed()->title);
    }
    for (const SettledRowEntry& entry : section.settled) out.push_back("settled " + entry.thread->title);
    return out;
}

TEST(TaskPagesTest, ProgressSentence) {
    TarvikState state;
    state.pendingThreads = {foundRow(1, "o1"), foundRow(2, "o2"), closedRow(3, "c1", ThreadStatus::resolved),
                            closedRow(4, "c2", ThreadStatus::expired)};
    const auto rows = [&state](std::initializer_list<int> numbers) {
        std::vector<RowRef> out;
        for (int n : numbers) out.push_back(RowRef::borrowing(state.pendingThreads[n - 1]));
        return out;
    };
    const TaskTrack::Kind workstream{TaskTrack::Kind::Track{}};
    const TaskTrack::Kind area{TaskTrack::Kind::AreaOther{"a1"}};
    const std::pair<TaskTrack, std::string> cases[] = {
        {{.kind = workstream}, "Nothing tracked yet."},
        {{.kind = workstream, .openItems = rows({1, 2}), .settledItems = rows({3})}, "1 of 3 closed."},
        {{.kind = workstream, .settledItems = rows({3, 4})}, "2 of 2 closed."},
        {{.kind = area, .openItems = rows({1, 2}), .settledItems = rows({3, 4})}, "2 open, not grouped into a track."},
        {{.kind = TaskTrack::Kind{TaskTrack::Kind::Loose{}}}, "0 open, not grouped into a track."},
    };
    for (const auto& [track, sentence] : cases) EXPECT_EQ(TaskPages::progressSentence(track), sentence);
}

TEST(TaskPagesTest, TrackPages) {
    TarvikState state;
    state.pendingThreads = {foundRow(1, "moving"), foundRow(2, "waiting", 1, WorkState::waiting)};
    for (uint8_t n = 0; n < 13; ++n) {
        state.pendingThreads.push_back(closedRow(10 + n, "done" + std::to_string(n), ThreadStatus::resolved, n));
    }
    std::vector<const PendingThread*> settled;
    for (size_t i = 2; i < state.pendingThreads.size(); ++i) settled.push_back(&state.pendingThreads[i]);
    state.tracks = {storedTrack(1, "Empty", {}), storedTrack(2, "Closed", settled),
                    storedTrack(3, "Busy", {&state.pendingThreads[0], &state.pendingThreads[1]})};
    const TaskShelf shelf = TasksPresentation::shelf(state, Date{base}, "UTC");

    const TaskPage empty = TaskPages::trackPage(*shelf.track("track-" + fixedID(2, 1).text()), {});
    EXPECT_EQ(empty.header->progress, "Nothing tracked yet.");
    EXPECT_TRUE(empty.sections.empty());
    EXPECT_EQ(empty.trailingLine, "Nothing tracked here yet.");

    const TaskPage closed = TaskPages::trackPage(*shelf.track("track-" + fixedID(2, 2).text()), {});
    EXPECT_EQ(closed.header->progress, "13 of 13 closed.");
    EXPECT_EQ(closed.trailingLine, "Everything here is closed. Tarvik will add items as it sees them.");
    ASSERT_EQ(closed.sections.size(), 1u);
    EXPECT_EQ(closed.sections[0].title, "Logged");
    EXPECT_EQ(closed.sections[0].name, std::nullopt);
    ASSERT_EQ(closed.sections[0].settled.size(), 12u);
    EXPECT_EQ(closed.sections[0].settled[0].thread->title, "done0");
    EXPECT_EQ(closed.sections[0].settled[0].track, std::nullopt);
    EXPECT_EQ(closed.sections[0].settled[0].statusText(), "Done");

    const TaskTrack& busy = *shelf.track("track-" + fixedID(2, 3).text());
    const TaskPage page = TaskPages::trackPage(busy, {});
    ASSERT_EQ(page.sections.size(), 2u);
    EXPECT_EQ(page.sections[0].title, "In motion");
    EXPECT_EQ(page.sections[0].name, "inMotion");
    EXPECT_EQ(page.sections[1].title, "Waiting");
    EXPECT_EQ(entryTitles(page.sections[1]), (std::vector<std::string>{"waiting"}));
    EXPECT_EQ(page.trailingLine, std::nullopt);
    EXPECT_EQ(page.header->title, "Busy");
    EXPECT_EQ(page.header->tint, TaskTrackTint::track(TrackColor::blue));

    // Its only waiting row closed in place: the section stays with the closed row alone.
    TaskTrack afterClose = busy;
    afterClose.openItems.clear();
    const ClosedRow closedWaiting{.id = fixedID(1, 2), .title = "waiting", .section = "waiting", .index = 0};
    const TaskPage kept = TaskPages::trackPage(afterClose, {closedWaiting});
    ASSERT_EQ(kept.sections.size(), 1u);
    EXPECT_EQ(kept.sections[0].title, "Waiting");
    EXPECT_EQ(entryTitles(kept.sections[0]), (std::vector<std::string>{"closed waiting"}));
    EXPECT_EQ(kept.trailingLine, "Nothing tracked here yet.");
}

TEST(TaskPagesTest, CrossTrackPagesAndRecents) {
    TarvikState state;
    state.pendingThreads = {foundRow(1, "w", 1, WorkState::waiting), foundRow(2, "old", 60 * 24 * 4)};
    const TaskShelf shelf = TasksPresentation::shelf(state, Date{base}, "UTC");
    const TaskPage waiting = TaskPages::crossTrackPage(shelf, TaskItemState::waiting, {});
    EXPECT_EQ(waiting.sections[0].title, "Waiting");
    EXPECT_EQ(entryTitles(waiting.sections[0]), (std::vector<std::string>{"w"}));
    EXPECT_EQ(waiting.sections[0].emptyLine, std::nullopt);
    const TaskPage later = TaskPages::crossTrackPage(shelf, TaskItemState::later, {});
    EXPECT_EQ(later.sections[0].title, "Kept for later");
    EXPECT_EQ(later.sections[0].emptyLine, "Nothing is kept for later.");
    const TaskShelf none = TasksPresentation::shelf(TarvikState{}, Date{base}, "UTC");
    EXPECT_EQ(TaskPages::crossTrackPage(none, TaskItemState::waiting, {}).sections[0].emptyLine,
              "Nothing is waiting on anyone else.");

    const TaskPage recents = TaskPages::recentsPage(state, shelf, Date{base}, {}, "Nothing from the last three days.");
    EXPECT_EQ(recents.sections[0].title, "Recents");
    EXPECT_EQ(entryTitles(recents.sections[0]), (std::vector<std::string>{"w"}));
    EXPECT_EQ(recents.sections[0].emptyLine, std::nullopt);
    const TaskPage quiet = TaskPages::recentsPage(state, shelf, Date{base + 86400 * 5}, {}, std::nullopt);
    EXPECT_TRUE(quiet.sections[0].entries.empty());
    EXPECT_EQ(quiet.sections[0].emptyLine, std::nullopt);
}

TEST(TaskPagesTest, LogbookPage) {
    const TaskShelf empty = TasksPresentation::shelf(TarvikState{}, Date{base}, "UTC");
    const TaskPage nothing = TaskPages::logbookPage(empty, "UTC", "en_US");
    ASSERT_EQ(nothing.sections.size(), 1u);
    EXPECT_EQ(nothing.sections[0].title, "Logbook");
    EXPECT_EQ(nothing.sections[0].emptyLine, "Closed work will collect here.");

    TarvikState state;
    const Date lastDay = calendar::date({.year = 2026, .month = 12, .day = 13, .hour = 12}, "UTC");
    for (uint8_t d = 0; d < 20; ++d) {
        PendingThread row = closedRow(d + 1, "day" + std::to_string(d), ThreadStatus::resolved);
        row.lastObservedAt = lastDay.addingSeconds(-86400.0 * d);
        state.pendingThreads.push_back(row);
    }
    state.tracks = {storedTrack(1, "Finished", {&state.pendingThreads[0]}), storedTrack(2, "Open", {})};
    state.tracks[0].status = TrackStatus::completed;
    state.tracks[0].completedAt = lastDay;
    state.tracks[1].memberThreadIDs = {state.pendingThreads[1].id};
    const TaskShelf shelf = TasksPresentation::shelf(state, Date{base}, "UTC");
    const TaskPage page = TaskPages::logbookPage(shelf, "UTC", "en_US");
    ASSERT_EQ(page.sections.size(), 14u);
    EXPECT_EQ(page.sections[0].title, "Dec 13, 2026");
    EXPECT_EQ(page.sections[0].completedTracks, (std::vector<std::string>{"Finished"}));
    // Each logbook row carries the shelf track that holds it, when one does.
    EXPECT_EQ(page.sections[0].settled[0].track, std::nullopt);
    ASSERT_TRUE(page.sections[1].settled[0].track);
    EXPECT_EQ(page.sections[1].settled[0].trackLine(), "Open");
    EXPECT_EQ(page.sections[13].title, "Nov 30, 2026");
}

TEST(TaskPagesTest, PositionOfARowOnTheShownPage) {
    TarvikState state;
    state.pendingThreads = {foundRow(1, "listed", 1), foundRow(2, "recent", 2), foundRow(3, "waiting", 3, WorkState::waiting),
                            foundRow(4, "second", 4, WorkState::waiting)};
    state.tracks = {storedTrack(1, "T", {&state.pendingThreads[2], &state.pendingThreads[3]})};
    state.todoEntries = {{.threadID = fixedID(1, 1)}};
    const TaskShelf shelf = TasksPresentation::shelf(state, Date{base}, "UTC");
    const std::string track = "track-" + fixedID(2, 1).text();
    const ClosedRow earlier{.id = fixedID(1, 9), .section = "waiting", .index = 0};
    struct Case {
        TasksSelection selection;
        uint8_t row;
        std::vector<ClosedRow> closed;
        std::optional<TaskPages::Position> position;
    };
    const Case cases[] = {
        {TasksSelection::home(), 1, {}, TaskPages::Position{"todo", 0}},
        {TasksSelection::home(), 4, {}, TaskPages::Position{"recents", 2}},
        {TasksSelection::waiting(), 4, {}, TaskPages::Position{"waiting", 1}},
        {TasksSelection::waiting(), 4, {earlier}, TaskPages::Position{"waiting", 2}},
        {TasksSelection::track(track), 3, {}, TaskPages::Position{"waiting", 0}},
        {TasksSelection::track("track-gone"), 3, {}, std::nullopt},
        {TasksSelection::later(), 3, {}, std::nullopt},
        {TasksSelection::logbook(), 1, {}, std::nullopt},
    };
    for (const Case& test : cases) {
        EXPECT_EQ(TaskPages::position(fixedID(1, test.row), test.selection, state, shelf, Date{base}, test.closed),
                  test.position)
            << test.selection.encode().dump() << " row " << int(test.row);
    }
}

TEST(TaskPagesTest, RecentlyClosedLeavesOutRowsClosedInPlaceAndMissingRows) {
    TarvikState state;
    state.pendingThreads = {closedRow(1, "one", ThreadStatus::resolved), closedRow(2, "two", ThreadStatus::expired)};
    state.closedTodoEntries = {{.threadID = fixedID(1, 2), .closedAt = Date{base}},
                               {.threadID = fixedID(1, 9), .closedAt = Date{base}},
                               {.threadID = fixedID(1, 1), .closedAt = Date{base - 60}}};
    const TaskShelf shelf = TasksPresentation::shelf(state, Date{base}, "UTC");
    std::vector<std::string> titles;
    for (const RecentlyClosedEntry& entry : TaskPages::recentlyClosed(state, shelf, {})) {
        titles.push_back(entry.thread->title + "@" + entry.track.title);
    }
    EXPECT_EQ(titles, (std::vector<std::string>{"two@Loose items", "one@Loose items"}));
    const ClosedRow inPlace{.id = fixedID(1, 2), .section = "todo"};
    EXPECT_EQ(TaskPages::recentlyClosed(state, shelf, {inPlace}).size(), 1u);
}

TEST(TaskPagesTest, RecentlyClosedTexts) {
    TarvikState state;
    state.pendingThreads = {closedRow(1, "Ship it", ThreadStatus::resolved), closedRow(2, "Drop it", ThreadStatus::expired)};
    state.pendingThreads[1].workPresentation.reset();
    state.pendingThreads[0].workPresentation->background = "Why it mattered.";
    state.tracks = {storedTrack(1, "Launch week", {&state.pendingThreads[0]}, TrackColor::teal)};
    const Date closedAt = calendar::date({.year = 2026, .month = 3, .day = 2, .hour = 16, .minute = 5}, "UTC");
    state.closedTodoEntries = {{.threadID = fixedID(1, 1), .closedAt = closedAt},
                               {.threadID = fixedID(1, 2), .closedAt = closedAt}};
    const TaskShelf shelf = TasksPresentation::shelf(state, Date{base}, "UTC");
    const std::vector<RecentlyClosedEntry> entries = TaskPages::recentlyClosed(state, shelf, {});
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0].accessibilityLabel(), "Ship it, Done");
    EXPECT_EQ(entries[0].putBackLabel(), "Put back Ship it");
    EXPECT_EQ(entries[0].trackLine(), "LAUNCH WEEK");
    EXPECT_EQ(entries[0].detailLines(), (std::vector<std::string>{"Summary of Ship it.", "Why it mattered."}));
    EXPECT_EQ(entries[0].closedTime("UTC", "en_US"), "4:05\u202FPM");
    EXPECT_EQ(entries[0].closedTimeHelp("UTC", "en_US"), "Mar 2, 2026, 4:05\u202FPM");
    EXPECT_EQ(entries[1].accessibilityLabel(), "Drop it, Stopped");
    EXPECT_EQ(entries[1].trackLine(), std::nullopt);
    EXPECT_EQ(entries[1].detailLines(), (std::vector<std::string>{"Context of Drop it."}));
}

TEST(TaskPagesTest, PageOfTheSelection) {
    TarvikState state;
    state.pendingThreads = {foundRow(1, "r")};
    state.preferences.onboardingCompletedVersion = 4;
    const TaskShelf shelf = TasksPresentation::shelf(state, Date{base}, "UTC");
    const std::pair<TasksSelection, TasksPageKind> cases[] = {
        {TasksSelection::home(), TasksPageKind::home},
        {TasksSelection::track("loose"), TasksPageKind::track},
        {TasksSelection::track("track-gone"), TasksPageKind::trackClosed},
        {TasksSelection::waiting(), TasksPageKind::waiting},
        {TasksSelection::later(), TasksPageKind::later},
        {TasksSelection::logbook(), TasksPageKind::logbook},
    };
    for (const auto& [selection, kind] : cases) EXPECT_EQ(TaskPages::pageKind(selection, shelf, state), kind);
    TarvikState fresh;
    fresh.preferences.firstRunGuideStartedAt = Date{base};
    EXPECT_EQ(TaskPages::pageKind(TasksSelection::home(), shelf, fresh), TasksPageKind::firstRunHome);
}

}  // namespace
}  // namespace tarvik
