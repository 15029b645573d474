#include "activity/activity_segmenter.hpp"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace tarvik {
namespace {

using Boundary = ActivityEpisodeBoundary;

ActivityEvidence seen(const std::string& id, double at, const std::string& title, const std::string& app = "Mail") {
    return ActivityEvidence::observation(id, Date{at}, ActivityContext(app, title));
}
ActivityEvidence present(double at, const std::string& title, const std::string& app = "Mail") {
    return ActivityEvidence::presence(Date{at}, ActivityContext(app, title));
}
ActivityEvidence behind(const std::string& id, double at) { return ActivityEvidence::backgroundObservation(id, Date{at}); }
ActivityEvidence edge(Boundary kind, double at) { return ActivityEvidence::boundary(kind, Date{at}); }

// What the memory database holds after storing each change: records by id as the store
// upserts them (a segment keeps its first context and start), links and transitions once.
struct Stored {
    struct Episode {
        double start, end;
        std::optional<Boundary> boundary;
        bool operator==(const Episode&) const = default;
    };
    struct Segment {
        std::string episode, title;
        double start, end;
        int64_t count;
        bool operator==(const Segment&) const = default;
    };
    struct Transition {
        std::string from, to;
        double at;
        bool operator==(const Transition&) const = default;
    };
    std::map<std::string, Episode> episodes;
    std::map<std::string, Segment> segments;
    std::map<std::string, Transition> transitions;
    std::vector<std::pair<std::string, std::string>> links;

    void apply(const ActivityDerivationChange& change) {
        for (const auto& e : change.episodes) episodes[e.id] = {e.startedAt.secondsSince1970, e.endedAt.secondsSince1970, e.boundary};
        for (const auto& s : change.segments) {
            auto [it, inserted] = segments.try_emplace(
                s.id, Segment{s.episodeID, s.context.windowName, s.startedAt.secondsSince1970, 0, 0});
            it->second.end = s.endedAt.secondsSince1970;
            it->second.count = s.observationCount;
        }
        for (const auto& t : change.transitions) {
            transitions.try_emplace(t.id, Transition{t.fromSegmentID, t.toSegmentID, t.occurredAt.secondsSince1970});
        }
        for (const auto& l : change.observationLinks) {
            const std::pair link{l.segmentID, l.observationID};
            if (std::find(links.begin(), links.end(), link) == links.end()) links.push_back(link);
        }
    }
};

struct Case {
    const char* name;
    std::vector<std::vector<ActivityEvidence>> calls;
    std::map<std::string, Stored::Episode> episodes;
    std::map<std::string, Stored::Segment> segments;
    std::map<std::string, Stored::Transition> transitions = {};
    std::vector<std::pair<std::string, std::string>> links = {};
};

// Ids are drawn in the order episode, segment, transition: "1", "2", … With a 15-second poll
// the merge window is 90 seconds.
TEST(ActivitySegmenter, EvidenceSequencesGiveEpisodesSegmentsAndTransitions) {
    const Case cases[] = {
        {"one context within the merge window continues one segment",
         {{seen("a", 0, "Inbox"), seen("b", 90, "Inbox")}},
         {{"1", {0, 90, std::nullopt}}},
         {{"2", {"1", "Inbox", 0, 90, 2}}},
         {},
         {{"2", "a"}, {"2", "b"}}},
        {"past the merge window the same context opens a second segment without a transition",
         {{seen("a", 0, "Inbox")}, {seen("b", 91, "Inbox")}},
         {{"1", {0, 91, std::nullopt}}},
         {{"2", {"1", "Inbox", 0, 90, 1}}, {"3", {"1", "Inbox", 91, 91, 1}}},
         {},
         {{"2", "a"}, {"3", "b"}}},
        {"another context closes the segment at the switch and adds a transition",
         {{seen("a", 0, "Inbox"), seen("b", 30, "Inbox")}, {seen("c", 60, "Draft")}},
         {{"1", {0, 60, std::nullopt}}},
         {{"2", {"1", "Inbox", 0, 60, 2}}, {"3", {"1", "Draft", 60, 60, 1}}},
         {{"4", {"2", "3", 60}}},
         {{"2", "a"}, {"2", "b"}, {"3", "c"}}},
        {"a gap of 1200 seconds ends the episode as idle at its last evidence",
         {{seen("a", 0, "Inbox")}, {seen("b", 1200, "Inbox")}},
         {{"1", {0, 90, Boundary::idle}}, {"3", {1200, 1200, std::nullopt}}},
         {{"2", {"1", "Inbox", 0, 90, 1}}, {"4", {"3", "Inbox", 1200, 1200, 1}}},
         {},
         {{"2", "a"}, {"4", "b"}}},
        {"a gap just under 1200 seconds keeps the episode",
         {{seen("a", 0, "Inbox")}, {seen("b", 1199, "Inbox")}},
         {{"1", {0, 1199, std::nullopt}}},
         {{"2", {"1", "Inbox", 0, 90, 1}}, {"3", {"1", "Inbox", 1199, 1199, 1}}},
         {},
         {{"2", "a"}, {"3", "b"}}},
        {"a lock ends the episode at the lock and the segment a merge window after its evidence",
         {{seen("a", 100, "Inbox")}, {edge(Boundary::sessionLocked, 300)}, {seen("b", 310, "Inbox")}},
         {{"1", {100, 300, Boundary::sessionLocked}}, {"3", {310, 310, std::nullopt}}},
         {{"2", {"1", "Inbox", 100, 190, 1}}, {"4", {"3", "Inbox", 310, 310, 1}}},
         {},
         {{"2", "a"}, {"4", "b"}}},
        {"a lock hours later closes at the lock without an idle close first",
         {{seen("a", 0, "Inbox")}, {edge(Boundary::sessionLocked, 10'000), seen("b", 10'010, "Inbox")}},
         {{"1", {0, 10'000, Boundary::sessionLocked}}, {"3", {10'010, 10'010, std::nullopt}}},
         {{"2", {"1", "Inbox", 0, 90, 1}}, {"4", {"3", "Inbox", 10'010, 10'010, 1}}},
         {},
         {{"2", "a"}, {"4", "b"}}},
        {"sleep and wake: the wake closes the episode, the next capture opens another",
         {{seen("a", 0, "Inbox"), seen("b", 15, "Inbox")}, {edge(Boundary::sessionWoke, 5000), seen("c", 5001, "Inbox")}},
         {{"1", {0, 5000, Boundary::sessionWoke}}, {"3", {5001, 5001, std::nullopt}}},
         {{"2", {"1", "Inbox", 0, 105, 2}}, {"4", {"3", "Inbox", 5001, 5001, 1}}},
         {},
         {{"2", "a"}, {"2", "b"}, {"4", "c"}}},
        {"a boundary with nothing open changes nothing, and earlier evidence is then skipped",
         {{edge(Boundary::sessionUnlocked, 50)}, {seen("a", 40, "Inbox")}},
         {},
         {}},
        {"a title that only changes its unread count stays in one segment",
         {{seen("a", 0, "(3) Inbox – Mail"), seen("b", 15, "(4) Inbox – Mail"), seen("c", 30, "Inbox – Mail")}},
         {{"1", {0, 30, std::nullopt}}},
         {{"2", {"1", "3) Inbox – Mail", 0, 30, 3}}},
         {},
         {{"2", "a"}, {"2", "b"}, {"2", "c"}}},
        {"two windows alternating quickly give a segment and a transition per switch",
         {{seen("a", 0, "Inbox"), seen("b", 15, "Draft")}, {seen("c", 30, "Inbox"), seen("d", 45, "Draft")}},
         {{"1", {0, 45, std::nullopt}}},
         {{"2", {"1", "Inbox", 0, 15, 1}},
          {"3", {"1", "Draft", 15, 30, 1}},
          {"5", {"1", "Inbox", 30, 45, 1}},
          {"7", {"1", "Draft", 45, 45, 1}}},
         {{"4", {"2", "3", 15}}, {"6", {"3", "5", 30}}, {"8", {"5", "7", 45}}},
         {{"2", "a"}, {"3", "b"}, {"5", "c"}, {"7", "d"}}},
        {"presence and a capture at one moment make one segment counting the capture only",
         {{present(0, "Inbox"), seen("a", 0, "Inbox")}},
         {{"1", {0, 0, std::nullopt}}},
         {{"2", {"1", "Inbox", 0, 0, 1}}},
         {},
         {{"2", "a"}}},
        {"presence alone counts nothing and links nothing",
         {{present(0, "Inbox"), present(15, "Inbox")}},
         {{"1", {0, 15, std::nullopt}}},
         {{"2", {"1", "Inbox", 0, 15, 0}}}},
        {"a capture handed over again at the same moment is skipped",
         {{seen("a", 10, "Inbox")}, {seen("a", 10, "Inbox")}},
         {{"1", {10, 10, std::nullopt}}},
         {{"2", {"1", "Inbox", 10, 10, 1}}},
         {},
         {{"2", "a"}}},
        {"background captures link to the open segment when not older than its start",
         {{seen("a", 100, "Inbox")}, {behind("x", 100), behind("y", 99), seen("b", 120, "Inbox"), behind("z", 110)}},
         {{"1", {100, 120, std::nullopt}}},
         {{"2", {"1", "Inbox", 100, 120, 2}}},
         {},
         {{"2", "a"}, {"2", "x"}, {"2", "z"}, {"2", "b"}}},
        {"a boundary given before a capture at the same moment closes the episode first",
         {{seen("a", 0, "Inbox")}, {edge(Boundary::sessionLocked, 50), seen("b", 50, "Inbox")}},
         {{"1", {0, 50, Boundary::sessionLocked}}, {"3", {50, 50, std::nullopt}}},
         {{"2", {"1", "Inbox", 0, 50, 1}}, {"4", {"3", "Inbox", 50, 50, 1}}},
         {},
         {{"2", "a"}, {"4", "b"}}},
    };
    for (const Case& c : cases) {
        int next = 0;
        ActivitySegmenter segmenter(15, [&] { return std::to_string(++next); });
        Stored stored;
        for (const auto& call : c.calls) stored.apply(segmenter.consume(call));
        EXPECT_EQ(stored.episodes, c.episodes) << c.name;
        EXPECT_EQ(stored.segments, c.segments) << c.name;
        EXPECT_EQ(stored.transitions, c.transitions) << c.name;
        EXPECT_EQ(stored.links, c.links) << c.name;
    }
}

TEST(ActivitySegmenter, MergeWindowIsSixPollIntervals) {
    EXPECT_EQ(ActivitySegmenter(15).mergeWindow(), 90);
    EXPECT_EQ(ActivitySegmenter(30).mergeWindow(), 180);
}

TEST(ActivitySegmenter, OneCallsChangeHoldsEachRecordOnceInItsLastState) {
    int next = 0;
    ActivitySegmenter segmenter(15, [&] { return std::to_string(++next); });
    // Opened and closed in one call: the episode appears once, closed.
    const ActivityDerivationChange change =
        segmenter.consume({seen("a", 0, "Inbox"), seen("b", 10, "Inbox"), seen("b", 10, "Inbox"),
                           edge(Boundary::sessionLocked, 20)});
    ASSERT_EQ(change.episodes.size(), 1u);
    EXPECT_EQ(change.episodes[0].boundary, Boundary::sessionLocked);
    ASSERT_EQ(change.segments.size(), 1u);
    EXPECT_EQ(change.segments[0].observationCount, 2);
    EXPECT_EQ(change.observationLinks.size(), 2u);

    // Only continuing: the open segment and episode with the new end, and the new link.
    const ActivityDerivationChange opened = segmenter.consume({seen("c", 30, "Inbox")});
    const ActivityDerivationChange continued = segmenter.consume({seen("d", 40, "Inbox")});
    ASSERT_EQ(continued.segments.size(), 1u);
    EXPECT_EQ(continued.segments[0].id, opened.segments[0].id);
    EXPECT_EQ(continued.segments[0].endedAt, Date{40});
    ASSERT_EQ(continued.episodes.size(), 1u);
    EXPECT_EQ(continued.episodes[0].endedAt, Date{40});
    EXPECT_EQ(continued.observationLinks, (std::vector<ActivitySegmentObservation>{{opened.segments[0].id, "d"}}));

    EXPECT_TRUE(segmenter.consume({}).isEmpty());
}

TEST(ActivityDerivationChange, NormalizedKeepsFirstPlaceAndLastVersion) {
    ActivityDerivationChange change;
    change.segments = {{.id = "s1", .observationCount = 1}, {.id = "s2"}, {.id = "s1", .observationCount = 3}};
    change.observationLinks = {{"s1", "a"}, {"s1", "a"}, {"s2", "a"}};
    const ActivityDerivationChange result = change.normalized();
    ASSERT_EQ(result.segments.size(), 2u);
    EXPECT_EQ(result.segments[0].id, "s1");
    EXPECT_EQ(result.segments[0].observationCount, 3);
    EXPECT_EQ(result.observationLinks, (std::vector<ActivitySegmentObservation>{{"s1", "a"}, {"s2", "a"}}));
}

}  // namespace
}  // namespace tarvik
