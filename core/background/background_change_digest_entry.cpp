#include "background/background_change_digest_entry.hpp"

#include <cmath>
#include <cstdio>

namespace tarvik {

std::string BackgroundChangeDigestEntry::promptLine() const {
    const double milliseconds = std::floor(changedAt.secondsSince1970 * 1000.0);
    const double wholeSeconds = std::floor(milliseconds / 1000.0);
    std::string time = formatIso8601(Date{wholeSeconds});
    char fraction[8];
    std::snprintf(fraction, sizeof fraction, ".%03dZ", static_cast<int>(milliseconds - wholeSeconds * 1000.0));
    time.replace(time.size() - 1, 1, fraction);
    return "id=" + id + " windowID=" + windowID + " [" + time + "] " + appName + " \u00B7 " + windowName;
}

}  // namespace tarvik
