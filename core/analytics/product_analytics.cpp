#include "analytics/product_analytics.hpp"

#include <fstream>

namespace tarvik::ProductAnalytics {

std::optional<std::string> host(const Environment& environment, std::string_view token, std::string_view defaultHost) {
    if (token.empty()) return std::nullopt;
    const auto folder = environment.find("TARVIK_DATA_DIRECTORY");
    if (folder == environment.end() || folder->second.empty()) return std::string(defaultHost);
    const auto testHost = environment.find("TARVIK_QA_ANALYTICS_HOST");
    if (testHost == environment.end() || testHost->second.empty()) return std::nullopt;
    return testHost->second;
}

AnalyticsWireProperties standardProperties(const Client& client) {
    return {
        {"$app_version", client.version},
        {"$app_build", client.build},
        {"$app_namespace", "com.vostrand.tarvik"},
        {"$os_name", client.osName},
        {"$os_version", client.osVersion},
        {"$device_type", "Desktop"},
        {"$lib", "tarvik-analytics"},
        {"$lib_version", client.version},
        {"$session_id", client.sessionID},
        {"$process_person_profile", false},
        {"$geoip_disable", true},
        {"$is_identified", false},
    };
}

OperatingSystem operatingSystem(const std::filesystem::path& osRelease) {
    OperatingSystem system{.name = "Linux", .version = ""};
    std::ifstream file(osRelease);
    std::string line;
    for (int count = 0; count < 100 && std::getline(file, line); ++count) {
        const size_t equals = line.find('=');
        if (equals == std::string::npos || line.size() > 1024) continue;
        std::string value = line.substr(equals + 1);
        if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') && value.back() == value.front())
            value = value.substr(1, value.size() - 2);
        const std::string key = line.substr(0, equals);
        if (key == "NAME" && !value.empty()) system.name = value;
        else if (key == "VERSION_ID") system.version = value;
    }
    return system;
}

}  // namespace tarvik::ProductAnalytics
