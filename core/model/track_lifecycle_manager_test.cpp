#include "model/track_lifecycle_manager.hpp"

#include <gtest/gtest.h>

#include <set>

#include "model/row_index.hpp"
#include "support/state_samples.hpp"

namespace tarvik {
namespace {

using testing::sampleRow;
using testing::sampleState;
using testing::sampleTrack;

const Date now{1'800'000'000};
const Date earlier{1'750'000'000};
const Date latest{1'760'000'000};

TEST(TrackLifecycleManager, TracksFollowTheirRows) {
    const PendingThread open = sampleRow("open");
    const PendingThread postponed = sampleRow("postponed", ThreadStatus::postponed);
    const PendingThread doneEarly = sampleRow("done early", ThreadStatus::resolved, earlier);
    const PendingThread doneLate = sampleRow("done late", ThreadStatus::resolved, latest);
    const PendingThread expired = sampleRow("expired", ThreadStatus::expired, Date{1'790'000'000});
    const Uuid gone = Uuid::random();

    enum class Outcome { unchanged, reopened, completed, stamped, removed };
    const struct {
        const char* name;
        std::vector<Uuid> members;
        TrackStatus status;
        bool hasCompletedAt;
        Outcome outcome;
        Date completedAt;
    } cases[] = {
        {"open track with an open row", {doneEarly.id, open.id}, TrackStatus::open, false, Outcome::unchanged, {}},
        {"postponed rows count as open", {postponed.id}, TrackStatus::open, false, Outcome::unchanged, {}},
        {"completed track with an open row reopens", {doneEarly.id, postponed.id}, TrackStatus::completed, true,
         Outcome::reopened, {}},
        {"done rows complete at their latest sighting", {doneLate.id, doneEarly.id, gone}, TrackStatus::open, false,
         Outcome::completed, latest},
        {"one resolved and one expired row completes", {expired.id, doneEarly.id}, TrackStatus::open, false,
         Outcome::completed, Date{1'790'000'000}},
        {"only expired rows: removed", {expired.id}, TrackStatus::open, false, Outcome::removed, {}},
        {"only gone rows: removed", {gone}, TrackStatus::open, false, Outcome::removed, {}},
        {"no members: removed", {}, TrackStatus::open, false, Outcome::removed, {}},
        {"completed without a time gets its latest activity", {doneEarly.id}, TrackStatus::completed, false,
         Outcome::stamped, earlier},
        {"completed without a time or rows gets now", {gone}, TrackStatus::completed, false, Outcome::stamped, now},
        {"completed with a time stays", {expired.id}, TrackStatus::completed, true, Outcome::unchanged, {}},
    };
    for (const auto& c : cases) {
        Track track = sampleTrack("T", c.members, c.status);
        if (c.hasCompletedAt) track.completedAt = Date{1'695'000'000};
        track.situationRetryCount = 2;
        track.situationRetryAt = Date{1'696'000'000};
        const TarvikState before = sampleState({open, postponed, doneEarly, doneLate, expired}, {track});
        const TarvikState after = TrackLifecycleManager().applying(before, now);
        EXPECT_EQ(after.pendingThreads, before.pendingThreads) << c.name;
        if (c.outcome == Outcome::removed) {
            EXPECT_TRUE(after.tracks.empty()) << c.name;
            continue;
        }
        ASSERT_EQ(after.tracks.size(), 1u) << c.name;
        const Track& result = after.tracks[0];
        Track expected = track;
        switch (c.outcome) {
            case Outcome::unchanged:
                break;
            case Outcome::reopened:
                // The situation retry state stays as it was.
                expected.status = TrackStatus::open;
                expected.completedAt.reset();
                expected.updatedAt = now;
                break;
            case Outcome::completed:
                expected.status = TrackStatus::completed;
                expected.completedAt = c.completedAt;
                expected.updatedAt = c.completedAt;
                expected.situationRetryCount = 0;
                expected.situationRetryAt.reset();
                break;
            case Outcome::stamped:
                expected.completedAt = c.completedAt;
                expected.updatedAt = c.completedAt;
                break;
            case Outcome::removed:
                break;
        }
        EXPECT_EQ(result, expected) << c.name;
        EXPECT_EQ(TrackLifecycleManager().applying(after, Date{1'900'000'000}), after) << c.name << ": idempotent";
    }
}

TEST(TrackLifecycleManager, RemovalKeepsTheOtherTracksInOrder) {
    const PendingThread open = sampleRow("open");
    const TarvikState state = sampleState({open}, {sampleTrack("first", {open.id}), sampleTrack("second", {}),
                                                   sampleTrack("third", {open.id})});
    const TarvikState after = TrackLifecycleManager().applying(state, now);
    ASSERT_EQ(after.tracks.size(), 2u);
    EXPECT_EQ(after.tracks[0].title, "first");
    EXPECT_EQ(after.tracks[1].title, "third");
}

TEST(TrackLifecycleManager, TheFirstRowOfAnIdCounts) {
    PendingThread closed = sampleRow("closed", ThreadStatus::resolved, earlier);
    PendingThread openTwin = sampleRow("open twin");
    openTwin.id = closed.id;
    const TarvikState state = sampleState({closed, openTwin}, {sampleTrack("T", {closed.id})});
    const TarvikState after = TrackLifecycleManager().applying(state, now);
    ASSERT_EQ(after.tracks.size(), 1u);
    EXPECT_EQ(after.tracks[0].status, TrackStatus::completed);
    EXPECT_EQ(after.tracks[0].completedAt, earlier);
}

// Ids that differ in only a few bytes crowd the same places of the table unless its search
// goes on past them: every row is still found, as the first of its id, and no other id is.
TEST(RowIndex, FindsEachIdAsItsFirstRow) {
    const struct {
        const char* name;
        Uuid (*id)(uint32_t n);
    } shapes[] = {
        {"random", [](uint32_t) { return Uuid::random(); }},
        {"a count in the last bytes",
         [](uint32_t n) {
             Uuid id;
             id.bytes[14] = static_cast<uint8_t>(n >> 8);
             id.bytes[15] = static_cast<uint8_t>(n);
             return id;
         }},
        {"a count in the first bytes",
         [](uint32_t n) {
             Uuid id;
             id.bytes[0] = static_cast<uint8_t>(n >> 8);
             id.bytes[1] = static_cast<uint8_t>(n);
             return id;
         }},
    };
    for (const auto& shape : shapes) {
        RowList rows;
        std::vector<Uuid> ids;
        for (uint32_t n = 0; n < 3000; ++n) {
            ids.push_back(shape.id(n + 1));
            PendingThread row = sampleRow("first " + std::to_string(n));
            row.id = ids.back();
            rows.push_back(std::move(row));
        }
        for (uint32_t n = 0; n < 3000; n += 3) {
            PendingThread again = sampleRow("again " + std::to_string(n));
            again.id = ids[n];
            rows.push_back(std::move(again));
        }
        const RowIndex index(rows);
        EXPECT_EQ(index.size(), ids.size()) << shape.name;
        std::set<size_t> slots;
        for (uint32_t n = 0; n < ids.size(); ++n) {
            const PendingThread* found = index.find(ids[n]);
            ASSERT_NE(found, nullptr) << shape.name << " " << n;
            EXPECT_EQ(found->title, "first " + std::to_string(n)) << shape.name;
            const std::optional<size_t> slot = index.slotOf(ids[n]);
            ASSERT_TRUE(slot) << shape.name;
            EXPECT_EQ(&index.at(*slot), found) << shape.name;
            slots.insert(*slot);
        }
        EXPECT_EQ(slots.size(), ids.size()) << shape.name;
        EXPECT_EQ(*slots.rbegin(), ids.size() - 1) << shape.name;
        EXPECT_FALSE(index.contains(shape.id(5000))) << shape.name;
        EXPECT_FALSE(index.contains(Uuid{})) << shape.name;
    }
    EXPECT_FALSE(RowIndex(RowList{}).contains(Uuid::random()));
    EXPECT_FALSE(RowIndex().contains(Uuid::random()));
}

}  // namespace
}  // namespace tarvik
