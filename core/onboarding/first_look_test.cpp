#include "onboarding/first_look.hpp"

#include <gtest/gtest.h>

namespace tarvik {
namespace {

BackgroundWindowSnapshot window(std::string app, std::optional<std::string> bundle, std::string name, std::string text) {
    BackgroundWindowSnapshot snapshot;
    snapshot.appName = std::move(app);
    snapshot.bundleIdentifier = std::move(bundle);
    snapshot.windowName = std::move(name);
    snapshot.text = std::move(text);
    return snapshot;
}

TEST(FirstLookTest, OnlyWindowsThatSayMoreThanTheirNamesAreOfferedAndNumberedInOrder) {
    const std::vector<BackgroundWindowSnapshot> windows = {
        window("Mail", "org.gnome.Evolution", "Inbox", "Inbox\n\n  MAIL \n"),
        window("Mail", "org.gnome.Evolution", "Inbox", "Inbox\nQuarterly plan"),
        window("Secrets", "org.keepassxc.KeePassXC", "Vault", "bank login"),
        window("Secrets", "ORG.KEEPASSXC.KEEPASSXC", "Vault", "bank login"),
        window("Editor", std::nullopt, "notes.txt", "first line\r\nsecond"),
        window("Editor", std::nullopt, "notes.txt", "notes.txt"),
    };
    const FirstResultRequest request = FirstLook::prepared(windows, {"org.keepassxc.KeePassXC"});
    ASSERT_EQ(request.windows.size(), 2u);
    EXPECT_EQ(request.windows[0].index, 1);
    EXPECT_EQ(request.windows[0].text, "Inbox\nQuarterly plan");
    EXPECT_EQ(request.windows[1].index, 2);
    EXPECT_EQ(request.windows[1].appName, "Editor");
}

TEST(FirstLookTest, WindowTextSharesOneBudgetWithoutSplittingCharacters) {
    const std::string big(FirstLook::textBudget - 1, 'a');
    const std::vector<BackgroundWindowSnapshot> windows = {
        window("A", std::nullopt, "a", big),
        window("B", std::nullopt, "b", "\xC3\xA9tude"),  // the first character takes two bytes
        window("C", std::nullopt, "c", "more"),
    };
    const FirstResultRequest request = FirstLook::prepared(windows, {});
    ASSERT_EQ(request.windows.size(), 3u);
    EXPECT_EQ(request.windows[0].text.size(), big.size());
    EXPECT_EQ(request.windows[1].text, "");
    EXPECT_EQ(request.windows[2].text, "m");
}

TEST(FirstLookTest, AnAnswerIsCheckedAgainstWhatWasSent) {
    const FirstResultRequest request{{{.index = 1, .appName = "Mail", .bundleIdentifier = "m", .windowName = "w", .text = "t"}}};
    using R = std::variant<FirstResult, FirstResultQuietReason>;
    EXPECT_EQ(FirstLook::checked({}, request), R(FirstResultQuietReason::noWindowPicked));
    EXPECT_EQ(FirstLook::checked({0, "Plan"}, request), R(FirstResultQuietReason::unsentWindow));
    EXPECT_EQ(FirstLook::checked({2, "Plan"}, request), R(FirstResultQuietReason::unsentWindow));
    EXPECT_EQ(FirstLook::checked({1, "   "}, request), R(FirstResultQuietReason::titleRejected));
    EXPECT_EQ(FirstLook::checked({1, std::string(101, 'x')}, request), R(FirstResultQuietReason::titleRejected));
    EXPECT_EQ(FirstLook::checked({1, "  Plan Q3 \n"}, request), R(FirstResult{"Plan Q3", "Mail", "m"}));
}

}  // namespace
}  // namespace tarvik
