#pragma once

// The pet's first line of the conversation at launch, chosen by the assistant's health.

#include <optional>
#include <string>

#include "viewmodel/codex_health_state.hpp"

namespace tarvik::TarvikCopy {

// None while setup has still to run; otherwise one line per kind of health (its details, such as
// a usage limit's reset time, never change the line).
std::optional<std::string> launchGreeting(const CodexHealthState& codexHealth, bool needsOnboarding);

}  // namespace tarvik::TarvikCopy
