#include "presentation/settings/privacy_tab.hpp"

#include <gtest/gtest.h>

#include "capture/block_suggestions.hpp"
#include "capture/capture_privacy.hpp"

namespace tarvik {
namespace {

using Kind = AddApplicationMenuItem::Kind;

std::vector<std::string> titles(const std::vector<AddApplicationMenuItem>& items) {
    std::vector<std::string> out;
    for (const AddApplicationMenuItem& item : items) out.push_back(item.kind == Kind::divider ? "—" : item.title);
    return out;
}

TEST(BlockedApplicationSelectionTest, RunningApplicationsLeftToBlock) {
    const BlockedApplication own = CapturePrivacy::tarvikApplication();
    const BlockedApplication passwords = CapturePrivacy::passwordManagerApplications().front();
    const std::vector<BlockedApplication> running = {
        {"org.example.App10", "App 10"},
        {own.bundleIdentifier, "Tarvik (another copy)"},
        {passwords.bundleIdentifier, "Some password manager"},
        {"org.gnome.gedit", "Text Editor"},
        {"org.example.App2", "App 2"},
        {"ORG.EXAMPLE.APP2", "App 2 again"},
        {"org.signal.Signal", "Signal"},
        {std::nullopt, "app 1"},
    };
    EXPECT_EQ(BlockedApplicationSelection::availableRunningApplications(running, {{"org.signal.signal", "Signal"}}),
              (std::vector<BlockedApplication>{{std::nullopt, "app 1"},
                                               {"org.example.App2", "App 2"},
                                               {"org.example.App10", "App 10"},
                                               {"org.gnome.gedit", "Text Editor"}}));
}

TEST(BlockedApplicationAddMenuTest, SuggestionsThenRunningApplicationsThenTheChooser) {
    const SuggestedApplication first = BlockSuggestions::catalog().front();
    std::vector<BlockedApplication> installed;
    std::vector<SuggestedApplication> expected;
    for (const SuggestedApplication& row : BlockSuggestions::catalog()) {
        if (row.category != first.category || expected.size() == 3) continue;
        installed.push_back(row.blockedApplication());
        expected.push_back(row);
    }
    ASSERT_EQ(expected.size(), 3u);
    const std::vector<BlockedApplication> running = {{"org.gnome.gedit", "Text Editor"}};
    const auto suggestions = BlockSuggestions::suggestions(installed, {});
    const auto items = BlockedApplicationAddMenu::items(installed, running, {});
    ASSERT_EQ(items.size(), 8u);
    EXPECT_EQ(items[0].title, "Block All Suggested (3)");
    EXPECT_EQ(items[0].adds.size(), 3u);
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(items[i + 1].title, suggestions[i].displayName);
        EXPECT_EQ(items[i + 1].adds, std::vector<BlockedApplication>{suggestions[i].blockedApplication()});
    }
    EXPECT_EQ(items[4].kind, Kind::divider);
    EXPECT_EQ(items[5].adds, running);
    EXPECT_EQ(items[6].kind, Kind::divider);
    EXPECT_EQ(items[7].kind, Kind::choose);
    EXPECT_EQ(items[7].title, "Choose from Applications\u2026");

    // Blocked applications leave the suggestions and the count; with nothing left, only the
    // divider and the chooser remain.
    const std::vector<BlockedApplication> blocked = {suggestions[0].blockedApplication()};
    EXPECT_EQ(BlockedApplicationAddMenu::items(installed, running, blocked)[0].title, "Block All Suggested (2)");
    EXPECT_EQ(titles(BlockedApplicationAddMenu::items({}, running, running)),
              (std::vector<std::string>{"—", "Choose from Applications\u2026"}));
    EXPECT_EQ(titles(BlockedApplicationAddMenu::items({}, running, {})),
              (std::vector<std::string>{"Text Editor", "—", "Choose from Applications\u2026"}));
}

TEST(PrivacyTabTest, RowsAndTheirDividers) {
    const auto rows = PrivacyTab::applicationRows({{"org.signal.Signal", "Signal"}, {std::nullopt, "Notes"}});
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_FALSE(rows[0].matchedByName);
    EXPECT_TRUE(rows[1].matchedByName);
    EXPECT_EQ(rows[1].removeLabel, "Remove Notes from blocked apps");
    EXPECT_TRUE(rows[0].showsDivider);
    EXPECT_FALSE(rows[1].showsDivider);
    EXPECT_TRUE(PrivacyTab::applicationRows({}).empty());

    const auto websites = PrivacyTab::websiteRows({"bank.com", "10.0.0.1"});
    EXPECT_EQ(websites[0].removeLabel, "Remove bank.com from blocked websites");
    EXPECT_TRUE(websites[0].showsDivider);
    EXPECT_FALSE(websites[1].showsDivider);
}

TEST(PrivacyTabTest, ThePausedLineCountsOnlyARunningPause) {
    const Date now{1'765'000'000};  // 2025-12-06 05:46:40 UTC
    EXPECT_EQ(PrivacyTab::pausedLine(Date{now.secondsSince1970 + 3600}, now, "UTC"), "Paused until 6:46 AM");
    EXPECT_EQ(PrivacyTab::pausedLine(now, now, "UTC"), std::nullopt);
    EXPECT_EQ(PrivacyTab::pausedLine(std::nullopt, now, "UTC"), std::nullopt);
}

}  // namespace
}  // namespace tarvik
