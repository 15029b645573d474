#pragma once

// When analytics run and with what: only a build that carries a project token sends anything,
// and a copy on a custom data folder sends only to the test host it is given.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "analytics/analytics_event.hpp"
#include "foundation/environment.hpp"

namespace tarvik::ProductAnalytics {

// The host to send to, or none: analytics stay off for this run.
std::optional<std::string> host(const Environment& environment, std::string_view token, std::string_view defaultHost);

struct Client {
    std::string version;
    std::string build;
    std::string osName;
    std::string osVersion;
    std::string sessionID;
};
// The standard properties every event carries: what the client is and runs on, no person profile
// and no location lookup.
AnalyticsWireProperties standardProperties(const Client& client);

struct OperatingSystem {
    std::string name;
    std::string version;
};
// NAME and VERSION_ID of os-release; "Linux" and empty when it cannot be read.
OperatingSystem operatingSystem(const std::filesystem::path& osRelease = "/etc/os-release");

}  // namespace tarvik::ProductAnalytics
