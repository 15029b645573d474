#pragma once

// One recorded change of a visible background window, waiting for the next task pass.

#include <string>

#include "foundation/date.hpp"

namespace tarvik {

struct BackgroundChangeDigestEntry {
    // The id of the observation that recorded the change.
    std::string id{};
    // The id of the background window.
    std::string windowID{};
    Date changedAt{};
    // Capped at 80 characters when recorded.
    std::string appName{};
    // Capped at 120 characters when recorded.
    std::string windowName{};

    // "id=<id> windowID=<window id> [<change time>] <app> · <window>", the time in UTC with
    // milliseconds ("2025-03-01T14:05:09.123Z").
    std::string promptLine() const;

    bool operator==(const BackgroundChangeDigestEntry&) const = default;
};

}  // namespace tarvik
