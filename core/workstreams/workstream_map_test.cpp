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

namespace tarvik {
namespace {

constexpr Date earlier{1000};
constexpr Date now{5000};

WorkstreamMap::Workstream workstream(std::string id, std::string areaID, std::string title = "t") {
    return {.id = std::move(id), .title = std::move(title), .meaning = "m", .shortName = "S", .userName = "U",
            .areaID = std::move(areaID), .createdAt = earlier, .lastSeenAt = earlier};
}

// Two areas, four workstreams, counters past them.
WorkstreamMap fourWorkstreams() {
    return {.areas = {{"a1", "Shop"}, {"a2", "Home life"}},
            .workstreams = {workstream("e1", "a1"), workstream("e2", "a1"), workstream("e3", "a2"),
                            workstream("e4", "a2")},
            .nextWorkstreamNumber = 5,
            .nextAreaNumber = 3};
}

WorkstreamMapAnswer::Workstream proposed(std::optional<std::string> id, std::string title) {
    return {.id = std::move(id), .title = std::move(title), .meaning = "new meaning"};
}

std::vector<std::string> workstreamKeys(const WorkstreamMap& map) {
    std::vector<std::string> keys;
    for (const auto& item : map.workstreams) keys.push_back(item.id + "@" + item.areaID + ":" + item.title);
    return keys;
}

TEST(WorkstreamMapSeed, RefusesAnAnswerWithoutWorkstreams) {
    const WorkstreamMap map = fourWorkstreams();
    for (const WorkstreamMapAnswer& answer :
         {WorkstreamMapAnswer{}, WorkstreamMapAnswer{{{"Shop", {}}, {"Garden", {}}}}}) {
        const WorkstreamMapRevision result = map.seeded(answer, now);
        EXPECT_EQ(result.map, map);
        EXPECT_EQ(result.outcome, (WorkstreamMap::RevisionOutcome{.refusal = "the answer held no workstream"}));
    }
}

TEST(WorkstreamMapSeed, KeepsHalfButNoFewer) {
    const WorkstreamMap map = fourWorkstreams();
    const WorkstreamMapAnswer keepsTwo{{{"Shop", {proposed("e1", "Checkout"), proposed("e2", "Stock")}}}};
    const WorkstreamMapRevision accepted = map.seeded(keepsTwo, now);
    EXPECT_FALSE(accepted.outcome.refusal);
    EXPECT_EQ(workstreamKeys(accepted.map), (std::vector<std::string>{"e1@a1:Checkout", "e2@a1:Stock"}));
    // A kept workstream keeps its creation time and loses both names; areas not named go.
    EXPECT_EQ(accepted.map.workstreams[0].createdAt, earlier);
    EXPECT_EQ(accepted.map.workstreams[0].lastSeenAt, now);
    EXPECT_FALSE(accepted.map.workstreams[0].shortName || accepted.map.workstreams[0].userName);
    EXPECT_EQ(accepted.map.areas, (std::vector<WorkstreamMap::Area>{{"a1", "Shop"}}));

    const WorkstreamMapAnswer keepsOne{{{"Shop", {proposed("e1", "Checkout"), proposed("e9", "Other"),
                                                  proposed("e1", "Again")}}}};
    const WorkstreamMapRevision refused = map.seeded(keepsOne, now);
    EXPECT_EQ(refused.map, map);
    EXPECT_EQ(refused.outcome, (WorkstreamMap::RevisionOutcome{
                                   .idsNotOnMap = 1, .idsRepeated = 1,
                                   .refusal = "the answer would drop 3 of the map's 4 workstreams"}));
}

TEST(WorkstreamMapSeed, GivesFreshIdsFromTheCounters) {
    const WorkstreamMap empty;
    const WorkstreamMapAnswer answer{{{"Shop", {proposed(std::nullopt, "Checkout")}},
                                      {"Garden", {proposed("e7", "Beds")}},
                                      {"Shop", {proposed(std::nullopt, "Stock")}},
                                      {"Travel", {}}}};
    const WorkstreamMapRevision seeded = empty.seeded(answer, now);
    EXPECT_EQ(seeded.outcome, (WorkstreamMap::RevisionOutcome{.idsNotOnMap = 1}));
    EXPECT_EQ(seeded.map.areas,
              (std::vector<WorkstreamMap::Area>{{"a1", "Shop"}, {"a2", "Garden"}, {"a3", "Travel"}}));
    EXPECT_EQ(workstreamKeys(seeded.map),
              (std::vector<std::string>{"e1@a1:Checkout", "e2@a2:Beds", "e3@a1:Stock"}));
    EXPECT_EQ(seeded.map.nextWorkstreamNumber, 4);
    EXPECT_EQ(seeded.map.nextAreaNumber, 4);
    EXPECT_EQ(seeded.map.workstreams[1].createdAt, now);

    // Names match exactly: "shop" is a new area beside the current "Shop".
    const WorkstreamMapRevision cased =
        fourWorkstreams().seeded({{{"shop", {proposed("e1", "a"), proposed("e2", "b"), proposed("e3", "c")}}}}, now);
    EXPECT_EQ(cased.map.areas, (std::vector<WorkstreamMap::Area>{{"a3", "shop"}}));
    EXPECT_EQ(cased.map.nextAreaNumber, 4);
}

TEST(WorkstreamMapRevise, PlacesRowsOnTheMap) {
    using Row = WorkstreamMapPlacementAnswer::Row;
    const WorkstreamMap map = fourWorkstreams();
    const WorkstreamMapPlacementAnswer answer{{
        Row{"seen", WorkstreamMapPlacementAnswer::OnMap{"e2", "ignored"},
            WorkstreamMapPlacementAnswer::New{"Shop", "never read", "m"}},
        Row{"gone", WorkstreamMapPlacementAnswer::OnMap{"e9", "x"}, std::nullopt},
        Row{"garden one", std::nullopt, WorkstreamMapPlacementAnswer::New{"Garden", "Beds", "m1"}},
        Row{"garden two", std::nullopt, WorkstreamMapPlacementAnswer::New{"Garden", "Beds", "m2"}},
        Row{"shop", std::nullopt, WorkstreamMapPlacementAnswer::New{"Shop", "Returns", "m3"}},
        Row{"neither", std::nullopt, std::nullopt},
    }};
    const WorkstreamMapRevision revised = map.revised(answer, now);
    EXPECT_EQ(revised.outcome, (WorkstreamMap::RevisionOutcome{
                                   .idsNotOnMap = 1, .rowsPlacedNothing = 2, .workstreamsAdded = 3, .areasAdded = 1}));
    EXPECT_EQ(workstreamKeys(revised.map),
              (std::vector<std::string>{"e1@a1:t", "e2@a1:t", "e3@a2:t", "e4@a2:t", "e5@a3:Beds", "e6@a3:Beds",
                                        "e7@a1:Returns"}));
    EXPECT_EQ(revised.map.workstreams[1].lastSeenAt, now);
    EXPECT_EQ(revised.map.workstreams[1].title, "t");
    EXPECT_EQ(revised.map.workstreams[0].lastSeenAt, earlier);
    EXPECT_EQ(revised.map.workstreams[4].createdAt, now);
    EXPECT_FALSE(revised.map.workstreams[4].shortName);
    EXPECT_EQ(revised.map.nextWorkstreamNumber, 8);
    EXPECT_EQ(revised.map.nextAreaNumber, 4);

    // A map without workstreams places nothing on it.
    const WorkstreamMapRevision onEmpty = WorkstreamMap{}.revised({{answer.rows[0]}}, now);
    EXPECT_EQ(onEmpty.outcome, (WorkstreamMap::RevisionOutcome{.idsNotOnMap = 1, .rowsPlacedNothing = 1}));
}

TEST(WorkstreamMapLookups, FirstMatchInMapOrder) {
    WorkstreamMap map = fourWorkstreams();
    map.workstreams.push_back(workstream("e5", "a9"));
    map.workstreams.push_back(workstream("e1", "a2"));
    EXPECT_EQ(map.areaOfWorkstream("e1")->id, "a1");
    EXPECT_EQ(map.areaOfWorkstream("e5"), nullptr);
    EXPECT_EQ(map.areaOfWorkstream("e8"), nullptr);
    EXPECT_EQ(map.areaName(map.workstreams[4]), "");
    EXPECT_EQ(map.areaName(map.workstreams[2]), "Home life");
    EXPECT_EQ(workstreamKeys({.workstreams = map.workstreamsInArea("a2")}),
              (std::vector<std::string>{"e3@a2:t", "e4@a2:t", "e1@a2:t"}));
}

}  // namespace
}  // namespace tarvik
