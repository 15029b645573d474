// Whether a build can update itself, from its description, and its version line.

#include <gtest/gtest.h>

#include "lifecycle/app_updater.hpp"

namespace tarvik {
namespace {

TEST(AppUpdaterTest, OnlyAFeedWithSchemeAndHostAndASigningKeyMakeAnUpdatingCopy) {
    const Json key = "pk-123";
    const std::vector<std::pair<std::optional<Json>, bool>> cases = {
        {std::nullopt, false},
        {Json::object(), false},
        {Json{{"SUPublicEDKey", key}}, false},
        {Json{{"SUFeedURL", "feed.xml"}, {"SUPublicEDKey", key}}, false},
        {Json{{"SUFeedURL", "https://updates.example/appcast.xml"}, {"SUPublicEDKey", ""}}, false},
        {Json{{"SUFeedURL", "https://updates.example/appcast.xml"}}, false},
        {Json{{"SUFeedURL", 42}, {"SUPublicEDKey", key}}, false},
        {Json{{"SUFeedURL", "https://updates.example/appcast.xml"}, {"SUPublicEDKey", 7}}, false},
        {Json{{"SUFeedURL", "https://updates.example/appcast.xml"}, {"SUPublicEDKey", key}}, true},
        {Json{{"SUFeedURL", "gopher://updates.example"}, {"SUPublicEDKey", key}}, true},
    };
    for (const auto& [dictionary, configured] : cases) {
        EXPECT_EQ(AppUpdater::isConfigured(dictionary), configured) << (dictionary ? dictionary->dump() : "none");
    }
    // This build names no feed: the package manager updates it.
    EXPECT_FALSE(AppUpdater::isConfigured(AppUpdater::buildInfoDictionary("1.4", "212")));
}

TEST(AppVersionTest, TheVersionLineNeedsBothTheVersionAndTheBuild) {
    EXPECT_EQ(AppVersion::line(AppUpdater::buildInfoDictionary("1.4", "212")), "Version 1.4 (212)");
    EXPECT_EQ(AppVersion::line(Json{{"CFBundleVersion", "212"}}), "Development build");
    EXPECT_EQ(AppVersion::line(Json{{"CFBundleShortVersionString", "1.4"}, {"CFBundleVersion", 212}}), "Development build");
    EXPECT_EQ(AppVersion::line(std::nullopt), "Development build");
}

}  // namespace
}  // namespace tarvik
