#pragma once

// Site favicons as Chrome and Chromium store them: the "Favicons" database of each profile
// folder of the browser's user-data folder, opened read-only and immutable (the browser holds it
// open and is never waited for), never written. Blocking: callers run it off the main thread.
// Every failure (no folder, a locked or unreadable database, no icon) is no favicon.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tarvik {

class ChromeFaviconReader {
public:
    explicit ChromeFaviconReader(std::filesystem::path chromeDirectory) : chromeDirectory_(std::move(chromeDirectory)) {}

    // The host a row's favicon is looked up for: the lowercased host of an http or https
    // destination of a row seen in Chrome or Chromium; nothing for any other row.
    static std::optional<std::string> faviconHost(const std::optional<std::string>& bundleIdentifier,
                                                  const std::optional<std::string>& destinationURL);

    // The user-data folders of Chrome and Chromium under the configuration home, in that order.
    static std::vector<std::filesystem::path> browserDirectories(const std::filesystem::path& configHome);

    // The stored image bytes of the host's favicon from the first profile that has one.
    std::optional<std::vector<uint8_t>> faviconPNG(std::string_view host) const;

    // The profiles' databases in reading order: "Default" first, then the others by path.
    std::vector<std::filesystem::path> profileFavicons() const;

private:
    std::filesystem::path chromeDirectory_;
};

}  // namespace tarvik
