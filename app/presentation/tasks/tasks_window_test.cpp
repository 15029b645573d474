#include "presentation/tasks/tasks_window.hpp"

#include <gtest/gtest.h>

#include "presentation/tasks/task_list_fixture.hpp"

namespace tarvik {
namespace {

using namespace testing;

using TasksWindow::Rect;

TEST(TasksWindowTest, StoredColumnWidthIsClampedOrDefaulted) {
    const struct {
        std::optional<double> stored;
        double width;
    } cases[] = {{250, 300}, {300, 300}, {301.5, 301.5}, {480, 480}, {600, 480}, {0, 340}, {-20, 340}, {std::nullopt, 340}};
    for (const auto& c : cases) EXPECT_EQ(TasksWindow::columnWidth(c.stored), c.width) << c.stored.value_or(-1);
}

TEST(TasksWindowTest, OpeningTheColumnWidensTheWindowWithinTheScreen) {
    const Rect screen{0, 0, 1920, 1080};
    // Room to the right: only wider.
    EXPECT_EQ(TasksWindow::openedFrame({100, 50, 996, 660}, screen, 340), (Rect{100, 50, 1336, 660}));
    // Near the right edge: moved left to meet it.
    EXPECT_EQ(TasksWindow::openedFrame({1000, 50, 800, 660}, screen, 340), (Rect{780, 50, 1140, 660}));
    // Already as wide as the screen: stays that wide, the list gives up the room.
    EXPECT_EQ(TasksWindow::openedFrame({0, 0, 1920, 1000}, screen, 340), (Rect{0, 0, 1920, 1000}));
    // No screen: bounded by the window's own frame.
    EXPECT_EQ(TasksWindow::openedFrame({10, 10, 900, 600}, std::nullopt, 340), (Rect{10, 10, 900, 600}));
}

TEST(TasksWindowTest, ClosingTheColumnNarrowsTheWindowToNoLessThanTheList) {
    EXPECT_EQ(TasksWindow::closedFrame({100, 50, 1336, 660}, 340), (Rect{100, 50, 996, 660}));
    EXPECT_EQ(TasksWindow::closedFrame({100, 50, 1000, 660}, 340), (Rect{100, 50, 760, 660}));
    EXPECT_EQ(TasksWindow::minimumSize(true), (TasksWindow::Size{1060, 520}));
    EXPECT_EQ(TasksWindow::minimumSize(false), (TasksWindow::Size{760, 520}));
}

TEST(TasksWindowTest, TitleAndToolbarFollowThePageAndTheColumn) {
    EXPECT_EQ(TasksWindow::title(""), "Home");
    EXPECT_EQ(TasksWindow::title("3 waiting on someone else"), "Tasks");
    using Items = std::vector<std::string>;
    EXPECT_EQ(TasksWindow::toolbarItems(true, false),
              (Items{"sidebar", "space", "TarvikTasksUpdatesCadence", "TarvikTasksSettings", "TarvikTasksChat"}));
    EXPECT_EQ(TasksWindow::toolbarItems(false, true),
              (Items{"sidebar", "space", "space", "TarvikTasksChatPetMark", "TarvikTasksSearchConversation", "TarvikTasksSettings",
                     "TarvikTasksChat"}));
    EXPECT_EQ(TasksWindow::chatToggleTooltip(true), "Hide chat");
    EXPECT_EQ(TasksWindow::chatToggleTooltip(false), "Talk to Tarvik");
}

TEST(TasksWindowTest, ARowToExpandOpensItsTrackOverThePageAsked) {
    TarvikState state;
    state.pendingThreads = {foundRow(1, "listed"), foundRow(2, "loose one")};
    state.tracks = {storedTrack(1, "Launch", {&state.pendingThreads[0]})};
    const Date now{base};
    const std::string track = "track-" + fixedID(2, 1).text();
    const struct {
        std::optional<TasksSelection> selection;
        std::optional<Uuid> row;
        std::optional<TasksSelection> page;
    } cases[] = {
        {std::nullopt, std::nullopt, std::nullopt},
        {TasksSelection::waiting(), std::nullopt, TasksSelection::waiting()},
        {TasksSelection::waiting(), fixedID(1, 1), TasksSelection::track(track)},
        {std::nullopt, fixedID(1, 1), TasksSelection::track(track)},
        // The loose track holds row 2.
        {TasksSelection::logbook(), fixedID(1, 2), TasksSelection::track("loose")},
        {TasksSelection::logbook(), fixedID(1, 9), TasksSelection::logbook()},
        {std::nullopt, fixedID(1, 9), TasksSelection::home()},
    };
    for (const auto& c : cases) EXPECT_EQ(TasksWindow::requestedPage(state, now, c.selection, c.row), c.page);
}

TEST(TasksWindowTest, PauseLineOnlyWhileThePauseEndsLater) {
    TarvikPreferences preferences;
    const Date now{base};
    EXPECT_EQ(TasksWindow::pauseLine(preferences, now, "UTC"), std::nullopt);
    preferences.observationPausedUntil = now;
    EXPECT_EQ(TasksWindow::pauseLine(preferences, now, "UTC"), std::nullopt);
    preferences.observationPausedUntil = now.addingSeconds(-60);
    EXPECT_EQ(TasksWindow::pauseLine(preferences, now, "UTC"), std::nullopt);
    // base is 2026-09-21 14:13:20 UTC.
    preferences.observationPausedUntil = now.addingSeconds(600);
    EXPECT_EQ(TasksWindow::pauseLine(preferences, now, "UTC"), "Screen Reading paused until 2:23 PM.");
    preferences.observationPausedUntil = now.addingSeconds(12 * 3600);
    EXPECT_EQ(TasksWindow::pauseLine(preferences, now, "UTC"), "Screen Reading paused until tomorrow at 2:13 AM.");
}

}  // namespace
}  // namespace tarvik
