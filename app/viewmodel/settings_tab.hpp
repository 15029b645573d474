#pragma once

// The tabs of the settings window; the view model keeps the one selected.

#include "foundation/json.hpp"

namespace tarvik {

enum class TarvikSettingsTab { general, assistant, health, privacy, connections };
TARVIK_ENUM_NAMES(TarvikSettingsTab, {TarvikSettingsTab::general, "general"},
                  {TarvikSettingsTab::assistant, "assistant"}, {TarvikSettingsTab::health, "health"},
                  {TarvikSettingsTab::privacy, "privacy"}, {TarvikSettingsTab::connections, "connections"});

}  // namespace tarvik
