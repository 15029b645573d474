#pragma once

// The JSON form the relaunch record keeps a settings tab in: an object with one member named
// after the tab, holding an empty object ({"assistant":{}}).

#include "foundation/json.hpp"
#include "viewmodel/settings_tab.hpp"

namespace tarvik::SettingsTabJson {


// {"<tab>":{}}.
Json encode(TarvikSettingsTab tab);

// Reads an object in which exactly one member is named after a tab (other members are
// ignored) and holds an object (whose members are ignored). Throws DecodingError: "Invalid
// number of keys found, expected one." when no tab name or more than one is present, the
// reader's ordinary error when the value or the member is not an object. Names are
// case-sensitive.
TarvikSettingsTab decode(const JsonReader& reader);

}  // namespace tarvik::SettingsTabJson
