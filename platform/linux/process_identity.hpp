#pragma once

// Who a process is: the desktop-entry id of the application it belongs to, and when it started.
// The id is what the browser, always-blocked and suggestion tables are keyed by on Linux.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "foundation/date.hpp"

namespace tarvik::ProcessIdentity {

// The desktop-entry id named by a line of /proc/PID/cgroup: a systemd unit
// "app[-<launcher>]-<id>[-<random>].scope" or "app[-<launcher>]-<id>[@<random>].service" (dashes in
// the id written as \x2d), or a Snap's "snap.<snap>.<app>…" ("<snap>_<app>"). Absent otherwise.
std::optional<std::string> desktopEntryFromControlGroup(std::string_view cgroupText);
// The application name in a Flatpak's /.flatpak-info.
std::optional<std::string> desktopEntryFromFlatpakInfo(std::string_view flatpakInfo);
// The id from a window's class hint: the instance name when it is the class in other letter
// case ("code"/"Code"), else the class ("Navigator"/"firefox" gives "firefox").
std::optional<std::string> desktopEntryFromWindowClass(std::string_view instance, std::string_view windowClass);

// The process's desktop-entry id from /proc: Flatpak, then the control group; absent when neither
// names one.
std::optional<std::string> desktopEntry(int32_t processIdentifier);
// The file name of the process's executable (from /proc/PID/exe, else /proc/PID/comm).
std::optional<std::string> executableName(int32_t processIdentifier);

// When the process started: its start in clock ticks after boot (/proc/PID/stat) plus the boot
// time (/proc/stat). Absent when either cannot be read.
std::optional<Date> startTime(int32_t processIdentifier);
// The start field of a /proc/PID/stat text, in clock ticks after boot.
std::optional<uint64_t> startTicks(std::string_view statText);
// The parent process of a /proc/PID/stat text; absent for none (0) or a text that names none.
std::optional<int32_t> parentFromStat(std::string_view statText);
// The process's parent (/proc/PID/stat); absent when it cannot be read.
std::optional<int32_t> parentProcess(int32_t processIdentifier);

}  // namespace tarvik::ProcessIdentity
