#include "workstreams/track_short_names.hpp"

#include <gtest/gtest.h>

#include "backends/codex_brain_error.hpp"
#include "model/tarvik_state.hpp"
#include "support/fake_brain.hpp"

namespace tarvik {
namespace {

using testing::FakeBrain;

// Areas "a1" … "aN" with the given numbers of unnamed workstreams, numbered e1, e2, … in
// area order, and one unnamed workstream in an area that is not on the map.
WorkstreamMap mapWith(const std::vector<int>& unnamedPerArea) {
    WorkstreamMap map;
    int number = 0;
    for (size_t area = 0; area < unnamedPerArea.size(); ++area) {
        const std::string areaID = "a" + std::to_string(area + 1);
        map.areas.push_back({areaID, "Area " + std::to_string(area + 1)});
        map.workstreams.push_back({.id = "named-" + areaID, .title = "t", .meaning = "m", .shortName = "", .areaID = areaID});
        for (int index = 0; index < unnamedPerArea[area]; ++index) {
            map.workstreams.push_back(
                {.id = "e" + std::to_string(++number), .title = "t", .meaning = "m", .areaID = areaID});
        }
    }
    map.workstreams.push_back({.id = "lost", .title = "t", .meaning = "m", .areaID = "a99"});
    return map;
}

std::vector<size_t> batchSizes(const std::vector<BrainRequest>& requests) {
    std::vector<size_t> sizes;
    for (const BrainRequest& request : requests) {
        EXPECT_EQ(request.purpose, BrainPurpose::shortNames);
        sizes.push_back(request.shortNameWorkstreamIDs.size());
    }
    return sizes;
}

TEST(TrackShortNames, LargeAreasAreAskedOnTheirOwn) {
    EXPECT_EQ(batchSizes(TrackShortNames::requests(mapWith({8, 7}))), (std::vector<size_t>{8, 7}));
    EXPECT_EQ(batchSizes(TrackShortNames::requests(mapWith({7}))), (std::vector<size_t>{7}));
    const auto mixed = TrackShortNames::requests(mapWith({3, 9, 4}));
    EXPECT_EQ(batchSizes(mixed), (std::vector<size_t>{9, 7}));
    EXPECT_EQ(mixed[1].shortNameWorkstreamIDs,
              (std::vector<std::string>{"e1", "e2", "e3", "e13", "e14", "e15", "e16"}));
    EXPECT_TRUE(TrackShortNames::requests(mapWith({0, 0})).empty());
}

ShortNamesAnswer::Row nameRow(std::string id, std::string shortName) {
    return {.id = std::move(id), .area = "a", .title = "t", .areaNameInTitle = "", .rest = "",
            .shortName = std::move(shortName)};
}

TEST(TrackShortNames, ApplyingReadsOnlyAskedIds) {
    const WorkstreamMap map = mapWith({2});
    const ShortNamesAnswer answer{{nameRow("e1", "First"), nameRow("e2", "Second"), nameRow("e1", "Later"),
                                   nameRow("named-a1", "Not asked")}};
    const WorkstreamMap applied = TrackShortNames::applying(answer, {"e1"}, map);
    EXPECT_EQ(applied.workstream("e1")->shortName, "Later");
    EXPECT_FALSE(applied.workstream("e2")->shortName);
    EXPECT_EQ(applied.workstream("named-a1")->shortName, "");
}

BrainResponse names(std::vector<ShortNamesAnswer::Row> rows) {
    BrainResponse response;
    response.shortNamesAnswer = ShortNamesAnswer{std::move(rows)};
    return response;
}

TEST(TrackShortNames, LaterRequestsSeeEarlierNames) {
    TarvikState state;
    state.workstreamMap = mapWith({8, 1});
    const auto snapshot = std::make_shared<const TarvikState>(state);
    FakeBrain brain;
    brain.answerWith(names({nameRow("e1", "One"), nameRow("e2", "Two")}));
    brain.answerWith(names({nameRow("e9", "Nine")}));
    const auto naming = TrackShortNames::name(snapshot, brain, Date{5}, {});
    EXPECT_EQ(naming.answers.size(), 2u);
    EXPECT_EQ(naming.map.workstream("e1")->shortName, "One");
    EXPECT_EQ(naming.map.workstream("e9")->shortName, "Nine");
    EXPECT_FALSE(naming.map.workstream("e3")->shortName);  // left out: asked again next time

    const auto asked = brain.asked();
    ASSERT_EQ(asked.size(), 2u);
    EXPECT_EQ(asked[0].state, snapshot);
    EXPECT_EQ(asked[1].state->workstreamMap.workstream("e2")->shortName, "Two");
    EXPECT_FALSE(state.workstreamMap.workstream("e2")->shortName);
}

TEST(TrackShortNames, NothingToNameOrAFailureKeepsTheMap) {
    TarvikState state;
    state.workstreamMap = mapWith({0});
    state.workstreamMap.workstreams.pop_back();
    FakeBrain brain;
    const auto unchanged = TrackShortNames::name(std::make_shared<const TarvikState>(state), brain, Date{5}, {});
    EXPECT_EQ(unchanged.map, state.workstreamMap);
    EXPECT_TRUE(unchanged.answers.empty());
    EXPECT_TRUE(brain.asked().empty());

    state.workstreamMap = mapWith({1});
    brain.answerWith(BrainResponse{});
    try {
        TrackShortNames::name(std::make_shared<const TarvikState>(state), brain, Date{5}, {});
        ADD_FAILURE() << "no error";
    } catch (const CodexBrainError& error) {
        EXPECT_EQ(error, CodexBrainError::invalidResponse("the short-name writer returned no names"));
    }

    std::stop_source stopped;
    stopped.request_stop();
    EXPECT_THROW(TrackShortNames::name(std::make_shared<const TarvikState>(state), brain, Date{5}, stopped.get_token()),
                 CodexBrainError);
    EXPECT_EQ(brain.asked().size(), 1u);
}

}  // namespace
}  // namespace tarvik
