#include <gtest/gtest.h>

#include "support/state_samples.hpp"
#include "taskpass/row_evidence_times.hpp"
#include "taskpass/work_presentation_validator.hpp"
#include "taskpass/work_staleness_policy.hpp"

namespace tarvik {
namespace {

const Date now{1'700'000'000};

WorkPresentation presentation(WorkState state, std::optional<WhoseMove> move,
                              std::optional<WorkBlocker> blocker = std::nullopt) {
    WorkPresentation value;
    value.summary = "Review the draft";
    value.state = state;
    value.whoseMove = move;
    value.blocker = std::move(blocker);
    return value;
}

WorkBlocker timeBlocker(std::optional<std::string> until) { return {WorkBlockerKind::time, "Release", std::move(until)}; }

std::string words(int count, int totalCharacters) {
    std::string text;
    for (int i = 0; i < count; ++i) text += (i ? " w" : "w");
    text += std::string(static_cast<size_t>(totalCharacters) - text.size(), 'x');
    return text;
}

TEST(WorkPresentationValidatorTest, TitlesAndSummariesAreRefusedWholeNeverCut) {
    const WorkPresentationValidator validator;
    EXPECT_EQ(validator.validatedTitle("  " + std::string(100, 't') + " "), std::string(100, 't'));
    EXPECT_FALSE(validator.validatedTitle(std::string(101, 't')));
    EXPECT_FALSE(validator.validatedTitle("   "));

    const struct {
        std::string summary;
        bool accepted;
    } summaries[] = {{words(32, 160), true}, {words(32, 161), false}, {words(33, 100), false}};
    for (const auto& row : summaries) {
        WorkPresentation value = presentation(WorkState::active, WhoseMove::me);
        value.summary = row.summary;
        EXPECT_EQ(validator.validated(value, now).has_value(), row.accepted) << row.summary.size();
    }

    WorkPresentation repeated = presentation(WorkState::active, WhoseMove::me);
    repeated.summary = "Waiting on the designer\u2019s review";
    repeated.background = "waiting on the designer s review";
    EXPECT_FALSE(validator.validated(repeated, now));
    repeated.summary = "Review";
    repeated.detail = "";
    repeated.background = "!!!";
    EXPECT_FALSE(validator.validated(repeated, now));
    repeated.detail = std::string(601, 'd');
    repeated.background.reset();
    EXPECT_FALSE(validator.validated(repeated, now));
    EXPECT_FALSE(validator.validated(presentation(WorkState::later, WhoseMove::me), now));
}

TEST(WorkPresentationValidatorTest, StateMoveAndBlockerMustAgree) {
    const WorkPresentationValidator validator;
    using Code = ReconciliationValidationCode;
    const std::string tomorrow = formatIso8601(now.addingSeconds(86400));
    const struct {
        const char* what;
        WorkPresentation presentation;
        std::optional<Code> refusal;
    } cases[] = {
        {"no move", presentation(WorkState::active, std::nullopt), Code::unsupportedWhoseMove},
        {"my move, active", presentation(WorkState::active, WhoseMove::me), std::nullopt},
        {"my move, waiting on a person",
         presentation(WorkState::waiting, WhoseMove::me, WorkBlocker{WorkBlockerKind::person, "Ana", std::nullopt}),
         Code::waitingIsYourMove},
        {"my move, waiting until tomorrow", presentation(WorkState::waiting, WhoseMove::me, timeBlocker(tomorrow)),
         std::nullopt},
        {"their move, waiting on nothing", presentation(WorkState::waiting, WhoseMove::someoneElse),
         Code::waitingWithoutBlocker},
        {"their move, a subject of 101 characters",
         presentation(WorkState::waiting, WhoseMove::someoneElse,
                      WorkBlocker{WorkBlockerKind::person, std::string(101, 's'), std::nullopt}),
         Code::waitingWithoutBlocker},
        {"a time that has passed",
         presentation(WorkState::waiting, WhoseMove::someoneElse, timeBlocker(formatIso8601(now.addingSeconds(-1)))),
         Code::elapsedBlockerDate},
        {"a time that is now", presentation(WorkState::waiting, WhoseMove::someoneElse, timeBlocker(formatIso8601(now))),
         Code::elapsedBlockerDate},
        {"no time", presentation(WorkState::waiting, WhoseMove::someoneElse, timeBlocker(std::nullopt)),
         Code::elapsedBlockerDate},
        {"an unreadable time", presentation(WorkState::waiting, WhoseMove::someoneElse, timeBlocker("soon")),
         Code::elapsedBlockerDate},
    };
    for (const auto& row : cases) {
        EXPECT_EQ(validator.refusal(row.presentation, now), row.refusal) << row.what;
        EXPECT_EQ(validator.validated(row.presentation, now).has_value(), !row.refusal.has_value()) << row.what;
    }

    const std::optional<WorkPresentation> active = validator.validated(
        presentation(WorkState::active, WhoseMove::someoneElse, WorkBlocker{WorkBlockerKind::person, "Ana", {}}), now);
    ASSERT_TRUE(active);
    EXPECT_FALSE(active->blocker.has_value());
}

TEST(WorkPresentationValidatorTest, ARevisionOnThePersonsMoveKeepsThePreviousState) {
    const WorkPresentationValidator validator;
    const WorkPresentation revised = presentation(WorkState::waiting, WhoseMove::me);
    const WorkBlocker ana{WorkBlockerKind::person, "Ana", std::nullopt};
    const auto rescued = validator.revisionKeepingPreviousState(
        revised, presentation(WorkState::waiting, WhoseMove::someoneElse, ana), now);
    ASSERT_TRUE(rescued);
    EXPECT_EQ(rescued->whoseMove, WhoseMove::someoneElse);
    EXPECT_EQ(rescued->blocker, ana);
    EXPECT_FALSE(validator.revisionKeepingPreviousState(
        revised, presentation(WorkState::waiting, WhoseMove::me, timeBlocker(formatIso8601(now.addingSeconds(60)))),
        now));
}

TEST(WorkStalenessPolicyTest, DisplacedRowsMoveAfterEnoughActiveQuarterHours) {
    // Last seen at 10:07 UTC; its own quarter-hour does not count.
    const Date seen{1'699'956'420};
    const int64_t own = WorkStalenessPolicy::bucketIndex(seen);
    auto state = [&](WorkState workState) {
        PendingThread row = testing::sampleRow("Row", ThreadStatus::pending, seen);
        row.workPresentation = presentation(workState, WhoseMove::someoneElse);
        return testing::sampleState({row});
    };
    auto buckets = [&](int64_t later) {
        std::set<int64_t> set{own};
        for (int64_t i = 1; i <= later; ++i) set.insert(own + i);
        return set;
    };
    const struct {
        WorkState state;
        int64_t later;
        bool moved;
    } cases[] = {{WorkState::active, 31, false}, {WorkState::active, 32, true}, {WorkState::waiting, 95, false},
                 {WorkState::waiting, 96, true}};
    const WorkStalenessPolicy policy;
    for (const auto& row : cases) {
        TarvikState subject = state(row.state);
        EXPECT_EQ(policy.observationWindowStart(subject, now), Date{static_cast<double>(own * 900)});
        EXPECT_EQ(policy.demote(subject, buckets(row.later), now).size(), row.moved ? 1u : 0u) << row.later;
        EXPECT_EQ(subject.pendingThreads[0].workPresentation->placement,
                  row.moved ? WorkPlacement::later : WorkPlacement::current);
    }

    // Rows that are never demoted.
    TarvikState listed = state(WorkState::active);
    listed.todoEntries = {TodoEntry{listed.pendingThreads[0].id, now}};
    TarvikState future = state(WorkState::active);
    future.pendingThreads[0].checkBackAt = now.addingSeconds(60);
    TarvikState postponed = state(WorkState::active);
    postponed.pendingThreads[0].postponedUntil = now.addingSeconds(60);
    TarvikState bare = state(WorkState::active);
    bare.pendingThreads[0].workPresentation.reset();
    for (TarvikState* subject : {&listed, &future, &postponed, &bare}) {
        EXPECT_FALSE(policy.observationWindowStart(*subject, now));
        EXPECT_TRUE(policy.demote(*subject, buckets(200), now).empty());
    }

    EXPECT_TRUE(WorkStalenessPolicy::shouldSweep(std::nullopt, now));
    EXPECT_FALSE(WorkStalenessPolicy::shouldSweep(now.addingSeconds(-600), now));
    EXPECT_TRUE(WorkStalenessPolicy::shouldSweep(now.addingSeconds(-900), now));
}

TEST(RowEvidenceTimesTest, TimesComeFromTheLatestCitedAccount) {
    Account first;
    first.id = "a1";
    first.windowStart = Date{1000};
    first.windowEnd = Date{1600};
    Account second = first;
    second.id = "a2";
    second.windowStart = Date{2000};
    second.windowEnd = Date{2600};
    BrainResponse response;
    response.decisionAudits = {DecisionAudit{"row", {"a1"}, ReconciliationDisposition::seen, ""},
                               DecisionAudit{"row", {"a2"}, ReconciliationDisposition::seen, ""}};
    const RowEvidenceTimes times = RowEvidenceTimes::fromAccounts(response, {{"a1", first}, {"a2", second}});
    EXPECT_TRUE(times.usesAccounts());
    EXPECT_EQ(times.time({"a1", "a2", "x"}), Date{2600});
    EXPECT_FALSE(times.time({"x"}));
    EXPECT_EQ(times.time("row", {}, std::nullopt), Date{1600});

    const PersonTaskEntry atStart({.addedAt = Date{2000}, .evidenceFloor = Date{2000}});
    EXPECT_EQ(times.time("other", {"a1", "a2"}, atStart), Date{2600});
    const PersonTaskEntry atEnd({.addedAt = Date{2600}, .evidenceFloor = Date{2600}});
    EXPECT_FALSE(times.time("other", {"a2"}, atEnd));

    const RowEvidenceTimes call = RowEvidenceTimes::atCallTime(Date{9});
    EXPECT_FALSE(call.usesAccounts());
    EXPECT_EQ(call.time({"a1"}), Date{9});
    EXPECT_EQ(call.time("row", {}, std::nullopt), Date{9});
}

}  // namespace
}  // namespace tarvik
