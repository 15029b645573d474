#include "model/state_maintenance.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>

#include "model/row_index.hpp"
#include "support/state_samples.hpp"

namespace tarvik {
namespace {

using testing::sampleRow;
using testing::sampleState;
using testing::sampleTrack;

// 2024-03-30T23:30:00Z: still the 30th in UTC, already the 31st (the day clocks go forward) in Berlin.
const Date now{1711841400};
constexpr double day = 86'400;

Date daysAgo(double days, double plusSeconds = 0) { return now.addingSeconds(-days * day + plusSeconds); }

std::vector<std::string> titles(const TarvikState& state) {
    std::vector<std::string> out;
    for (const auto& row : state.pendingThreads) out.push_back(row.title);
    return out;
}

TEST(StateMaintenance, RetentionCutsClosedRowsAndCompletedTracks) {
    const struct {
        const char* name;
        int64_t preference;
        std::optional<int64_t> passed;
        double cutoffDays;
    } cases[] = {
        {"preference of 30 days", 30, std::nullopt, 30},
        {"preference of 60 days", 60, std::nullopt, 60},
        {"an unknown preference counts as 90", 45, std::nullopt, 90},
        {"days passed in win over the preference", 90, 30, 30},
        {"unknown days passed in count as 90", 30, 7, 90},
    };
    for (const auto& c : cases) {
        const PendingThread atCutoff = sampleRow("at cutoff", ThreadStatus::resolved, daysAgo(c.cutoffDays));
        const PendingThread justBefore = sampleRow("just before", ThreadStatus::expired, daysAgo(c.cutoffDays, -1));
        const PendingThread oldPending = sampleRow("old pending", ThreadStatus::pending, daysAgo(365));
        const PendingThread oldPostponed = sampleRow("old postponed", ThreadStatus::postponed, daysAgo(365));
        Track oldTrack = sampleTrack("old track", {atCutoff.id}, TrackStatus::completed);
        oldTrack.completedAt = daysAgo(c.cutoffDays, -1);
        Track keptTrack = sampleTrack("kept track", {justBefore.id, atCutoff.id}, TrackStatus::completed);
        keptTrack.completedAt = daysAgo(c.cutoffDays);
        TarvikState state = sampleState({atCutoff, justBefore, oldPending, oldPostponed}, {oldTrack, keptTrack});
        state.preferences.historyRetentionDays = c.preference;
        state.todoEntries = {TodoEntry{oldPending.id, Date{1}}};
        state.closedTodoEntries = {ClosedTodoEntry{justBefore.id, daysAgo(1), std::nullopt}};

        const TarvikState result = StateMaintenance().applying(state, now, c.passed, "UTC");
        EXPECT_EQ(titles(result), (std::vector<std::string>{"at cutoff", "old pending", "old postponed"})) << c.name;
        ASSERT_EQ(result.tracks.size(), 1u) << c.name;
        EXPECT_EQ(result.tracks[0].title, "kept track") << c.name;
        // Members follow the rows that remain.
        EXPECT_EQ(result.tracks[0].memberThreadIDs, std::vector<Uuid>{atCutoff.id}) << c.name;
        // The To-do list is reconciled with the remaining rows.
        EXPECT_EQ(result.todoEntries, state.todoEntries) << c.name;
        EXPECT_TRUE(result.closedTodoEntries.empty()) << c.name;
    }
}

TEST(StateMaintenance, TracksFollowBeforeRowsAreRemoved) {
    // Both rows are removed, yet the lifecycle saw them first: the open track completed at their
    // latest sighting (old, so it goes too), while a recently completed track stays, empty.
    const PendingThread old = sampleRow("old", ThreadStatus::resolved, daysAgo(200));
    const PendingThread older = sampleRow("older", ThreadStatus::resolved, daysAgo(300));
    Track recent = sampleTrack("recent", {older.id}, TrackStatus::completed);
    recent.completedAt = daysAgo(1);
    const TarvikState state = sampleState({old, older}, {sampleTrack("open", {old.id}), recent});
    const TarvikState result = StateMaintenance().applying(state, now, std::nullopt, "UTC");
    EXPECT_TRUE(result.pendingThreads.empty());
    ASSERT_EQ(result.tracks.size(), 1u);
    EXPECT_EQ(result.tracks[0].title, "recent");
    EXPECT_TRUE(result.tracks[0].memberThreadIDs.empty());
}

TEST(StateMaintenance, CapsFeedbackAndHeldCandidates) {
    const auto feedback = [](size_t count) {
        std::vector<RowFeedback> list;
        for (size_t i = 0; i < count; ++i) list.push_back(RowFeedback{Uuid::random(), {}, RowActionOutcome::shown, {}, Date{double(i)}});
        return list;
    };
    TarvikState state;
    state.rowFeedback = feedback(201);
    TarvikState result = StateMaintenance().applying(state, now, std::nullopt, "UTC");
    EXPECT_EQ(result.rowFeedback, std::vector<RowFeedback>(state.rowFeedback.begin() + 1, state.rowFeedback.end()));
    state.rowFeedback = feedback(200);
    EXPECT_EQ(StateMaintenance().applying(state, now, std::nullopt, "UTC").rowFeedback, state.rowFeedback);

    const auto held = [](std::string title, Date at) {
        HeldWorkCandidate candidate;
        candidate.id = Uuid::random();
        candidate.title = std::move(title);
        candidate.heldAt = at;
        return candidate;
    };
    state = TarvikState{};
    state.heldWorkCandidates = {held("two hours", now.addingSeconds(-7200)), held("almost", now.addingSeconds(-7199)),
                                held("future", now.addingSeconds(60)), held("older", now.addingSeconds(-9000))};
    result = StateMaintenance().applying(state, now, std::nullopt, "UTC");
    ASSERT_EQ(result.heldWorkCandidates.size(), 2u);
    EXPECT_EQ(result.heldWorkCandidates[0].title, "almost");
    EXPECT_EQ(result.heldWorkCandidates[1].title, "future");

    state.heldWorkCandidates.clear();
    for (int i = 0; i < 51; ++i) state.heldWorkCandidates.push_back(held("c" + std::to_string(i), now));
    result = StateMaintenance().applying(state, now, std::nullopt, "UTC");
    ASSERT_EQ(result.heldWorkCandidates.size(), 50u);
    EXPECT_EQ(result.heldWorkCandidates.front().title, "c1");
}

TEST(StateMaintenance, AppliedChangeReferencesFollowTheMessagesKept) {
    const auto message = [](Date at) {
        ChatMessage made;
        made.id = Uuid::random();
        made.createdAt = at;
        return made;
    };
    const ChatMessage atCutoff = message(daysAgo(90));
    const ChatMessage tooOld = message(daysAgo(90, -1));
    const Uuid notInConversation = Uuid::random();
    TarvikState state;
    state.conversation = {atCutoff, tooOld};
    for (const Uuid& id : {atCutoff.id, tooOld.id, notInConversation}) {
        state.appliedChangeSummariesByMessageID[id] = {"Added to To-do: A"};
        state.appliedChangeReferencesByMessageID[id] = {AppliedChangeReference{"Added to To-do: A", AppliedChangeEntity::todo, Uuid::random()}};
    }
    const TarvikState result = StateMaintenance().applying(state, now, std::nullopt, "UTC");
    EXPECT_EQ(result.appliedChangeSummariesByMessageID.size(), 1u);
    EXPECT_TRUE(result.appliedChangeSummariesByMessageID.contains(atCutoff.id));
    EXPECT_EQ(result.appliedChangeReferencesByMessageID.size(), 1u);
    EXPECT_TRUE(result.appliedChangeReferencesByMessageID.contains(atCutoff.id));
    EXPECT_EQ(result.conversation, state.conversation);
}

TEST(StateMaintenance, PrioritiesExpireByTheLocalDay) {
    const struct {
        const char* timeZone;
        std::vector<std::string> untils;
        std::optional<size_t> kept;
    } cases[] = {
        {"UTC", {"2024-03-30", "2024-04-02"}, 2},
        {"Europe/Berlin", {"2024-03-30", "2024-04-02"}, 1},
        {"Europe/Berlin", {"2024-03-30", "2024-03-29"}, std::nullopt},
        {"America/New_York", {"2024-03-30"}, 1},
    };
    for (const auto& c : cases) {
        TarvikState state;
        std::vector<PriorityLine> lines;
        for (const auto& until : c.untils) lines.push_back(PriorityLine{Uuid::random(), "line", until});
        state.preferences.priorityLines = lines;
        const TarvikState result = StateMaintenance().applying(state, now, std::nullopt, c.timeZone);
        if (!c.kept) {
            EXPECT_FALSE(result.preferences.priorityLines) << c.timeZone;
            continue;
        }
        ASSERT_TRUE(result.preferences.priorityLines) << c.timeZone;
        EXPECT_EQ(result.preferences.priorityLines->size(), *c.kept) << c.timeZone;
    }
}

TEST(StateMaintenance, NotesTheFirstRealRowOnce) {
    TarvikState state = sampleState({sampleRow("old closed row", ThreadStatus::resolved, daysAgo(400))});
    state.preferences.firstRunGuideStartedAt = daysAgo(500);
    // The note sees the row before it is removed.
    TarvikState result = StateMaintenance().applying(state, now, std::nullopt, "UTC");
    EXPECT_EQ(result.preferences.firstRealRowSeenAt, now);
    EXPECT_TRUE(result.pendingThreads.empty());

    state.preferences.firstRealRowSeenAt = daysAgo(3);
    result = StateMaintenance().applying(state, now, std::nullopt, "UTC");
    EXPECT_EQ(result.preferences.firstRealRowSeenAt, daysAgo(3));
}

TEST(StateMaintenance, AnOrdinaryStateComesBackUnchanged) {
    TarvikState state = sampleState({sampleRow("row", ThreadStatus::pending, daysAgo(1))});
    state.todoEntries = {TodoEntry{state.pendingThreads[0].id, daysAgo(1)}};
    EXPECT_EQ(StateMaintenance().applying(state, now, std::nullopt, "UTC"), state);
    EXPECT_EQ(StateMaintenance().applying(state, now), state);
}

// The in-place form tells the save whether to publish a change: it must report every step's
// change and nothing else, exactly as comparing the maintained copy with the state would.
TEST(StateMaintenance, InPlaceReportsExactlyWhatChanged) {
    const PendingThread open = sampleRow("open", ThreadStatus::pending, daysAgo(1));
    const PendingThread resolved = sampleRow("resolved", ThreadStatus::resolved, daysAgo(2));
    const PendingThread oldClosed = sampleRow("old closed", ThreadStatus::resolved, daysAgo(400));
    const auto base = [&] {
        TarvikState state = sampleState({open, resolved}, {sampleTrack("track", {open.id})});
        state.todoEntries = {TodoEntry{open.id, daysAgo(1)}};
        return state;
    };
    const struct {
        const char* name;
        std::function<void(TarvikState&)> edit;
        bool changes;
    } cases[] = {
        {"an ordinary state", [](TarvikState&) {}, false},
        {"a track whose rows all closed completes", [&](TarvikState& s) { s.tracks.push_back(sampleTrack("done", {resolved.id})); }, true},
        {"a track without rows goes", [&](TarvikState& s) { s.tracks.push_back(sampleTrack("empty", {})); }, true},
        {"a completed track with an open row reopens",
         [&](TarvikState& s) {
             s.tracks[0].status = TrackStatus::completed;
             s.tracks[0].completedAt = daysAgo(1);
         },
         true},
        {"a completed track is given its completion time",
         [&](TarvikState& s) {
             Track done = sampleTrack("done", {resolved.id});
             done.status = TrackStatus::completed;
             s.tracks.push_back(std::move(done));
         },
         true},
        {"a completed track with its time stays",
         [&](TarvikState& s) {
             Track done = sampleTrack("done", {resolved.id});
             done.status = TrackStatus::completed;
             done.completedAt = daysAgo(2);
             s.tracks.push_back(std::move(done));
         },
         false},
        {"the first real row is noted", [&](TarvikState& s) { s.preferences.firstRunGuideStartedAt = daysAgo(3); }, true},
        {"an old closed row goes", [&](TarvikState& s) { s.pendingThreads.push_back(oldClosed); }, true},
        {"a member without its row goes",
         [&](TarvikState& s) {
             s.tracks[0].memberThreadIDs.push_back(Uuid::random());
         },
         true},
        {"an expired priority goes",
         [&](TarvikState& s) { s.preferences.priorityLines = std::vector<PriorityLine>{{Uuid::random(), "line", "2024-03-01"}}; },
         true},
        {"a kept priority stays",
         [&](TarvikState& s) { s.preferences.priorityLines = std::vector<PriorityLine>{{Uuid::random(), "line", "2024-04-30"}}; },
         false},
        {"a priority without an end stays",
         [&](TarvikState& s) { s.preferences.priorityLines = std::vector<PriorityLine>{{Uuid::random(), "line", std::nullopt}}; },
         false},
        {"an empty priority list is cleared",
         [&](TarvikState& s) { s.preferences.priorityLines = std::vector<PriorityLine>{}; },
         true},
        {"a repeated entry leaves the To-do list", [&](TarvikState& s) { s.todoEntries.push_back(TodoEntry{open.id, daysAgo(1)}); }, true},
        {"closed entries come newest first",
         [&](TarvikState& s) {
             s.pendingThreads.push_back(oldClosed);
             s.pendingThreads.back().lastObservedAt = daysAgo(1);
             s.closedTodoEntries = {ClosedTodoEntry{resolved.id, daysAgo(3), std::nullopt},
                                    ClosedTodoEntry{oldClosed.id, daysAgo(2), std::nullopt}};
         },
         true},
        {"closed entries newest first stay",
         [&](TarvikState& s) {
             s.closedTodoEntries = {ClosedTodoEntry{resolved.id, daysAgo(3), std::nullopt}};
         },
         false},
        {"a closed row leaves the To-do list", [&](TarvikState& s) { s.todoEntries.push_back(TodoEntry{resolved.id, daysAgo(1)}); }, true},
        {"an entry without its row leaves the To-do list",
         [&](TarvikState& s) { s.closedTodoEntries.push_back(ClosedTodoEntry{Uuid::random(), daysAgo(1), std::nullopt}); },
         true},
        {"feedback beyond the cap goes",
         [&](TarvikState& s) {
             for (int i = 0; i < 201; ++i) s.rowFeedback.push_back(RowFeedback{Uuid::random(), {}, RowActionOutcome::shown, {}, Date{double(i)}});
         },
         true},
        {"chips of a message no longer held go",
         [&](TarvikState& s) { s.appliedChangeSummariesByMessageID[Uuid::random()] = {"Added to To-do: A"}; },
         true},
    };
    for (const auto& c : cases) {
        TarvikState state = base();
        c.edit(state);
        const TarvikState expected = StateMaintenance().applying(state, now, std::nullopt, "UTC");
        TarvikState maintained = state;
        EXPECT_EQ(StateMaintenance().apply(maintained, now, std::nullopt, "UTC"), c.changes) << c.name;
        EXPECT_EQ(maintained, expected) << c.name;
        EXPECT_EQ(!(expected == state), c.changes) << c.name;
    }
}

// The index kept from one save to the next must never stand for rows changed since it was made:
// each save maintains the state as one with a fresh index would.
TEST(StateMaintenance, AKeptIndexFollowsTheRowsChangedSinceTheSaveBefore) {
    const PendingThread listed = sampleRow("listed", ThreadStatus::pending, daysAgo(1));
    const PendingThread member = sampleRow("member", ThreadStatus::pending, daysAgo(1));
    const PendingThread added = sampleRow("added", ThreadStatus::pending, daysAgo(1));
    const auto base = [&] {
        TarvikState state = sampleState({listed, member}, {sampleTrack("track", {member.id, added.id})});
        state.todoEntries = {TodoEntry{listed.id, daysAgo(1)}, TodoEntry{added.id, daysAgo(1)}};
        return state;
    };
    const struct {
        const char* name;
        std::function<void(TarvikState&)> edit;
    } cases[] = {
        {"no row changed", [](TarvikState&) {}},
        {"a listed row closed in place", [](TarvikState& s) { s.pendingThreads[0].status = ThreadStatus::resolved; }},
        {"a row given another id in place", [](TarvikState& s) { s.pendingThreads[1].id = Uuid::random(); }},
        {"a row removed", [](TarvikState& s) { s.pendingThreads.erase(s.pendingThreads.begin()); }},
        {"a row added that the lists name",
         [&](TarvikState& s) {
             s.pendingThreads.push_back(added);
             s.todoEntries.push_back(TodoEntry{added.id, daysAgo(1)});
             s.tracks[0].memberThreadIDs.push_back(added.id);
         }},
        {"the rows replaced by another state's",
         [&](TarvikState& s) {
             TarvikState other = sampleState({added, listed});
             s.pendingThreads = other.pendingThreads;
             s.todoEntries.push_back(TodoEntry{added.id, daysAgo(1)});
         }},
        {"every row removed", [](TarvikState& s) { s.pendingThreads.clear(); }},
    };
    for (const auto& c : cases) {
        // With a saved copy sharing the rows, as the view model's last saved state does, and
        // without one, where only the kept index holds the rows it was made of.
        for (const bool savedCopy : {true, false}) {
            SCOPED_TRACE(std::string(c.name) + (savedCopy ? ", with a saved copy" : ", alone"));
            KeptRowIndex kept;
            TarvikState state = base();
            StateMaintenance().apply(state, now, std::nullopt, "UTC", kept);
            std::optional<TarvikState> saved;
            if (savedCopy) saved = state;
            c.edit(state);
            TarvikState expected = state;
            const bool changes = StateMaintenance().apply(expected, now, std::nullopt, "UTC");
            EXPECT_EQ(StateMaintenance().apply(state, now, std::nullopt, "UTC", kept), changes);
            EXPECT_EQ(state, expected);
        }
    }
}

}  // namespace
}  // namespace tarvik
