#pragma once

// The environment tarvik-mcp starts the application with. Agent applications start the helper
// with a stripped environment (no display, no session bus), so the application takes the person's
// graphical session from the systemd user manager, which holds DISPLAY, WAYLAND_DISPLAY,
// XAUTHORITY and the bus address once the desktop has imported them.

#include <sys/types.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "foundation/environment.hpp"

namespace tarvik::SessionEnvironment {

// The user manager's bus: "bus" in $XDG_RUNTIME_DIR when that is an absolute path, else
// /run/user/<uid>/bus.
std::filesystem::path userBusPath(const Environment& environment, uid_t user);

// The user manager's environment ("NAME=value" entries, as it holds them), asked over the bus at
// `bus` within `timeoutSeconds`. Absent when the bus is no socket of `user`'s or no manager answers.
std::optional<std::vector<std::string>> userManagerEnvironment(const std::filesystem::path& bus, uid_t user,
                                                               double timeoutSeconds);

// The helper's environment with the session's variables over it. The application must serve the
// socket the helper waits on: where the session's variables would move the data folder,
// TARVIK_DATA_DIRECTORY names the helper's.
Environment merged(const Environment& helper, const std::vector<std::string>& session);

// What the application is started with: `merged` with the user manager's environment, or the
// helper's own where no user manager answers.
Environment forApplication(const Environment& helper, uid_t user);

}  // namespace tarvik::SessionEnvironment
