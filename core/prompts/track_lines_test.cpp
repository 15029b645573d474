#include <gtest/gtest.h>

#include "prompts/brain_prompt_builder.hpp"
#include "prompts/prompt_test_support.hpp"

namespace tarvik {
namespace {

using testing::berlinBuilder;
using testing::fixedID;
using testing::promptNow;
using testing::promptRow;

Track track(int number, std::string title, std::vector<Uuid> members, TrackStatus status = TrackStatus::open) {
    Track made;
    made.id = fixedID(number);
    made.title = std::move(title);
    made.situation = "Moving.";
    made.memberThreadIDs = std::move(members);
    made.status = status;
    return made;
}

TEST(TrackLinesTest, TaskPassFormAndSelection) {
    const auto builder = berlinBuilder();
    const std::vector<PendingThread> rows = {promptRow(1, "A"), promptRow(2, "B")};
    Track due = track(50, "Due", {fixedID(1)});
    due.situationRetryAt = promptNow;
    Track later = track(51, "Later", {fixedID(2)});
    later.situationRetryAt = promptNow.addingSeconds(1);
    const Track none = track(52, "None", {fixedID(2)});
    const std::vector<Track> tracks = {due, later, none};

    EXPECT_EQ(builder.trackLines(tracks, rows, {}, promptNow, BrainPurpose::threadDiscovery, std::nullopt),
              "- id=00000000-0000-4000-8000-000000000050 title=Due situationRetryDue=true situation=Moving.\n"
              "- id=00000000-0000-4000-8000-000000000051 title=Later situationRetryDue=false situation=Moving.\n"
              "- id=00000000-0000-4000-8000-000000000052 title=None situationRetryDue=false situation=Moving.");
    EXPECT_EQ(builder.trackLines(tracks, rows, {}, promptNow, BrainPurpose::threadDiscovery, std::set<Uuid>{fixedID(1)}),
              "- id=00000000-0000-4000-8000-000000000050 title=Due situationRetryDue=true situation=Moving.");
    EXPECT_EQ(builder.trackLines(tracks, rows, {}, promptNow, BrainPurpose::threadDiscovery, std::set<Uuid>{fixedID(9)}),
              "(none; no row sent in full is in a track)");
    EXPECT_EQ(builder.trackLines({track(53, "Old", {}, TrackStatus::completed)}, rows, {}, promptNow,
                                 BrainPurpose::threadDiscovery, std::nullopt),
              "(none; keep unrelated threads loose)");
}

TEST(TrackLinesTest, ChatFormListsOpenMembersUnderThePersonsName) {
    const std::vector<PendingThread> rows = {promptRow(1, "Open one"), promptRow(2, "Closed", promptNow,
                                                                                  ThreadStatus::resolved)};
    Track named = track(50, "Shop work", {fixedID(1), fixedID(2), fixedID(3)});
    named.workstreamID = "e1";
    WorkstreamMap map;
    map.workstreams.push_back(WorkstreamMap::Workstream{"e1", "t", "m", std::nullopt, "Checkout", "a1", {}, {}});
    const Track empty = track(51, "Quiet", {fixedID(2)});
    EXPECT_EQ(berlinBuilder().trackLines({named, empty}, rows, map, promptNow, BrainPurpose::chat, std::nullopt),
              "- Checkout (Tarvik's title: Shop work): Moving. members=[Open one]\n- Quiet: Moving. members=[]");
}

TEST(TrackLinesTest, ShortNamesAndFilingRowLines) {
    PendingThread first = promptRow(7, "Seven", promptNow);
    PendingThread second = promptRow(3, "Three", promptNow);
    second.detectedAt = first.detectedAt;
    second.status = ThreadStatus::postponed;
    second.sourceApp = "Mail";
    second.workPresentation = WorkPresentation{};
    second.workPresentation->summary = "Waiting on Ana.";
    PendingThread earliest = promptRow(9, "Nine", promptNow.addingSeconds(-100000));
    PendingThread closed = promptRow(1, "Closed", promptNow, ThreadStatus::resolved);
    TarvikState state;
    state.pendingThreads = {first, second, earliest, closed};
    state.tracks = {track(60, "A", {fixedID(3)}), track(61, "B", {}, TrackStatus::completed),
                    track(62, "C", {fixedID(7)})};

    const auto open = BrainPromptBuilder::trackReviewOpenRows(state);
    ASSERT_EQ(open.size(), 3u);
    EXPECT_EQ(open[0].title, "Nine");
    EXPECT_EQ(open[1].title, "Three");
    EXPECT_EQ(open[2].title, "Seven");
    const auto names = BrainPromptBuilder::shortNames(state);
    EXPECT_EQ(names.at(fixedID(9)), "r1");
    EXPECT_EQ(names.at(fixedID(3)), "r2");
    EXPECT_EQ(names.at(fixedID(60)), "t1");
    EXPECT_EQ(names.at(fixedID(62)), "t2");
    EXPECT_FALSE(names.count(fixedID(1)));
    EXPECT_FALSE(names.count(fixedID(61)));

    std::map<Uuid, std::string> partial = names;
    partial.erase(fixedID(62));
    EXPECT_EQ(berlinBuilder().trackReviewRowLines(open, state, promptNow, partial),
              "- id=r1 track=loose title=Nine lastSeen=2027-03-04T06:13:20.000+0100 summary=Summary of Nine.\n"
              "- id=r2 track=t1 title=Three app=Mail workState=active lastSeen=2027-03-05T10:00:00.000+0100 "
              "summary=Waiting on Ana.\n"
              "- id=r3 track=00000000-0000-4000-8000-000000000062 title=Seven "
              "lastSeen=2027-03-05T10:00:00.000+0100 summary=Summary of Seven.");
    EXPECT_EQ(berlinBuilder().trackReviewRowLines({}, state, promptNow, names), "(none)");
}

}  // namespace
}  // namespace tarvik
