#pragma once

// How tarvik-mcp finds and opens the application when nothing answers on the socket.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/environment.hpp"

namespace tarvik::AgentAppLaunch {

// How long tarvik-mcp waits for the socket after starting the application.
inline constexpr double startTimeout = 15;
// The application's executable, installed beside tarvik-mcp.
inline constexpr std::string_view applicationName = "tarvik";
// The helper's executable, installed beside the application: the one the application serves.
inline constexpr std::string_view helperName = "tarvik-mcp";
// The application's desktop entry, used when no executable lies beside the helper.
inline constexpr std::string_view desktopEntryName = "tarvik.desktop";
// Set to "1" in the environment the helper starts the application with: the start is an
// agent's, not the person's, and brings no window forward.
inline constexpr std::string_view agentStartVariable = "TARVIK_STARTED_BY_AGENT";

// The application installed beside the helper (`helper` with links resolved): the executable
// regular file "tarvik" in the same folder. Absent when there is none.
std::optional<std::filesystem::path> installedApplication(const std::filesystem::path& helper);

// The application's desktop entry in the XDG data folders ($XDG_DATA_HOME, else
// ~/.local/share, then each absolute folder of $XDG_DATA_DIRS, else /usr/local/share and
// /usr/share), each with "applications/tarvik.desktop"; the first that exists.
std::optional<std::filesystem::path> desktopEntry(const Environment& environment);

// A program and its arguments; started directly, never through a shell.
struct Command {
    std::filesystem::path executable;
    std::vector<std::string> arguments{};
    // A launcher that hands the application over and exits (its status tells whether it
    // worked), rather than the application itself.
    bool exitsAfterLaunch = false;
    bool operator==(const Command&) const = default;
};

// What opens the application: the installed executable without arguments, else the desktop
// entry through GIO's launcher (`gio launch <entry>`, found in PATH). Absent when there is
// neither. The application inherits the helper's environment, TARVIK_DATA_DIRECTORY included,
// so it serves the socket the helper waits on.
std::optional<Command> openCommand(const std::filesystem::path& helper, const Environment& environment);

// The first executable file named `name` in the absolute folders of PATH.
std::optional<std::filesystem::path> findInPath(std::string_view name, const Environment& environment);

}  // namespace tarvik::AgentAppLaunch
