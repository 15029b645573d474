#pragma once

// Whether this copy can update itself, and the one-line version text. A copy updates itself only
// when its build names an update feed (a URL with a scheme and a host) and the key its updates are
// signed with. Builds for Linux name neither: the package manager updates them, so no updater
// exists, and the update entries of the tray and the settings window are absent.

#include <memory>
#include <optional>
#include <string>

#include "foundation/json.hpp"

namespace tarvik {

namespace AppUpdater {

// `infoDictionary`: the build's description (text keys, values of any type), as in "SUFeedURL",
// "SUPublicEDKey", "CFBundleShortVersionString", "CFBundleVersion".
bool isConfigured(const std::optional<Json>& infoDictionary);

// This build's description: its version and build number, and no update feed.
Json buildInfoDictionary(const std::string& version, const std::optional<std::string>& build);

}  // namespace AppUpdater

namespace AppVersion {
// "Version 1.4 (212)" when both the version and the build are text, else "Development build".
std::string line(const std::optional<Json>& infoDictionary);
}  // namespace AppVersion

}  // namespace tarvik
