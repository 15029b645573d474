#pragma once

// The tabs of the settings window that this build has, and the tab a request to open the
// window shows.

#include <string>
#include <vector>

#include "presentation/settings/settings_health_rows.hpp"
#include "viewmodel/settings_tab.hpp"

namespace tarvik {

struct SettingsTabItem {
    TarvikSettingsTab tab = TarvikSettingsTab::general;
    std::string title{};
    // A system symbol name (see the symbolic icon table).
    std::string symbol{};
    bool operator==(const SettingsTabItem&) const = default;
};

namespace TarvikSettingsTabs {

// Every tab in the window's order: General, Assistant, Health, Privacy, Connections.
const std::vector<SettingsTabItem>& allTabs();

// The tabs of `allTabs` whose content this build has, in order.
std::vector<SettingsTabItem> builtTabs(const std::vector<TarvikSettingsTab>& withContent);

// The tab shown for the view model's selection: the selection when the window has it, else the
// first tab it has.
TarvikSettingsTab shownTab(TarvikSettingsTab selected, const std::vector<SettingsTabItem>& tabs);

// The tab every way into the settings selects before the window shows: Health while a health
// row needs attention, else the one selected last.
TarvikSettingsTab tabToOpen(const std::vector<SettingsHealthRow>& rows, TarvikSettingsTab selected);

}  // namespace TarvikSettingsTabs

}  // namespace tarvik
