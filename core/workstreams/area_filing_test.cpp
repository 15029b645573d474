#include "workstreams/area_filing.hpp"

#include <gtest/gtest.h>

#include "backends/codex_brain_error.hpp"
#include "model/tarvik_state.hpp"
#include "prompts/prompt_test_support.hpp"
#include "support/fake_brain.hpp"

namespace tarvik {
namespace {

using testing::FakeBrain;

Uuid rowID(int number) { return testing::fixedID(number); }

PendingThread row(int number, std::optional<std::string> areaID = std::nullopt,
                  ThreadStatus status = ThreadStatus::pending) {
    PendingThread made;
    made.id = rowID(number);
    made.title = "Row " + std::to_string(number);
    made.status = status;
    made.detectedAt = Date{static_cast<double>(number)};
    made.lastObservedAt = Date{1000};
    made.areaID = std::move(areaID);
    return made;
}

Track boundTrack(int number, std::vector<int> members, std::string workstreamID) {
    Track made;
    made.id = rowID(900 + number);
    made.title = "Track";
    for (int member : members) made.memberThreadIDs.push_back(rowID(member));
    made.workstreamID = std::move(workstreamID);
    return made;
}

// Rows 1–6: row 1 in a track of e1 (area a2), row 2 in a track of a workstream gone from the
// map, row 3 already filed in a1, row 4 filed in a1 but just filed again, rows 5 and 6 without
// an area; row 7 is closed.
TarvikState sampleState() {
    TarvikState state;
    state.workstreamMap = {.areas = {{"a1", "Shop"}, {"a2", "Garden"}},
                           .workstreams = {{.id = "e1", .title = "Beds", .meaning = "m", .areaID = "a2"},
                                           {.id = "e2", .title = "Lost", .meaning = "m", .areaID = "a9"}}};
    state.pendingThreads = {row(1), row(2), row(3, "a1"), row(4, "a1"), row(5), row(6),
                            row(7, std::nullopt, ThreadStatus::expired)};
    state.tracks = {boundTrack(1, {1, 7}, "e1"), boundTrack(2, {2}, "e9"), boundTrack(3, {5}, "e2")};
    return state;
}

std::vector<int> numbersOf(const std::vector<Uuid>& ids) {
    std::vector<int> numbers;
    for (const Uuid& id : ids) numbers.push_back(std::stoi(id.text().substr(24)));
    return numbers;
}

BrainResponse filedAreas(std::vector<AreaFilingAnswer::Row> rows) {
    BrainResponse response;
    response.areaFilingAnswer = AreaFilingAnswer{std::move(rows)};
    return response;
}

TEST(AreaFiling, AsksRowsWithoutAreaOrJustFiled) {
    const TarvikState state = sampleState();
    EXPECT_EQ(numbersOf(AreaFiling::askedRows(state, {rowID(4), rowID(1)})), (std::vector<int>{2, 4, 5, 6}));
    EXPECT_EQ(numbersOf(AreaFiling::askedRows(state, {})), (std::vector<int>{2, 5, 6}));

    TarvikState many;
    many.workstreamMap.areas = {{"a1", "Shop"}};
    for (int number = 1; number <= 30; ++number) many.pendingThreads.push_back(row(number));
    const auto requests = AreaFiling::requests(many, {});
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0].purpose, BrainPurpose::areaFiling);
    EXPECT_EQ(requests[0].mapFilingRowIDs.size(), 24u);
    EXPECT_EQ(requests[1].mapFilingRowIDs.size(), 6u);
    many.workstreamMap.areas.clear();
    EXPECT_TRUE(AreaFiling::requests(many, {}).empty());
}

TEST(AreaFiling, AnswersAndTracksGiveTheAreas) {
    const TarvikState state = sampleState();
    FakeBrain brain;
    // Labels: r1…r6 are rows 1–6 (row 7 is closed).
    brain.answerWith(filedAreas(
        {{"r1", 1}, {"r2", 2}, {"r2", 1}, {"r4", 0}, {"r5", 3}, {"r6", std::nullopt}, {"r3", 1}, {"t1", 1}}));
    const auto table = AreaFiling::file(std::make_shared<const TarvikState>(state), {rowID(4)}, brain, Date{9}, {});
    EXPECT_EQ(table, (std::map<Uuid, std::optional<std::string>>{{rowID(1), "a2"},
                                                                 {rowID(2), "a2"},
                                                                 {rowID(4), std::nullopt},
                                                                 {rowID(5), std::nullopt},
                                                                 {rowID(6), std::nullopt}}));
    ASSERT_EQ(brain.asked().size(), 1u);
    EXPECT_EQ(numbersOf(brain.asked()[0].request.mapFilingRowIDs), (std::vector<int>{2, 4, 5, 6}));

    // With nothing to ask the table holds the rows reached through tracks.
    TarvikState settled = state;
    for (PendingThread& open : settled.pendingThreads) open.areaID = open.areaID.value_or("a1");
    EXPECT_EQ(AreaFiling::file(std::make_shared<const TarvikState>(settled), {}, brain, Date{9}, {}),
              (std::map<Uuid, std::optional<std::string>>{{rowID(1), "a2"}}));
    EXPECT_EQ(brain.asked().size(), 1u);
}

TEST(AreaFiling, NoAreaOrAFailureDecidesNothing) {
    TarvikState state = sampleState();
    FakeBrain brain;
    brain.answerWith(BrainResponse{});
    try {
        AreaFiling::file(std::make_shared<const TarvikState>(state), {}, brain, Date{9}, {});
        ADD_FAILURE() << "no error";
    } catch (const CodexBrainError& error) {
        EXPECT_EQ(error, CodexBrainError::invalidResponse("the area filing returned no rows"));
    }
    std::stop_source stopped;
    stopped.request_stop();
    EXPECT_THROW(AreaFiling::file(std::make_shared<const TarvikState>(state), {}, brain, Date{9},
                                  stopped.get_token()),
                 CodexBrainError);

    state.workstreamMap.areas.clear();
    EXPECT_TRUE(AreaFiling::file(std::make_shared<const TarvikState>(state), {}, brain, Date{9}, {}).empty());
    EXPECT_EQ(brain.asked().size(), 1u);
}

}  // namespace
}  // namespace tarvik
