#include "presentation/settings/settings_tabs.hpp"

#include <algorithm>

namespace tarvik {

const std::vector<SettingsTabItem>& TarvikSettingsTabs::allTabs() {
    static const std::vector<SettingsTabItem> tabs = {
        {TarvikSettingsTab::general, "General", "gearshape"},
        {TarvikSettingsTab::assistant, "Assistant", "sparkles"},
        {TarvikSettingsTab::health, "Health", "heart.text.square"},
        {TarvikSettingsTab::privacy, "Privacy", "hand.raised"},
        {TarvikSettingsTab::connections, "Connections", "link"},
    };
    return tabs;
}

std::vector<SettingsTabItem> TarvikSettingsTabs::builtTabs(const std::vector<TarvikSettingsTab>& withContent) {
    std::vector<SettingsTabItem> tabs;
    for (const SettingsTabItem& item : allTabs()) {
        if (std::find(withContent.begin(), withContent.end(), item.tab) != withContent.end()) tabs.push_back(item);
    }
    return tabs;
}

TarvikSettingsTab TarvikSettingsTabs::shownTab(TarvikSettingsTab selected, const std::vector<SettingsTabItem>& tabs) {
    if (tabs.empty()) return selected;
    const bool has = std::any_of(tabs.begin(), tabs.end(), [&](const SettingsTabItem& item) { return item.tab == selected; });
    return has ? selected : tabs.front().tab;
}

TarvikSettingsTab TarvikSettingsTabs::tabToOpen(const std::vector<SettingsHealthRow>& rows, TarvikSettingsTab selected) {
    return SettingsHealthRows::needsAttention(rows) ? TarvikSettingsTab::health : selected;
}

}  // namespace tarvik
