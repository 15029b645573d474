#pragma once

// The applications installed on this computer, as their desktop entries in the XDG
// applications folders list them, and the running applications named by those entries. The
// privacy settings and the setup window offer them for blocking.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "capture/frontmost_application_context.hpp"
#include "model/tarvik_preferences.hpp"

namespace tarvik::InstalledApplications {

// One installed application: its desktop-entry id (the file name without ".desktop") and name,
// the icon its entry names (a theme icon name or an absolute path; empty when none) and the file.
// Its windows' class (StartupWMClass) and the program its Exec starts when that is the whole
// command (field codes aside), each empty when not given, tell its running processes.
struct Entry {
    BlockedApplication application{};
    std::string iconName{};
    std::filesystem::path file{};
    std::string windowClass{};
    std::string executable{};
    bool operator==(const Entry&) const = default;
};

// The variables the folders are derived from; unset ones take the XDG defaults.
struct Environment {
    std::optional<std::string> home{};
    std::optional<std::string> dataHome{};
    std::optional<std::string> dataDirs{};
    static Environment current();
};

// $XDG_DATA_HOME/applications, then each of $XDG_DATA_DIRS/applications in order, then
// Flatpak's exported entries for the person and for the system; each folder once.
std::vector<std::filesystem::path> standardDirectories(const Environment& environment = Environment::current());

// The text trimmed of white space, line breaks and control characters at both ends; none when
// nothing is left.
std::optional<std::string> nonempty(std::optional<std::string_view> text);

// The entry of one desktop file. Its name is the entry's Name in the person's language, else
// the file name without its extension; a file that cannot be read is still an entry, named by
// its file and without an id.
Entry application(const std::filesystem::path& desktopFile);

// The applications of each folder in the order given, each folder's files in listing order (not
// descending into sub-folders): every file ending exactly in ".desktop" whose entry is a shown
// application (not Hidden, not NoDisplay, of Type Application). A missing folder is skipped
// silently, an unreadable one is logged and skipped. Neither sorted nor de-duplicated. Blocking.
std::vector<Entry> scan(const std::vector<std::filesystem::path>& directories);

// The running regular applications: the processes the accessibility bus and the X server list
// whose installed, shown entry is their own (by the entry's id, its window class or its
// program), each once under the entry's id and name. Desktop components, helpers and services
// without such an entry (a panel, a window manager, a portal) are left out. Blocking.
std::vector<BlockedApplication> runningApplications(const std::vector<Entry>& installed);

// The same naming over given processes (what runningApplications reads).
std::vector<BlockedApplication> namedRunningApplications(const std::vector<FrontmostApplicationContext>& running,
                                                         const std::vector<Entry>& installed);

}  // namespace tarvik::InstalledApplications
