// The record of windows to reopen: its JSON form, its single use, and the reopening order.

#include <gtest/gtest.h>

#include "presentation/shell/relaunch_windows.hpp"
#include "support/fake_settings.hpp"

namespace tarvik {
namespace {

using testing::FakeSettings;
const std::string key(RelaunchWindows::key);

TEST(RelaunchWindowsTest, TheRecordIsWrittenInItsOneMemberFormAndTakenOnce) {
    FakeSettings settings;
    const std::vector<RelaunchWindow> windows = {RelaunchWindow::tasks(TasksSelection::waiting()),
                                                 RelaunchWindow::settings(TarvikSettingsTab::privacy)};
    RelaunchWindows::save(windows, settings);
    EXPECT_EQ(settings.values.at(key), R"([{"tasks":{"_0":{"waiting":{}}}},{"settings":{"_0":{"privacy":{}}}}])");

    const std::vector<RelaunchWindow> track = {RelaunchWindow::tasks(TasksSelection::track("area-7"))};
    RelaunchWindows::save(track, settings);
    EXPECT_EQ(settings.values.at(key), R"([{"tasks":{"_0":{"track":{"_0":"area-7"}}}}])") << "a new record replaces the old";

    EXPECT_EQ(RelaunchWindows::take(settings), track);
    EXPECT_FALSE(settings.values.contains(key));
    EXPECT_TRUE(RelaunchWindows::take(settings).empty()) << "a second start-up reopens nothing";

    RelaunchWindows::save(windows, settings);
    RelaunchWindows::save({}, settings);
    EXPECT_FALSE(settings.values.contains(key)) << "no window open: the record goes";
}

TEST(RelaunchWindowsTest, DataThatIsNotARecordIsRemovedAndReopensNothing) {
    const std::vector<std::string> foreign = {
        "",
        "not json",
        R"({"tasks":{"_0":{"home":{}}}})",
        R"([{}])",
        R"([{"tasks":{"_0":{"home":{}}},"settings":{"_0":{"general":{}}}}])",
        R"([{"window":{"_0":{"home":{}}}}])",
        R"([{"tasks":{"_0":{"home":{}}},"note":1}])",
        R"([{"settings":{"_0":{"general":{}}},"window":{}}])",
        R"([{"settings":{"_0":{"advanced":{}}}}])",
        R"([{"tasks":{"_0":{"track":{}}}}])",
        // One bad element spoils the list.
        R"([{"tasks":{"_0":{"home":{}}}},{"settings":{"_0":"privacy"}}])",
    };
    for (const std::string& data : foreign) {
        SCOPED_TRACE(data);
        FakeSettings settings;
        settings.values[key] = data;
        EXPECT_TRUE(RelaunchWindows::take(settings).empty());
        EXPECT_FALSE(settings.values.contains(key));
    }
}

TEST(RelaunchWindowsTest, MinimizedWindowsComeFirstThenTheVisibleOnesFromBackToFront) {
    using RelaunchWindows::OpenWindow;
    const RelaunchWindow tasks = RelaunchWindow::tasks(TasksSelection::logbook());
    const RelaunchWindow settings = RelaunchWindow::settings(TarvikSettingsTab::health);
    struct Case {
        const char* name;
        std::vector<OpenWindow> open;
        std::vector<RelaunchWindow> expected;
    };
    const std::vector<Case> cases = {
        {"tasks minimized, settings visible",
         {{tasks, true, false, 1}, {settings, false, true, 0}},
         {tasks, settings}},
        {"both visible, tasks in front", {{tasks, false, true, 0}, {settings, false, true, 1}}, {settings, tasks}},
        {"both visible, settings in front", {{tasks, false, true, 1}, {settings, false, true, 0}}, {tasks, settings}},
        {"a hidden window is left out", {{tasks, false, false, 0}, {settings, false, true, 0}}, {settings}},
        {"nothing open", {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(RelaunchWindows::ordered(c.open), c.expected);
    }
}

}  // namespace
}  // namespace tarvik
