#pragma once

// The status line at launch: start-up may already show what it did to the person's data (a
// repaired memory, fresh settings) when the window routing adds what it knows of the desktop.
// Neither may hide the other.

#include <optional>
#include <string>
#include <string_view>

namespace tarvik::LaunchNotices {

inline constexpr std::string_view noTray =
    "There is no tray on this desktop, so Tarvik has no tray item. Open Tarvik again to bring this window back.";

// The status line once `notice` is added: what it showed, then the notice.
std::string adding(const std::optional<std::string>& shown, std::string_view notice);
// The status line once `notice` is gone (a tray came after all): what else it showed, or none.
std::optional<std::string> removing(const std::optional<std::string>& shown, std::string_view notice);

}  // namespace tarvik::LaunchNotices
