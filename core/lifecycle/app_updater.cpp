#include "lifecycle/app_updater.hpp"

#include "foundation/url_components.hpp"

namespace tarvik {

namespace {

// The text under `key`, when the dictionary holds text there.
std::optional<std::string> text(const std::optional<Json>& dictionary, const char* key) {
    if (!dictionary || !dictionary->is_object()) return std::nullopt;
    const auto found = dictionary->find(key);
    if (found == dictionary->end() || !found->is_string()) return std::nullopt;
    return found->get<std::string>();
}

}  // namespace

bool AppUpdater::isConfigured(const std::optional<Json>& infoDictionary) {
    if (!infoDictionary || !infoDictionary->is_object() || infoDictionary->empty()) return false;
    const std::optional<std::string> feed = text(infoDictionary, "SUFeedURL");
    if (!feed) return false;
    const std::optional<URLComponents> url = URLComponents::parse(*feed);
    if (!url || !url->scheme || url->scheme->empty() || !url->host || url->host->empty()) return false;
    const std::optional<std::string> key = text(infoDictionary, "SUPublicEDKey");
    return key && !key->empty();
}

Json AppUpdater::buildInfoDictionary(const std::string& version, const std::optional<std::string>& build) {
    Json dictionary = Json::object();
    if (!version.empty()) dictionary["CFBundleShortVersionString"] = version;
    if (build) dictionary["CFBundleVersion"] = *build;
    return dictionary;
}

std::string AppVersion::line(const std::optional<Json>& infoDictionary) {
    const std::optional<std::string> version = text(infoDictionary, "CFBundleShortVersionString");
    const std::optional<std::string> build = text(infoDictionary, "CFBundleVersion");
    if (!version || !build) return "Development build";
    return "Version " + *version + " (" + *build + ")";
}

}  // namespace tarvik
