#include "presentation/settings/settings_tabs.hpp"

#include <gtest/gtest.h>

namespace tarvik {
namespace {

using Tab = TarvikSettingsTab;

std::vector<Tab> tabsOf(const std::vector<SettingsTabItem>& items) {
    std::vector<Tab> tabs;
    for (const SettingsTabItem& item : items) tabs.push_back(item.tab);
    return tabs;
}

TEST(TarvikSettingsTabsTest, TheBarHoldsTheBuiltTabsInTheWindowsOrder) {
    EXPECT_EQ(tabsOf(TarvikSettingsTabs::allTabs()),
              (std::vector<Tab>{Tab::general, Tab::assistant, Tab::health, Tab::privacy, Tab::connections}));
    const auto built = TarvikSettingsTabs::builtTabs({Tab::privacy, Tab::general, Tab::health});
    EXPECT_EQ(tabsOf(built), (std::vector<Tab>{Tab::general, Tab::health, Tab::privacy}));
    EXPECT_EQ(built[1].title, "Health");
    // A selection the window has no content for shows its first tab.
    EXPECT_EQ(TarvikSettingsTabs::shownTab(Tab::privacy, built), Tab::privacy);
    EXPECT_EQ(TarvikSettingsTabs::shownTab(Tab::assistant, built), Tab::general);
}

TEST(TarvikSettingsTabsTest, AHealthProblemOpensTheHealthTab) {
    const SettingsHealthRow fine{.title = "Assistant", .state = SettingsHealthState::waiting};
    const SettingsHealthRow broken{.title = "Keyboard shortcut", .state = SettingsHealthState::needsAttention};
    EXPECT_EQ(TarvikSettingsTabs::tabToOpen({fine, fine}, Tab::privacy), Tab::privacy);
    EXPECT_EQ(TarvikSettingsTabs::tabToOpen({}, Tab::general), Tab::general);
    EXPECT_EQ(TarvikSettingsTabs::tabToOpen({fine, broken}, Tab::privacy), Tab::health);
}

}  // namespace
}  // namespace tarvik
