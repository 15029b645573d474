#pragma once

// The tabs of the settings window, and the JSON form the relaunch record keeps one in: an
// object with one member named after the tab, holding an empty object ({"assistant":{}}).

#include "foundation/json.hpp"

namespace tarvik {

enum class TarvikSettingsTab { general, assistant, health, privacy, connections };
TARVIK_ENUM_NAMES(TarvikSettingsTab, {TarvikSettingsTab::general, "general"},
                  {TarvikSettingsTab::assistant, "assistant"}, {TarvikSettingsTab::health, "health"},
                  {TarvikSettingsTab::privacy, "privacy"}, {TarvikSettingsTab::connections, "connections"});

namespace SettingsTabJson {

// {"<tab>":{}}.
Json encode(TarvikSettingsTab tab);

// Reads an object in which exactly one member is named after a tab (other members are
// ignored) and holds an object (whose members are ignored). Throws DecodingError: "Invalid
// number of keys found, expected one." when no tab name or more than one is present, the
// reader's ordinary error when the value or the member is not an object. Names are
// case-sensitive.
TarvikSettingsTab decode(const JsonReader& reader);

}  // namespace SettingsTabJson
}  // namespace tarvik
