// The launch's status line keeps what start-up said about the person's data when the desktop has
// no tray.

#include <gtest/gtest.h>

#include "presentation/shell/launch_notices.hpp"

namespace tarvik {
namespace {

TEST(LaunchNoticesTest, TheNoTrayNoticeJoinsWhatStartUpShowed) {
    const std::string repaired =
        "Tarvik repaired its local memory and kept a safety copy in Tarvik's data folder. Your other Tarvik data is ready.";
    const std::string noTray(LaunchNotices::noTray);
    struct Case {
        const char* name;
        std::optional<std::string> shown;
        std::string expected;
    };
    const Case cases[] = {
        {"nothing shown", std::nullopt, noTray},
        {"an empty line", std::string(), noTray},
        {"a repair shown", repaired, repaired + "\n" + noTray},
        {"shown already", repaired + "\n" + noTray, repaired + "\n" + noTray},
    };
    for (const Case& item : cases) {
        EXPECT_EQ(LaunchNotices::adding(item.shown, noTray), item.expected) << item.name;
    }
}

// A tray that appears after the launch takes its notice away and leaves the rest.
TEST(LaunchNoticesTest, ATrayThatAppearsTakesTheNoTrayNoticeAwayAndKeepsTheRest) {
    const std::string repaired = "Tarvik repaired its local memory.";
    const std::string noTray(LaunchNotices::noTray);
    struct Case {
        const char* name;
        std::optional<std::string> shown;
        std::optional<std::string> expected;
    };
    const Case cases[] = {
        {"nothing shown", std::nullopt, std::nullopt},
        {"only the notice", noTray, std::nullopt},
        {"after a repair", repaired + "\n" + noTray, repaired},
        {"before a later line", noTray + "\n" + repaired, repaired},
        {"another line only", repaired, repaired},
    };
    for (const Case& item : cases) {
        EXPECT_EQ(LaunchNotices::removing(item.shown, noTray), item.expected) << item.name;
    }
}

}  // namespace
}  // namespace tarvik
