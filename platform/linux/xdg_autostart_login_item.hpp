#pragma once

// Open at login as an XDG autostart entry: "<application id>.desktop" in the autostart folder
// of the person's configuration home, starting the program with an argument that says it was
// started at login. Only that one entry is ever written or removed; it is replaced atomically.
// The entry names the program as the package installs it on the search path when that is the
// program running, and carries it as TryExec too, so the desktop ignores the entry once the
// package is removed instead of failing to start it at every login.

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "lifecycle/login_item.hpp"

namespace tarvik {

class XdgAutostartLoginItem final : public LoginItemManaging {
public:
    struct Options {
        std::string applicationID = "com.vostrand.tarvik";
        std::string name = "Tarvik";
        // The program the entry starts, and the argument that marks a start at login.
        std::filesystem::path program{};
        std::string loginArgument = "--autostart";
        // $XDG_CONFIG_HOME (else ~/.config) when absent; none there makes the status unavailable.
        std::optional<std::filesystem::path> configHome{};
        // $XDG_CONFIG_DIRS (else /etc/xdg) when absent: their entries apply unless the
        // person's own entry overrides them.
        std::optional<std::vector<std::filesystem::path>> configDirs{};
        // The command the package puts on the search path, and that path ($PATH when absent).
        std::string commandName = "tarvik";
        std::optional<std::string> searchPath{};
    };

    explicit XdgAutostartLoginItem(Options options);

    // enabled while the entry that applies exists and is neither hidden nor switched off;
    // notFound when no program is known; unavailable when the entry cannot be read.
    LoginItemStatus status() const override;
    // Writes the entry (on), or removes it (off; an entry of the system's folders is then
    // overridden by a hidden one). Throws FileError.
    void setEnabled(bool enabled) override;

    // When the person's own entry starts the program at login but was written by an earlier
    // build (without TryExec), writes it again as this build does. Throws FileError.
    void refreshOutdatedEntry();

    // The person's own entry.
    std::filesystem::path entryPath() const;
    // How the entry names the program (its Exec and TryExec): the command's name when the first
    // such command on the search path is this program, else the program's own path (a build run
    // from its source tree).
    std::string command() const;
    // The Exec line's value: the quoted command and the login argument.
    std::string execLine() const;
    // Whether a process with these arguments (the program first) was started by the entry.
    bool startedAtLogin(const std::vector<std::string>& arguments) const;

private:
    std::optional<std::filesystem::path> systemEntry() const;

    Options options_;
};

}  // namespace tarvik
