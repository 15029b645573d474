#include "presentation/settings/settings_tab_json.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <utility>

namespace tarvik {
namespace {

TEST(SettingsTabTest, StoredForm) {
    for (const TarvikSettingsTab tab : allCases<TarvikSettingsTab>()) {
        const Json json = SettingsTabJson::encode(tab);
        EXPECT_EQ(json.dump(), "{\"" + std::string(rawValue(tab)) + "\":{}}");
        EXPECT_EQ(SettingsTabJson::decode(JsonReader(json)), tab);
    }
    const std::pair<const char*, std::optional<TarvikSettingsTab>> cases[] = {
        {R"({"privacy":{}})", TarvikSettingsTab::privacy},
        {R"({"privacy":{"x":1}})", TarvikSettingsTab::privacy},
        {R"({"privacy":{},"other":1})", TarvikSettingsTab::privacy},
        {R"({"display":{},"health":{}})", TarvikSettingsTab::health},
        {R"({})", std::nullopt},
        {R"({"general":{},"health":{}})", std::nullopt},
        {R"({"display":{}})", std::nullopt},
        {R"({"General":{}})", std::nullopt},
    };
    for (const auto& [text, tab] : cases) {
        const Json json = Json::parse(text);
        if (tab) {
            EXPECT_EQ(SettingsTabJson::decode(JsonReader(json)), *tab) << text;
            continue;
        }
        try {
            SettingsTabJson::decode(JsonReader(json));
            ADD_FAILURE() << text;
        } catch (const DecodingError& error) {
            EXPECT_STREQ(error.what(), "Invalid number of keys found, expected one.") << text;
        }
    }
    for (const char* text : {R"("general")", R"({"general":true})"}) {
        EXPECT_THROW(SettingsTabJson::decode(JsonReader(Json::parse(text))), DecodingError) << text;
    }
}

}  // namespace
}  // namespace tarvik
