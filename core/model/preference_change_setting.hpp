#pragma once

#include "foundation/json.hpp"

namespace tarvik {

// The yes/no settings a chat answer may change.
enum class PreferenceChangeSetting { petVisibility, launchAtLogin };

TARVIK_ENUM_NAMES(PreferenceChangeSetting,
                  {PreferenceChangeSetting::petVisibility, "pet_visibility"},
                  {PreferenceChangeSetting::launchAtLogin, "launch_at_login"});

}  // namespace tarvik
