#include "brain/observation_provenance_manager.hpp"

#include <gtest/gtest.h>

#include <limits>

#include "support/observation_samples.hpp"
#include "support/state_samples.hpp"

namespace tarvik {
namespace {

using testing::sampleRow;
using testing::sampleState;
using testing::sampleTrack;

const ObservationProvenanceManager provenance;

PendingThread citing(std::string title, std::vector<std::string> ids, ThreadStatus status = ThreadStatus::pending) {
    PendingThread row = sampleRow(std::move(title), status);
    row.sourceObservationIDs = std::move(ids);
    return row;
}

WorkDestination destinationFrom(std::string id) {
    WorkDestination destination;
    destination.url = "https://example.com/doc";
    destination.sourceObservationID = std::move(id);
    return destination;
}

TEST(ObservationProvenanceManager, ListsEveryCitedIdOnce) {
    PendingThread first = citing("first", {"a", "b"});
    first.destination = destinationFrom("c");
    const PendingThread second = citing("second", {"b"});
    HeldWorkCandidate candidate;
    candidate.sourceObservationIDs = {"e", "a"};
    Track track = sampleTrack("track", {});
    track.sourceObservationIDs = {"b", "d"};
    TarvikState state = sampleState({first, second}, {track});
    state.heldWorkCandidates = {candidate};
    EXPECT_EQ(provenance.allSourceObservationIDs(state), (std::vector<std::string>{"a", "b", "c", "e", "d"}));
}

TEST(ObservationProvenanceManager, RemovingSourcesCountsThemAsUnavailable) {
    PendingThread row = citing("row", {"a", "b"});
    row.unavailableSourceObservationCount = 2;
    row.anchors = {WorkAnchor{"INV-1", "invoice", "anchor-only"}, WorkAnchor{"INV-2", "invoice", "a"}};
    row.destination = destinationFrom("elsewhere");
    row.interpretation = WorkInterpretation{"s", "i", "u", {}, {"a", "x", "y"}};
    PendingThread other = citing("other", {"keep"});
    other.destination = destinationFrom("keep");
    other.interpretation = WorkInterpretation{"s", "i", "u", {}, {"keep"}};
    HeldWorkCandidate candidate;
    candidate.sourceObservationIDs = {"b", "keep"};
    candidate.interpretation = WorkInterpretation{"s", "i", "u", {}, {"y"}};
    Track track = sampleTrack("track", {});
    track.sourceObservationIDs = {"b"};
    TarvikState state = sampleState({row, other}, {track});
    state.heldWorkCandidates = {candidate};
    state.todoEntries = {TodoEntry{row.id, Date{1}}};

    const TarvikState result = provenance.removingSources({"b", "e", "anchor-only", "elsewhere", "y"}, state);
    const PendingThread& changed = result.pendingThreads[0];
    EXPECT_EQ(changed.sourceObservationIDs, std::vector<std::string>{"a"});
    // Only cited ids count: the anchor's and the destination's ids do not.
    EXPECT_EQ(changed.unavailableSourceObservationCount, 3);
    EXPECT_EQ(changed.anchors, (std::vector<WorkAnchor>{WorkAnchor{"INV-2", "invoice", "a"}}));
    EXPECT_FALSE(changed.destination);
    EXPECT_FALSE(changed.interpretation);
    EXPECT_EQ(result.pendingThreads[1], other);
    EXPECT_EQ(result.heldWorkCandidates[0].sourceObservationIDs, std::vector<std::string>{"keep"});
    EXPECT_FALSE(result.heldWorkCandidates[0].interpretation);
    EXPECT_TRUE(result.tracks[0].sourceObservationIDs.empty());
    EXPECT_EQ(result.tracks[0].unavailableSourceObservationCount, 1);
    EXPECT_EQ(result.todoEntries, state.todoEntries);

    EXPECT_EQ(provenance.removingSources({}, state), state);
    EXPECT_EQ(provenance.removingSources({"nobody cites this"}, state), state);
}

TEST(ObservationProvenanceManager, RowsNotCitingARemovedSourceStayShared) {
    // A state of thousands of rows keeps one copy of each row a removal leaves alone.
    const TarvikState state = sampleState({citing("cites", {"gone"}), citing("other", {"kept"})}, {});
    const TarvikState result = provenance.removingSources({"gone"}, state);
    EXPECT_NE(&result.pendingThreads[0], &state.pendingThreads[0]);
    EXPECT_EQ(&result.pendingThreads[1], &state.pendingThreads[1]);
}

TEST(ObservationProvenanceManager, UnavailableCountsStopAtTheLargestNumber) {
    constexpr int64_t largest = std::numeric_limits<int64_t>::max();
    PendingThread row = citing("row", {"a", "b"});
    row.unavailableSourceObservationCount = largest - 1;
    Track track = sampleTrack("track", {});
    track.sourceObservationIDs = {"a", "b"};
    track.unavailableSourceObservationCount = largest;
    const TarvikState state = sampleState({row}, {track});

    const TarvikState result = provenance.removingSources({"a", "b"}, state);
    EXPECT_EQ(result.pendingThreads[0].unavailableSourceObservationCount, largest);
    EXPECT_EQ(result.tracks[0].unavailableSourceObservationCount, largest);
    const auto entries = provenance.resolvedEntries(state, {});
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0].unavailableSourceCount, largest);
    EXPECT_EQ(entries[1].unavailableSourceCount, largest);
}

TEST(ObservationProvenanceManager, ImpactNamesOpenRowsLeftWithoutAStoredSource) {
    const struct {
        const char* name;
        std::vector<std::string> cited;
        ThreadStatus status;
        std::unordered_set<std::string> removing;
        std::unordered_set<std::string> stored;
        bool sourceless;
    } cases[] = {
        {"one of two stored ids", {"a", "b"}, ThreadStatus::pending, {"a"}, {"a", "b"}, false},
        {"both stored ids", {"a", "b"}, ThreadStatus::pending, {"a", "b"}, {"a", "b"}, true},
        {"the only stored id of two", {"a", "gone"}, ThreadStatus::pending, {"a"}, {"a"}, true},
        {"postponed counts as open", {"a"}, ThreadStatus::postponed, {"a"}, {"a"}, true},
        {"resolved is never reported", {"a"}, ThreadStatus::resolved, {"a"}, {"a"}, false},
        {"expired is never reported", {"a"}, ThreadStatus::expired, {"a"}, {"a"}, false},
        {"already without a stored id", {"gone"}, ThreadStatus::pending, {"gone"}, {}, false},
        {"cites nothing", {}, ThreadStatus::pending, {"a"}, {"a"}, false},
    };
    for (const auto& c : cases) {
        const PendingThread row = citing("row", c.cited, c.status);
        const auto impact = provenance.impact(c.removing, c.stored, sampleState({sampleRow("bystander"), row}));
        const ObservationProvenanceImpact expected =
            c.sourceless ? ObservationProvenanceImpact{{row.id}, {"row"}} : ObservationProvenanceImpact{};
        EXPECT_EQ(impact, expected) << c.name;
    }
}

TEST(ObservationProvenanceManager, ResolvedEntries) {
    PendingThread sameTwice = citing("same twice", {"a"}, ThreadStatus::resolved);
    sameTwice.destination = destinationFrom("a");
    sameTwice.unavailableSourceObservationCount = 4;
    PendingThread partly = citing("partly", {"a", "x"});
    partly.unavailableSourceObservationCount = 2;
    const PendingThread nothing = citing("nothing", {});
    Track track = sampleTrack("track", {});
    track.sourceObservationIDs = {"long", "long"};
    const TarvikState state = sampleState({sameTwice, partly, nothing}, {track});
    const std::vector<Observation> observations{
        testing::sampleObservation("a", 1'700'000'000, "Safari", "Invoice", "short text"),
        testing::sampleObservation("long", 1'700'000'100, "Mail", "Inbox", std::string(700, 'm')),
    };

    const auto entries = provenance.resolvedEntries(state, observations);
    ASSERT_EQ(entries.size(), 4u);
    const auto sourceA = ResolvedProvenanceSource{"a", Date{1'700'000'000}, "Safari", "Invoice", "short text"};
    EXPECT_EQ(entries[0], ResolvedProvenanceEntry::make(ResolvedProvenanceEntry::Kind::thread, sameTwice.id.text(),
                                                        "same twice", {sourceA}, 4));
    EXPECT_EQ(entries[1], ResolvedProvenanceEntry::make(ResolvedProvenanceEntry::Kind::thread, partly.id.text(), "partly",
                                                        {sourceA}, 3));
    EXPECT_EQ(entries[2], ResolvedProvenanceEntry::make(ResolvedProvenanceEntry::Kind::thread, nothing.id.text(),
                                                        "nothing", {}, 0));
    EXPECT_EQ(entries[3].kind, ResolvedProvenanceEntry::Kind::track);
    EXPECT_EQ(entries[3].id, track.id.text());
    // A track's list is taken as listed, repeats included.
    ASSERT_EQ(entries[3].sources.size(), 2u);
    EXPECT_EQ(entries[3].sources[0].excerpt, std::string(500, 'm'));
    EXPECT_EQ(entries[3].unavailableSourceCount, 0);
}

}  // namespace
}  // namespace tarvik
