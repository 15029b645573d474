#pragma once

// How a row reads a typed task: the date its age counts from, the help text of that age and the
// line under its title.

#include <string>
#include <string_view>

#include "model/pending_thread.hpp"

namespace tarvik::TypedTaskUI {

// A found row's last sighting; a typed task's last sighting, else when it was added, else when
// it was noticed.
Date date(const PendingThread& row);

// "Added " and the short time alone for a typed task never seen since it was added; otherwise
// the abbreviated date with the short time. For `locale` and `timeZone` (the system's when empty).
std::string ageTooltip(const PendingThread& row, std::string_view timeZone = {}, std::string_view locale = {});

// The row's summary line while it has a context or a presentation summary; otherwise the first
// line of a typed task's description (possibly empty), else "".
std::string preview(const PendingThread& row, Date now);

}  // namespace tarvik::TypedTaskUI
