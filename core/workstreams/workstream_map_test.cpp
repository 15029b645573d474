#include "workstreams/workstream_map.hpp"

#include <gtest/gtest.h>

#include "support/json_decoding.hpp"

namespace tarvik {
namespace {

using testing::decodeReporting;

std::vector<std::string> ids(const std::vector<WorkstreamMap::Workstream>& workstreams) {
    std::vector<std::string> result;
    for (const auto& workstream : workstreams) result.push_back(workstream.id + "@" + workstream.areaID);
    return result;
}

TEST(WorkstreamMap, AreaByNameFindsOrAppends) {
    WorkstreamMap map{.areas = {{"a1", "Tarvik"}}, .nextWorkstreamNumber = 1, .nextAreaNumber = 4};
    EXPECT_EQ(map.areaID("Tarvik"), "a1");
    EXPECT_EQ(map.areaID("tarvik"), "a4");  // names compare exactly
    EXPECT_EQ(map.areaID(" Home"), "a5");   // and are not trimmed
    EXPECT_EQ(map.nextAreaNumber, 6);
    EXPECT_EQ(map.areas.back().name, " Home");
}

TEST(WorkstreamMap, ReadsOlderFilingByAreaName) {
    const auto decoded = decodeReporting<WorkstreamMap>(R"({
        "areas": [{"id": "a1", "name": "Tarvik"}, {"id": "a2"}],
        "nextAreaNumber": 3,
        "efforts": [
            {"id": "e1", "title": "t", "meaning": "m", "areaID": "a9", "createdAt": "2024-03-05T14:07:09Z", "lastSeenAt": "2024-03-05T14:07:09Z"},
            {"id": "e2", "title": "t", "meaning": "m", "area": "Tarvik", "createdAt": "2024-03-05T14:07:09Z", "lastSeenAt": "2024-03-05T14:07:09Z"},
            {"id": "e3", "title": "t", "meaning": "m", "area": "Garden", "createdAt": "2024-03-05T14:07:09Z", "lastSeenAt": "2024-03-05T14:07:09Z"},
            {"id": "e4", "title": "t", "meaning": "m", "createdAt": "2024-03-05T14:07:09Z", "lastSeenAt": "2024-03-05T14:07:09Z"},
            {"id": "e5", "title": "t", "createdAt": "2024-03-05T14:07:09Z", "lastSeenAt": "2024-03-05T14:07:09Z"},
            {"id": "e6", "title": "t", "meaning": "m", "area": "Garden", "shortName": "Beds", "createdAt": "2024-03-05T14:07:09Z", "lastSeenAt": "2024-03-05T14:07:09Z"}
        ],
        "nextEffortNumber": 7
    })");
    ASSERT_TRUE(decoded.value);
    const WorkstreamMap& map = *decoded.value;
    // A stored area id is kept even when no area has it; an area name finds or adds its area.
    EXPECT_EQ(ids(map.workstreams), (std::vector<std::string>{"e1@a9", "e2@a1", "e3@a3", "e6@a3"}));
    ASSERT_EQ(map.areas.size(), 2u);
    EXPECT_EQ(map.areas[1], (WorkstreamMap::Area{"a3", "Garden"}));
    EXPECT_EQ(map.nextAreaNumber, 4);
    EXPECT_EQ(map.nextWorkstreamNumber, 7);
    EXPECT_EQ(map.workstreams[3].shortName, "Beds");
    EXPECT_EQ(decoded.dropped, (std::vector<std::string>{"areas.1", "efforts.4", "efforts"}));

    // Written back, every workstream carries its area id and none an area name.
    const Json written = testing::encoded(map);
    for (const Json& workstream : written["efforts"]) {
        EXPECT_TRUE(workstream.contains("areaID"));
        EXPECT_FALSE(workstream.contains("area"));
    }
    EXPECT_EQ(testing::roundTripped(map), map);
}

TEST(WorkstreamMap, MissingOrMalformedTopLevelKeysFailTheMap) {
    const char* cases[] = {
        R"({"efforts": [], "nextEffortNumber": 1})",
        R"({"areas": [], "nextEffortNumber": 1})",
        R"({"areas": [], "efforts": []})",
        R"({"areas": {}, "efforts": [], "nextEffortNumber": 1})",
        R"({"areas": [], "efforts": [], "nextEffortNumber": 1, "nextAreaNumber": "2"})",
        R"("map")",
    };
    for (const char* text : cases) EXPECT_FALSE(decodeReporting<WorkstreamMap>(text).value) << text;

    const auto minimal = decodeReporting<WorkstreamMap>(R"({"areas": [], "efforts": [], "nextEffortNumber": 5})");
    ASSERT_TRUE(minimal.value);
    EXPECT_EQ(minimal.value->nextAreaNumber, 1);
    EXPECT_EQ(minimal.value->nextWorkstreamNumber, 5);
}

}  // namespace
}  // namespace tarvik

namespace tarvik {
namespace {

TEST(WorkstreamMapTitlesTest, PersonsNameStandsInFrontOfTheTrackTitle) {
    WorkstreamMap map;
    map.workstreams.push_back(WorkstreamMap::Workstream{"e1", "brain title", "m", "short", "Checkout", "a1", {}, {}});
    map.workstreams.push_back(WorkstreamMap::Workstream{"e2", "t", "m", std::nullopt, std::nullopt, "a1", {}, {}});
    map.workstreams.push_back(WorkstreamMap::Workstream{"e3", "t", "m", std::nullopt, "Same", "a1", {}, {}});
    Track track;
    track.title = "Shop work";
    struct Case {
        std::optional<std::string> workstream;
        std::string title;
        std::string display;
        std::string chat;
    };
    const Case cases[] = {
        {"e1", "Shop work", "Checkout", "Checkout (Tarvik's title: Shop work)"},
        {"e2", "Shop work", "Shop work", "Shop work"},
        {"e3", "Same", "Same", "Same"},
        {"e9", "Shop work", "Shop work", "Shop work"},
        {std::nullopt, "Shop work", "Shop work", "Shop work"},
    };
    for (const auto& example : cases) {
        track.workstreamID = example.workstream;
        track.title = example.title;
        EXPECT_EQ(map.displayTitle(track), example.display);
        EXPECT_EQ(map.chatTitle(track), example.chat);
    }
}

}  // namespace
}  // namespace tarvik
