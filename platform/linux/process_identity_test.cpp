#include "platform/linux/process_identity.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <ctime>

namespace tarvik {
namespace {

TEST(ProcessIdentityTest, DesktopEntryFromControlGroup) {
    const struct {
        const char* name;
        const char* cgroup;
        std::optional<std::string> expected;
    } cases[] = {
        {"scope with launcher", "0::/user.slice/user-1000.slice/user@1000.service/app.slice/app-gnome-firefox\\x2desr-4567.scope\n",
         "firefox-esr"},
        {"scope without launcher", "0::/user.slice/user@1000.service/app.slice/app-org.gnome.Terminal-91.scope\n",
         "org.gnome.Terminal"},
        {"service with random part", "0::/user.slice/user@1000.service/app.slice/app-kde-org.kde.dolphin@a1b2.service\n",
         "org.kde.dolphin"},
        {"flatpak scope", "0::/user.slice/user@1000.service/app.slice/app-flatpak-com.slack.Slack-12345.scope\n",
         "com.slack.Slack"},
        {"snap", "0::/user.slice/user@1000.service/app.slice/snap.firefox.firefox-2f3c.scope\n", "firefox_firefox"},
        {"a plain session", "0::/user.slice/user-1000.slice/session-2.scope\n", std::nullopt},
        {"not systemd", "12:cpuset:/\n0::/\n", std::nullopt},
        {"empty", "", std::nullopt},
        {"scope without a random part", "0::/app.slice/app-code.scope\n", std::nullopt},
    };
    for (const auto& entry : cases) {
        EXPECT_EQ(ProcessIdentity::desktopEntryFromControlGroup(entry.cgroup), entry.expected) << entry.name;
    }
}

TEST(ProcessIdentityTest, DesktopEntryFromFlatpakInfoAndWindowClass) {
    EXPECT_EQ(ProcessIdentity::desktopEntryFromFlatpakInfo("[Application]\nname=org.mozilla.firefox\nruntime=x\n"),
              "org.mozilla.firefox");
    EXPECT_EQ(ProcessIdentity::desktopEntryFromFlatpakInfo("[Runtime]\nname=org.freedesktop.Platform\n"), std::nullopt);

    EXPECT_EQ(ProcessIdentity::desktopEntryFromWindowClass("code", "Code"), "code");
    EXPECT_EQ(ProcessIdentity::desktopEntryFromWindowClass("google-chrome", "Google-chrome"), "google-chrome");
    EXPECT_EQ(ProcessIdentity::desktopEntryFromWindowClass("Navigator", "firefox"), "firefox");
    EXPECT_EQ(ProcessIdentity::desktopEntryFromWindowClass("", ""), std::nullopt);
}

TEST(ProcessIdentityTest, StartTicksSurvivesOddCommandNames) {
    // Field 22 is the start time; a command name may hold spaces and parentheses.
    const std::string tail = " S 1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 16 17 18 424242 20 21";
    EXPECT_EQ(ProcessIdentity::startTicks("123 (a b) c)" + tail), 424242U);
    EXPECT_EQ(ProcessIdentity::startTicks("123 (short) S 1 2"), std::nullopt);
    EXPECT_EQ(ProcessIdentity::startTicks("no parenthesis"), std::nullopt);
    // Field 4 is the parent; 0 names none.
    EXPECT_EQ(ProcessIdentity::parentFromStat("123 (a b) c)" + tail), 1);
    EXPECT_EQ(ProcessIdentity::parentFromStat("1 (init) S 0 1 1"), std::nullopt);
    EXPECT_EQ(ProcessIdentity::parentFromStat("123 (short) S"), std::nullopt);
}

TEST(ProcessIdentityTest, OwnProcess) {
    EXPECT_EQ(ProcessIdentity::parentProcess(static_cast<int32_t>(getpid())), static_cast<int32_t>(getppid()));
    const std::optional<Date> started = ProcessIdentity::startTime(static_cast<int32_t>(getpid()));
    ASSERT_TRUE(started);
    const double now = static_cast<double>(std::time(nullptr));
    EXPECT_LE(started->secondsSince1970, now + 2);
    EXPECT_GT(started->secondsSince1970, now - 3600);
    EXPECT_EQ(ProcessIdentity::executableName(static_cast<int32_t>(getpid())), "platform_linux_tests");
    EXPECT_EQ(ProcessIdentity::startTime(0), std::nullopt);
}

}  // namespace
}  // namespace tarvik
