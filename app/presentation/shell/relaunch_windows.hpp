#pragma once

// The windows to bring back after the application relaunches itself (a restore, a recovery):
// which of the task window and the settings window were open, in what order, and what each
// showed. Kept in the settings file under "TarvikWindowsBeforeUpdateRelaunch" as a JSON array of
// one-member objects: [{"tasks":{"_0":{"waiting":{}}}},{"settings":{"_0":{"privacy":{}}}}].

#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "analytics/settings_storing.hpp"
#include "presentation/tasks/tasks_selection.hpp"
#include "viewmodel/settings_tab.hpp"

namespace tarvik {

struct RelaunchWindow {
    // The task window on its page, or the settings window on its tab.
    std::variant<TasksSelection, TarvikSettingsTab> value;

    static RelaunchWindow tasks(TasksSelection page) { return {std::move(page)}; }
    static RelaunchWindow settings(TarvikSettingsTab tab) { return {tab}; }
    bool operator==(const RelaunchWindow&) const = default;
};

namespace RelaunchWindows {

inline constexpr std::string_view key = "TarvikWindowsBeforeUpdateRelaunch";

// Replaces the record; an empty list (or one that cannot be written) removes it.
void save(const std::vector<RelaunchWindow>& windows, SettingsStoring& settings);
// Removes the record and answers what it held: empty when there was none or it cannot be read.
std::vector<RelaunchWindow> take(SettingsStoring& settings);

std::string encode(const std::vector<RelaunchWindow>& windows);
// Strict: a non-array, an element that is not an object naming exactly one known case, or a
// payload of the wrong shape throws DecodingError.
std::vector<RelaunchWindow> decode(std::string_view text);

// A window that is open now, as the routing sees it.
struct OpenWindow {
    RelaunchWindow window;
    bool minimized = false;
    bool visible = false;
    // Place in the stacking order, 0 in front; none when the desktop does not tell.
    std::optional<int> frontToBack{};
};
// Minimized windows first (in the order given), then the visible ones from the back to the
// front, so the window in front is reopened last and ends in front; the rest are left out.
std::vector<RelaunchWindow> ordered(const std::vector<OpenWindow>& windows);

}  // namespace RelaunchWindows

}  // namespace tarvik
