#include "presentation/settings/settings_tab_json.hpp"

#include <optional>

namespace tarvik::SettingsTabJson {

Json encode(TarvikSettingsTab tab) { return Json::object({{std::string(rawValue(tab)), Json::object()}}); }

TarvikSettingsTab decode(const JsonReader& reader) {
    reader.expectObject();
    std::optional<TarvikSettingsTab> found;
    int names = 0;
    for (const TarvikSettingsTab tab : allCases<TarvikSettingsTab>()) {
        if (!reader.contains(rawValue(tab))) continue;
        found = tab;
        ++names;
    }
    if (names != 1) reader.fail("Invalid number of keys found, expected one.");
    reader.at(rawValue(*found)).expectObject();
    return *found;
}

}  // namespace tarvik::SettingsTabJson
