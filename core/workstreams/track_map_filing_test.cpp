#include "workstreams/track_map_filing.hpp"

#include <gtest/gtest.h>

#include "backends/codex_brain_error.hpp"
#include "model/tarvik_state.hpp"
#include "prompts/prompt_test_support.hpp"
#include "support/fake_brain.hpp"

namespace tarvik {
namespace {

using testing::FakeBrain;

Uuid rowID(int number) { return testing::fixedID(number); }

// Row n is detected at second n, so open-row order follows n.
PendingThread row(int number, double lastSeen = 1000, ThreadStatus status = ThreadStatus::pending) {
    PendingThread made;
    made.id = rowID(number);
    made.title = "Row " + std::to_string(number);
    made.status = status;
    made.detectedAt = Date{static_cast<double>(number)};
    made.lastObservedAt = Date{lastSeen};
    return made;
}

Track track(int number, std::vector<int> members, std::optional<std::string> workstreamID,
            TrackStatus status = TrackStatus::open) {
    Track made;
    made.id = rowID(900 + number);
    made.title = "Track " + std::to_string(number);
    made.situation = "Situation";
    for (int member : members) made.memberThreadIDs.push_back(rowID(member));
    made.status = status;
    made.workstreamID = std::move(workstreamID);
    return made;
}

WorkstreamMap threeWorkstreams() {
    return {.areas = {{"a1", "Shop"}, {"a2", "Garden"}},
            .workstreams = {{.id = "e1", .title = "Shop checkout", .meaning = "Pay online.", .areaID = "a1"},
                            {.id = "e2", .title = "Shop stock", .meaning = "Shelves stay full.", .areaID = "a1"},
                            {.id = "e3", .title = "Garden beds", .meaning = "Beds built.", .areaID = "a2"}},
            .nextWorkstreamNumber = 4,
            .nextAreaNumber = 3};
}

std::vector<int> numbersOf(const std::vector<Uuid>& ids) {
    std::vector<int> numbers;
    for (const Uuid& id : ids) numbers.push_back(std::stoi(id.text().substr(24)));
    return numbers;
}

TEST(TrackMapFiling, AsksTheRecentRowsAndTracksWithoutWorkstream) {
    TarvikState state;
    for (int number = 1; number <= 25; ++number) state.pendingThreads.push_back(row(number, 2000 + number));
    // Row 3 and row 6 were seen at the same moment and compete for the last place: row 6 wins.
    state.pendingThreads[2].lastObservedAt = Date{2006};
    state.pendingThreads.push_back(row(26, 10, ThreadStatus::resolved));
    std::vector<int> expected;
    for (int number = 6; number <= 25; ++number) expected.push_back(number);
    EXPECT_EQ(numbersOf(TrackMapFiling::askedRows(state, 20)), expected);

    // Rows of an open track without a workstream are asked as well; closed members are not.
    state.tracks = {track(1, {1, 26}, std::nullopt), track(2, {2}, "e1"), track(3, {4}, std::nullopt,
                                                                                TrackStatus::completed)};
    expected.insert(expected.begin(), 1);
    EXPECT_EQ(numbersOf(TrackMapFiling::askedRows(state, 20)), expected);
    EXPECT_EQ(numbersOf(TrackMapFiling::askedRows(state, -1)), std::vector<int>{1});

    const auto requests = TrackMapFiling::requests(state, 15);
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0].purpose, BrainPurpose::mapFiling);
    EXPECT_EQ(requests[0].mapFilingRowIDs.size(), 15u);
    EXPECT_EQ(requests[1].mapFilingRowIDs.size(), 6u);

    const std::vector<Uuid> five = {rowID(1), rowID(2), rowID(3), rowID(4), rowID(5)};
    EXPECT_EQ(TrackMapFiling::batches(five, 1).size(), 5u);
    EXPECT_EQ(TrackMapFiling::batches(five, -3).size(), 5u);
    EXPECT_EQ(TrackMapFiling::batches(five, 2).back(), std::vector<Uuid>{rowID(5)});
    EXPECT_TRUE(TrackMapFiling::batches({}, 4).empty());
}

BrainResponse filed(std::vector<MapFilingAnswer::Row> rows) {
    BrainResponse response;
    response.mapFilingAnswer = MapFilingAnswer{std::move(rows)};
    return response;
}

TrackChange expectedChange(TrackChangeAction action) {
    TrackChange change;
    change.action = action;
    return change;
}

TEST(TrackMapFiling, RowsThatMovedRegroupTheTracks) {
    TarvikState state;
    state.workstreamMap = threeWorkstreams();
    for (int number = 1; number <= 5; ++number) state.pendingThreads.push_back(row(number));
    state.tracks = {track(1, {1, 2, 3}, "e1")};
    const auto snapshot = std::make_shared<const TarvikState>(state);
    FakeBrain brain;
    // Labels r1…r5 follow the rows; t1 is the track. Batches of three: rows 1–3, then 4–5.
    brain.answerWith(filed({{"r1", 2}, {"r2", 1}, {"r2", 3}, {"r3", std::nullopt}, {"r4", 1}, {"t1", 1}}));
    brain.answerWith(filed({{"r4", 2}, {"r5", 9}, {"r9", 1}}));
    const auto result = TrackMapFiling::file(snapshot, brain, Date{5000}, {}, 3);

    ASSERT_EQ(result.answers.size(), 2u);
    EXPECT_EQ(result.workstreams, (std::map<Uuid, std::optional<std::string>>{
                                      {rowID(1), "e2"}, {rowID(2), "e1"}, {rowID(3), std::nullopt},
                                      {rowID(4), "e2"}, {rowID(5), std::nullopt}}));
    // e1 keeps one row only, so its track goes; e2 gathers rows 1 and 4 in a new track.
    ASSERT_EQ(result.filing.tracks.size(), 1u);
    EXPECT_EQ(result.filing.tracks[0],
              (TrackFiling::Entry{std::nullopt, "Shop stock", "Shelves stay full.",
                                  {rowID(1).text(), rowID(4).text()}, {}, "e2"}));
    TrackChange dissolve = expectedChange(TrackChangeAction::dissolve);
    dissolve.trackID = rowID(901).text();
    TrackChange create = expectedChange(TrackChangeAction::create);
    create.title = "Shop stock";
    create.situation = "Shelves stay full.";
    create.memberThreadIDs = std::vector<std::string>{rowID(1).text(), rowID(4).text()};
    create.sourceObservationIDs = std::vector<std::string>{};
    create.workstreamID = "e2";
    EXPECT_EQ(result.changes, (std::vector<TrackChange>{dissolve, create}));

    const auto asked = brain.asked();
    ASSERT_EQ(asked.size(), 2u);
    EXPECT_EQ(numbersOf(asked[0].request.mapFilingRowIDs), (std::vector<int>{1, 2, 3}));
    EXPECT_EQ(asked[1].now, Date{5000});
}

TEST(TrackMapFiling, RowsNotAskedKeepTheirPlace) {
    const WorkstreamMap map = threeWorkstreams();
    TarvikState state;
    state.workstreamMap = map;
    for (int number = 1; number <= 7; ++number) state.pendingThreads.push_back(row(number));
    state.pendingThreads[3].workstreamID = "e3";                   // row 4: its own workstream
    state.pendingThreads[4].workstreamID = "e3";                   // row 5: in a track of a gone one
    state.tracks = {track(1, {1, 2}, "e1"), track(2, {3}, "e1"), track(3, {5}, "e8")};
    // Row 6 is asked and answered loose although track 1's workstream would hold it; row 7 joins e3.
    const std::map<Uuid, std::optional<int64_t>> asked{{rowID(6), std::nullopt}, {rowID(7), 3}};
    const TrackFiling filing = TrackMapFiling::filing(map, asked, state);
    ASSERT_EQ(filing.tracks.size(), 2u);
    EXPECT_EQ(filing.tracks[0].trackID, rowID(901).text());  // the first open track of e1 is kept
    EXPECT_EQ(filing.tracks[0].rowIDs,
              (std::vector<std::string>{rowID(1).text(), rowID(2).text(), rowID(3).text()}));
    EXPECT_EQ(filing.tracks[1].trackID, std::nullopt);
    EXPECT_EQ(filing.tracks[1].rowIDs, (std::vector<std::string>{rowID(4).text(), rowID(7).text()}));
    EXPECT_EQ(filing.tracks[1].title, "Garden beds");
}

TEST(TrackMapFiling, EmptyMapsAndFailures) {
    TarvikState state;
    for (int number = 1; number <= 3; ++number) state.pendingThreads.push_back(row(number));
    FakeBrain brain;
    const auto nothing = TrackMapFiling::file(std::make_shared<const TarvikState>(state), brain, Date{1}, {});
    EXPECT_TRUE(nothing.answers.empty() && nothing.filing.tracks.empty() && nothing.changes.empty() &&
                nothing.workstreams.empty());
    EXPECT_TRUE(brain.asked().empty());

    // With no row to ask the current placements still give their filing.
    TarvikState placed;
    placed.workstreamMap = threeWorkstreams();
    placed.pendingThreads = {row(1, 1000, ThreadStatus::resolved)};
    placed.tracks = {track(1, {1}, "e1")};
    const auto quiet = TrackMapFiling::file(std::make_shared<const TarvikState>(placed), brain, Date{1}, {});
    EXPECT_TRUE(brain.asked().empty());
    EXPECT_TRUE(quiet.workstreams.empty());
    EXPECT_EQ(quiet.changes.size(), 1u);  // the open track with no open row is dissolved

    state.workstreamMap = threeWorkstreams();
    const auto snapshot = std::make_shared<const TarvikState>(state);
    brain.answerWith(filed({{"r1", 1}}));
    brain.answerWith(BrainResponse{});
    try {
        TrackMapFiling::file(snapshot, brain, Date{1}, {}, 2);
        ADD_FAILURE() << "no error";
    } catch (const CodexBrainError& error) {
        EXPECT_EQ(error, CodexBrainError::invalidResponse("the map filing returned no rows"));
    }
    std::stop_source stopped;
    stopped.request_stop();
    EXPECT_THROW(TrackMapFiling::file(snapshot, brain, Date{1}, stopped.get_token()), CodexBrainError);
    EXPECT_EQ(brain.asked().size(), 2u);
}

}  // namespace
}  // namespace tarvik
