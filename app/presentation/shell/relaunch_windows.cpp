#include "presentation/shell/relaunch_windows.hpp"

#include <algorithm>

#include "presentation/settings/settings_tab_json.hpp"

namespace tarvik::RelaunchWindows {

namespace {

Json encodeWindow(const RelaunchWindow& window) {
    if (const auto* page = std::get_if<TasksSelection>(&window.value))
        return Json::object({{"tasks", Json::object({{"_0", page->encode()}})}});
    return Json::object({{"settings", Json::object({{"_0", SettingsTabJson::encode(std::get<TarvikSettingsTab>(window.value))}})}});
}

RelaunchWindow decodeWindow(const JsonReader& reader) {
    reader.expectObject();
    const bool tasks = reader.contains("tasks");
    const bool settings = reader.contains("settings");
    // The record is read strictly, unlike the page inside it: a window is an object with one
    // member, and anything beside it makes the record foreign, so nothing is reopened from it.
    if (tasks == settings || reader.json().size() != 1) reader.fail("Invalid number of keys found, expected one.");
    const JsonReader inner = reader.at(tasks ? "tasks" : "settings");
    inner.expectObject();
    if (tasks) return RelaunchWindow::tasks(TasksSelection::decode(inner.at("_0")));
    return RelaunchWindow::settings(SettingsTabJson::decode(inner.at("_0")));
}

}  // namespace

std::string encode(const std::vector<RelaunchWindow>& windows) {
    Json list = Json::array();
    for (const RelaunchWindow& window : windows) list.push_back(encodeWindow(window));
    return dumpJson(list);
}

std::vector<RelaunchWindow> decode(std::string_view text) {
    const Json document = parseJson(text);
    const JsonReader reader(document);
    reader.expectArray();
    std::vector<RelaunchWindow> windows;
    for (const JsonReader& element : reader.elements()) windows.push_back(decodeWindow(element));
    return windows;
}

void save(const std::vector<RelaunchWindow>& windows, SettingsStoring& settings) {
    if (windows.empty()) {
        settings.remove(key);
        return;
    }
    try {
        settings.setData(key, encode(windows));
    } catch (const std::exception&) {
        settings.remove(key);
    }
}

std::vector<RelaunchWindow> take(SettingsStoring& settings) {
    const std::optional<std::string> data = settings.data(key);
    if (!data) return {};
    // Used at most once, whatever it holds.
    settings.remove(key);
    try {
        return decode(*data);
    } catch (const std::exception&) {
        return {};
    }
}

std::vector<RelaunchWindow> ordered(const std::vector<OpenWindow>& windows) {
    std::vector<RelaunchWindow> result;
    std::vector<OpenWindow> visible;
    for (const OpenWindow& window : windows) {
        if (window.minimized) result.push_back(window.window);
        else if (window.visible) visible.push_back(window);
    }
    std::stable_sort(visible.begin(), visible.end(), [](const OpenWindow& a, const OpenWindow& b) {
        return a.frontToBack.value_or(0) < b.frontToBack.value_or(0);
    });
    std::reverse(visible.begin(), visible.end());
    for (const OpenWindow& window : visible) result.push_back(window.window);
    return result;
}

}  // namespace tarvik::RelaunchWindows
