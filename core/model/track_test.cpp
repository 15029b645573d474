#include "model/track.hpp"

#include <gtest/gtest.h>

#include "support/json_decoding.hpp"

namespace tarvik {
namespace {

using testing::decodeReporting;

Json storedTrack() {
    return {{"id", "6F9619FF-8B86-D011-B42D-00C04FC964FF"},
            {"title", "Launch"},
            {"situation", "Waiting on legal"},
            {"memberThreadIDs", {"6F9619FF-8B86-D011-B42D-00C04FC96400"}},
            {"color", "teal"},
            {"createdAt", "2025-03-04T08:00:00Z"},
            {"updatedAt", "2025-03-05T08:00:00Z"}};
}

Json with(Json json, const std::string& key, Json value) {
    json[key] = std::move(value);
    return json;
}

std::vector<std::string> numbered(int count) {
    std::vector<std::string> ids;
    for (int i = 1; i <= count; ++i) ids.push_back("o" + std::to_string(i));
    return ids;
}

TEST(TrackReading, FollowsEachKeysRule) {
    const struct {
        const char* name;
        Json json;
        bool readable;
        std::vector<std::string> dropped;
    } cases[] = {
        {"as stored", storedTrack(), true, {}},
        {"unknown colour", with(storedTrack(), "color", "red"), true, {"color"}},
        {"no colour", [] { Json j = storedTrack(); j.erase("color"); return j; }(), true, {}},
        {"unknown status", with(storedTrack(), "status", "archived"), false, {}},
        {"no members", [] { Json j = storedTrack(); j.erase("memberThreadIDs"); return j; }(), false, {}},
        {"member that is no UUID", with(storedTrack(), "memberThreadIDs", {"row-1"}), false, {}},
        {"count of the wrong type", with(storedTrack(), "situationRetryCount", "2"), false, {}},
    };
    for (const auto& c : cases) {
        const auto decoded = decodeReporting<Track>(c.json.dump());
        EXPECT_EQ(decoded.value.has_value(), c.readable) << c.name;
        EXPECT_EQ(decoded.dropped, c.dropped) << c.name;
    }
}

TEST(TrackReading, DefaultsAndBounds) {
    Json json = storedTrack();
    json.erase("color");
    json["situationRetryCount"] = -5;
    json["unavailableSourceObservationCount"] = -1;
    json["sourceObservationIDs"] = numbered(20);
    json["workstreamID"] = "ws";
    const auto track = decodeReporting<Track>(json.dump()).value;
    ASSERT_TRUE(track);
    EXPECT_EQ(track->color, TrackColor::blue);
    EXPECT_EQ(track->status, TrackStatus::open);
    EXPECT_EQ(track->situationRetryCount, 0);
    EXPECT_EQ(track->unavailableSourceObservationCount, 0);
    const std::vector<std::string> all = numbered(20);
    const std::vector<std::string> last12(all.begin() + 8, all.end());
    EXPECT_EQ(track->sourceObservationIDs, last12);
    EXPECT_FALSE(track->workstreamID);
    EXPECT_EQ(testing::encoded(*track)["sourceObservationIDs"], Json(last12));
}

TEST(Track, ConstructorClampsAndBounds) {
    const Track track = Track({.situationRetryCount = -3,
                               .sourceObservationIDs = {"a", "", "a", "d"},
                               .unavailableSourceObservationCount = -1});
    EXPECT_EQ(track.situationRetryCount, 0);
    EXPECT_EQ(track.unavailableSourceObservationCount, 0);
    EXPECT_EQ(track.sourceObservationIDs, (std::vector<std::string>{"a", "d"}));
}

TEST(Track, ComparesTextsByCanonicalEquivalence) {
    const Track composed({.title = "Caf\u00e9", .situation = "Ren\u00e9e waits", .sourceObservationIDs = {"\u00e9"},
                          .workstreamID = "\u00e9"});
    Track decomposed({.title = "Cafe\u0301", .situation = "Rene\u0301e waits", .sourceObservationIDs = {"e\u0301"},
                      .workstreamID = "e\u0301"});
    EXPECT_EQ(composed, decomposed);
    decomposed.workstreamID = "e";
    EXPECT_NE(composed, decomposed);
}

TEST(TrackWriting, LeavesOutAbsentOptionalsAndRoundTrips) {
    const Track bare({.id = *Uuid::parse("6F9619FF-8B86-D011-B42D-00C04FC964FF"),
                     .title = "T",
                     .situation = "S",
                     .createdAt = Date{0},
                     .updatedAt = Date{60}});
    const Json written = testing::encoded(bare);
    for (const char* key : {"completedAt", "situationRetryAt", "effortID"}) EXPECT_FALSE(written.contains(key)) << key;
    EXPECT_EQ(written["memberThreadIDs"], Json::array());
    EXPECT_EQ(written["sourceObservationIDs"], Json::array());
    EXPECT_EQ(written.size(), 11u);

    Track full = bare;
    full.memberThreadIDs = {Uuid::random()};
    full.color = TrackColor::purple;
    full.completedAt = Date{120};
    full.status = TrackStatus::completed;
    full.situationRetryCount = 2;
    full.situationRetryAt = Date{180};
    full.sourceObservationIDs = {"o1"};
    full.unavailableSourceObservationCount = 3;
    full.workstreamID = "ws-1";
    EXPECT_EQ(testing::roundTripped(full), full);
    EXPECT_EQ(testing::encoded(full)["effortID"], "ws-1");
}

TEST(TrackColor, LeastUsedPicksTheFirstColourOfTheFewestOpenTracks) {
    const auto tracks = [](std::initializer_list<TrackColor> open, std::initializer_list<TrackColor> completed = {}) {
        std::vector<Track> list;
        for (TrackColor color : open) list.push_back(Track({.color = color}));
        for (TrackColor color : completed) list.push_back(Track({.color = color, .status = TrackStatus::completed}));
        return list;
    };
    using C = TrackColor;
    const struct {
        std::vector<Track> tracks;
        TrackColor expected;
    } cases[] = {
        {{}, C::blue},
        {tracks({C::blue, C::green}), C::teal},
        {tracks({C::blue, C::blue, C::green, C::teal, C::indigo, C::mint, C::purple}), C::green},
        {tracks({C::blue}, {C::blue, C::green, C::teal, C::indigo, C::mint, C::purple}), C::green},
        {tracks({C::blue, C::green, C::teal, C::indigo, C::mint, C::purple}), C::blue},
    };
    for (const auto& c : cases) EXPECT_EQ(TrackColors::leastUsed(c.tracks), c.expected);
}

}  // namespace
}  // namespace tarvik
