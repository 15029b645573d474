#include <functional>

#include <gtest/gtest.h>

#include "model/row_lookup.hpp"
#include "support/state_samples.hpp"
#include "taskpass/reconciliation_candidate_selector.hpp"
#include "taskpass/reconciliation_validator.hpp"

namespace tarvik {
namespace {

using testing::sampleRow;
using testing::sampleState;

const Date now{1'700'100'000};

WorkPresentation presentation(WorkState state = WorkState::active, std::optional<WhoseMove> move = WhoseMove::me,
                              std::optional<WorkBlocker> blocker = std::nullopt) {
    WorkPresentation value;
    value.summary = "The review is open";
    value.state = state;
    value.whoseMove = move;
    value.blocker = std::move(blocker);
    return value;
}

DecisionAudit audit(const std::string& id, ReconciliationDisposition disposition,
                    std::vector<std::string> evidence = {"acc-1"}) {
    return DecisionAudit{id, std::move(evidence), disposition, "The account shows it"};
}

std::vector<std::string> texts(const std::vector<ReconciliationValidationCode>& codes) {
    std::vector<std::string> result;
    for (const ReconciliationValidationCode code : codes) result.emplace_back(rawValue(code));
    return result;
}

// Three candidate rows a < b < c by id text (b waits on Ana), and a closed row that is no
// candidate.
class ValidatorTest : public ::testing::Test {
protected:
    void SetUp() override {
        state = sampleState({sampleRow("Review on PR 12"), sampleRow("Budget"), sampleRow("Offsite venue"),
                             sampleRow("Old work", ThreadStatus::resolved)});
        candidates = ReconciliationCandidateSelector::select(state);
        findRow(state.pendingThreads, candidates[1])->workPresentation =
            presentation(WorkState::waiting, WhoseMove::someoneElse, WorkBlocker{WorkBlockerKind::person, "Ana", {}});
        a = candidates[0].text();
        b = candidates[1].text();
        c = candidates[2].text();
        closed = state.pendingThreads[3].id.text();
        for (const PendingThread& row : state.pendingThreads) {
            existing.insert(row.id);
            if (row.workPresentation) presentations[row.id] = *row.workPresentation;
        }
    }

    // A valid answer: a raises its importance, b and c are unchanged.
    BrainResponse validAnswer() const {
        BrainResponse answer;
        ThreadChange important = ThreadChange::of(a, ThreadChangeAction::setHighImportance);
        important.sourceObservationIDs = std::vector<std::string>{"acc-1"};
        answer.threadChanges = {important};
        answer.decisionAudits = {audit(a, ReconciliationDisposition::revised),
                                 audit(b, ReconciliationDisposition::unchanged, {}),
                                 audit(c, ReconciliationDisposition::unchanged, {})};
        return answer;
    }

    DetectedThread detection(std::string title = "Reply to the review") const {
        DetectedThread value;
        value.id = Uuid::random().text();
        value.title = std::move(title);
        value.presentation = presentation();
        value.sourceObservationIDs = std::vector<std::string>{"acc-1"};
        value.evidenceBasis = "work_observed";
        value.openItem = "Reply to the review";
        value.stillOwedBy = "me";
        return value;
    }

    ReconciliationValidation validate(const BrainResponse& answer) const {
        return ReconciliationValidator().validate(answer, candidates, existing, presentations, {"acc-1", "acc-2"},
                                                  {{"acc-1", "- Reply to the review on PR 12."}}, now);
    }

    ThreadChange audited(const std::string& id, ThreadChangeAction action) const {
        ThreadChange value = ThreadChange::of(id, action);
        value.sourceObservationIDs = std::vector<std::string>{"acc-1"};
        return value;
    }

    TarvikState state;
    std::vector<Uuid> candidates;
    std::string a, b, c, closed;
    std::set<Uuid> existing;
    std::map<Uuid, WorkPresentation> presentations;
};

TEST_F(ValidatorTest, EveryRuleHasItsCode) {
    using Disposition = ReconciliationDisposition;
    const std::string repeatedID = Uuid::random().text();
    const struct {
        const char* what;
        std::function<void(BrainResponse&)> change;
        std::vector<std::string> codes;
        std::vector<std::string> droppedChanges;
        size_t droppedDetections;
        std::vector<std::string> mismatched;
    } cases[] = {
        {"a valid answer", [](BrainResponse&) {}, {}, {}, 0, {}},
        {"no audits at all: every candidate is filled in as unchanged",
         [&](BrainResponse& r) {
             r.threadChanges.clear();
             r.decisionAudits.clear();
         },
         {}, {}, 0, {}},
        {"more audits than 32 and than the candidates",
         [&](BrainResponse& r) {
             for (int i = 0; i < 30; ++i) r.decisionAudits.push_back(audit(Uuid::random().text(), Disposition::unchanged));
         },
         {"too_many_decisions", "unknown_reviewed_id"}, {}, 0, {}},
        {"32 audits",
         [&](BrainResponse& r) {
             for (int i = 0; i < 29; ++i) r.decisionAudits.push_back(audit(Uuid::random().text(), Disposition::unchanged));
         },
         {"unknown_reviewed_id"}, {}, 0, {}},
        {"two audits for one row",
         [&](BrainResponse& r) { r.decisionAudits.push_back(audit(a, Disposition::revised)); },
         {"duplicate_disposition", "misordered_disposition"}, {a}, 0, {}},
        {"audits in descending order",
         [&](BrainResponse& r) { std::reverse(r.decisionAudits.begin(), r.decisionAudits.end()); },
         {"misordered_disposition"}, {}, 0, {}},
        {"an audit of a row that is no candidate",
         [&](BrainResponse& r) { r.decisionAudits.push_back(audit(closed, Disposition::unchanged)); },
         {"unknown_reviewed_id"}, {}, 0, {}},
        // Ids compare exactly: the candidate gets a filled `unchanged` audit, which its change
        // then contradicts.
        {"a lower-case reviewed id",
         [&](BrainResponse& r) {
             std::string lower = a;
             for (char& ch : lower) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
             r.decisionAudits[0].reviewedID = lower;
         },
         {"disposition_mismatch", "unknown_reviewed_id"}, {a}, 0, {a}},
        {"an audit citing evidence that was not offered",
         [&](BrainResponse& r) { r.decisionAudits[0].sourceEvidenceIDs = {"acc-9"}; },
         {"unknown_evidence_id"}, {a}, 0, {}},
        {"an audit citing thirteen offered ids",
         [&](BrainResponse& r) { r.decisionAudits[0].sourceEvidenceIDs = std::vector<std::string>(13, "acc-1"); },
         {"unknown_evidence_id"}, {a}, 0, {}},
        {"an audit citing twelve offered ids",
         [&](BrainResponse& r) { r.decisionAudits[0].sourceEvidenceIDs = std::vector<std::string>(12, "acc-1"); },
         {}, {}, 0, {}},
        {"a blank rationale", [&](BrainResponse& r) { r.decisionAudits[0].rationale = " \n "; },
         {"invalid_rationale"}, {a}, 0, {}},
        {"a rationale of 241 characters", [&](BrainResponse& r) { r.decisionAudits[0].rationale = std::string(241, 'r'); },
         {"invalid_rationale"}, {a}, 0, {}},
        {"a rationale of 240 characters", [&](BrainResponse& r) { r.decisionAudits[0].rationale = std::string(240, 'r'); },
         {}, {}, 0, {}},
        {"two changes for one row",
         [&](BrainResponse& r) { r.threadChanges.push_back(audited(a, ThreadChangeAction::postpone)); },
         {"conflicting_mutation"}, {a}, 0, {}},
        {"a fold into a row the answer closes",
         [&](BrainResponse& r) {
             r.decisionAudits = {audit(a, Disposition::stopped), audit(b, Disposition::completed),
                                 audit(c, Disposition::unchanged, {})};
             ThreadChange fold = audited(a, ThreadChangeAction::stop);
             fold.duplicateOfThreadID = b;
             r.threadChanges = {fold, audited(b, ThreadChangeAction::resolve)};
         },
         {"conflicting_mutation"}, {a}, 0, {}},
        {"a duplicate named on a change that is no stop",
         [&](BrainResponse& r) { r.threadChanges[0].duplicateOfThreadID = b; },
         {"conflicting_mutation"}, {a}, 0, {}},
        {"a suppression",
         [&](BrainResponse& r) { r.threadChanges = {audited(a, ThreadChangeAction::suppress)}; },
         {"conflicting_mutation"}, {a}, 0, {}},
        {"a change of a row that is no candidate",
         [&](BrainResponse& r) { r.threadChanges.push_back(audited(closed, ThreadChangeAction::resolve)); },
         {"unaudited_mutation"}, {closed}, 0, {}},
        {"a change whose audit expects another action",
         [&](BrainResponse& r) { r.decisionAudits[0].disposition = Disposition::completed; },
         {"disposition_mismatch"}, {a}, 0, {a}},
        {"a change citing what its audit does not",
         [&](BrainResponse& r) { r.threadChanges[0].sourceObservationIDs = std::vector<std::string>{"acc-2"}; },
         {"disposition_mismatch"}, {a}, 0, {a}},
        {"a change whose audit cites nothing",
         [&](BrainResponse& r) {
             r.decisionAudits[0].sourceEvidenceIDs.clear();
             r.threadChanges[0].sourceObservationIDs.reset();
         },
         {"disposition_mismatch"}, {a}, 0, {a}},
        {"a fold citing nothing stands",
         [&](BrainResponse& r) {
             r.decisionAudits[0] = audit(a, Disposition::stopped, {});
             ThreadChange fold = ThreadChange::of(a, ThreadChangeAction::stop);
             fold.duplicateOfThreadID = b;
             r.threadChanges = {fold};
         },
         {}, {}, 0, {}},
        {"a change whose audit says unchanged",
         [&](BrainResponse& r) { r.decisionAudits[0].disposition = Disposition::unchanged; },
         {"disposition_mismatch"}, {a}, 0, {a}},
        {"an audit claiming a change the answer does not make",
         [&](BrainResponse& r) { r.decisionAudits[1].disposition = Disposition::completed; },
         {"disposition_mismatch"}, {}, 0, {b}},
        {"a sighting citing nothing",
         [&](BrainResponse& r) { r.decisionAudits[2].disposition = Disposition::seen; },
         {"disposition_mismatch"}, {}, 0, {c}},
        {"a sighting citing an account", [&](BrainResponse& r) { r.decisionAudits[2] = audit(c, Disposition::seen); },
         {}, {}, 0, {}},
        {"a detection with the id of a row", [&](BrainResponse& r) {
             DetectedThread reused = detection();
             reused.id = closed;
             r.detectedThreads = {reused};
         },
         {"conflicting_mutation"}, {}, 1, {}},
        {"two detections with one id", [&](BrainResponse& r) {
             DetectedThread first = detection();
             first.id = repeatedID;
             DetectedThread second = detection("Another item");
             second.id = repeatedID;
             second.openItem = "review on";
             r.detectedThreads = {first, second};
         },
         {"conflicting_mutation"}, {}, 1, {}},
        {"a detection titled like a revised row", [&](BrainResponse& r) {
             r.threadChanges[0].title = "Reply to the review";
             r.detectedThreads = {detection(" Reply to the review ")};
         },
         {"conflicting_mutation"}, {}, 1, {}},
        {"an open item the accounts hold", [&](BrainResponse& r) { r.detectedThreads = {detection()}; }, {}, {}, 0, {}},
        {"an open item inside a word", [&](BrainResponse& r) {
             DetectedThread partial = detection();
             partial.openItem = "eview";
             r.detectedThreads = {partial};
         },
         {"unsupported_open_item"}, {}, 1, {}},
        {"an open item citing an account without it", [&](BrainResponse& r) {
             DetectedThread elsewhere = detection();
             elsewhere.sourceObservationIDs = std::vector<std::string>{"acc-2"};
             r.detectedThreads = {elsewhere};
         },
         {"unsupported_open_item"}, {}, 1, {}},
        {"an owner written in other letters", [&](BrainResponse& r) {
             DetectedThread owner = detection();
             owner.stillOwedBy = "Me";
             r.detectedThreads = {owner};
         },
         {"unsupported_ownership"}, {}, 1, {}},
        {"no owner", [&](BrainResponse& r) {
             DetectedThread owner = detection();
             owner.stillOwedBy.reset();
             r.detectedThreads = {owner};
         },
         {"unsupported_ownership"}, {}, 1, {}},
        {"nobody owes a move", [&](BrainResponse& r) {
             DetectedThread owner = detection();
             owner.stillOwedBy = "nobody";
             r.detectedThreads = {owner};
         },
         {"no_move_owed"}, {}, 1, {}},
        {"a restatement needs no open item or owner", [&](BrainResponse& r) {
             DetectedThread restating = detection();
             restating.openItem.reset();
             restating.stillOwedBy.reset();
             restating.restatesThreadID = b;
             r.detectedThreads = {restating};
         },
         {}, {}, 0, {}},
        {"a detection without a move", [&](BrainResponse& r) {
             DetectedThread moveless = detection();
             moveless.presentation.whoseMove.reset();
             r.detectedThreads = {moveless};
         },
         {"unsupported_whose_move"}, {}, 1, {}},
        {"a detection citing nothing", [&](BrainResponse& r) {
             DetectedThread uncited = detection();
             uncited.restatesThreadID = b;
             uncited.sourceObservationIDs.reset();
             r.detectedThreads = {uncited};
         },
         {"disposition_mismatch"}, {}, 1, {}},
        {"a detection citing evidence not offered", [&](BrainResponse& r) {
             DetectedThread unknown = detection();
             unknown.restatesThreadID = b;
             unknown.sourceObservationIDs = std::vector<std::string>{"obs-7"};
             r.detectedThreads = {unknown};
         },
         {"unknown_evidence_id"}, {}, 1, {}},
        {"a change waiting on nothing", [&](BrainResponse& r) {
             r.threadChanges[0] = audited(a, ThreadChangeAction::revise);
             r.threadChanges[0].title = "Review on PR 12";
             r.threadChanges[0].presentation = presentation(WorkState::waiting, WhoseMove::someoneElse);
         },
         {"waiting_without_blocker"}, {a}, 0, {}},
        {"a change waiting on a time that has passed", [&](BrainResponse& r) {
             r.threadChanges[0] = audited(a, ThreadChangeAction::revise);
             r.threadChanges[0].title = "Review on PR 12";
             r.threadChanges[0].presentation = presentation(
                 WorkState::waiting, WhoseMove::someoneElse, WorkBlocker{WorkBlockerKind::time, "Release", "2020-01-01"});
         },
         {"elapsed_blocker_date"}, {a}, 0, {}},
        {"a revision waiting on the person's move without an earlier state", [&](BrainResponse& r) {
             r.threadChanges[0] = audited(a, ThreadChangeAction::revise);
             r.threadChanges[0].title = "Review on PR 12";
             r.threadChanges[0].presentation = presentation(WorkState::waiting, WhoseMove::me);
         },
         {"waiting_is_your_move"}, {a}, 0, {}},
    };
    for (const auto& row : cases) {
        BrainResponse answer = validAnswer();
        row.change(answer);
        const ReconciliationValidation result = validate(answer);
        EXPECT_EQ(texts(result.codes), row.codes) << row.what;
        EXPECT_EQ(result.isValid(), row.codes.empty()) << row.what;
        EXPECT_EQ(result.droppedMutationIDs, row.droppedChanges) << row.what;
        EXPECT_EQ(result.droppedDetectionIDs.size(), row.droppedDetections) << row.what;
        EXPECT_EQ(result.mismatchedReviewedIDs, row.mismatched) << row.what;
        // Audits always stay; dropped items leave the answer.
        EXPECT_GE(result.response.decisionAudits.size(), answer.decisionAudits.size()) << row.what;
        for (const ThreadChange& change : result.response.threadChanges) {
            EXPECT_FALSE(std::count(row.droppedChanges.begin(), row.droppedChanges.end(), change.id)) << row.what;
        }
        for (const DetectedThread& detection : result.response.detectedThreads) {
            EXPECT_FALSE(std::count(result.droppedDetectionIDs.begin(), result.droppedDetectionIDs.end(), detection.id))
                << row.what;
        }
    }
}

TEST_F(ValidatorTest, DropsCarryTheRowsFirstAuditCodeAndTheDetectionsTitle) {
    BrainResponse answer = validAnswer();
    answer.decisionAudits[0].rationale = "";
    answer.decisionAudits.push_back(audit(a, ReconciliationDisposition::revised));
    DetectedThread moveless = detection(std::string(120, 't'));
    moveless.presentation.whoseMove.reset();
    answer.detectedThreads = {moveless};
    const ReconciliationValidation result = validate(answer);
    ASSERT_EQ(result.drops.size(), 2u);
    EXPECT_EQ(result.drops[0], ReconciliationDrop(ReconciliationDrop::Kind::change, a, "invalid_rationale"));
    EXPECT_EQ(result.drops[1].kind, "detection");
    EXPECT_EQ(result.drops[1].reason, "unsupported_whose_move");
    EXPECT_EQ(result.drops[1].title, std::string(100, 't'));
    // The later of the two audits stands for the row.
    EXPECT_EQ(result.response.decisionAudits.size(), 4u);
}

TEST_F(ValidatorTest, ARevisionOnThePersonsMoveKeepsTheRowsEarlierState) {
    BrainResponse answer = validAnswer();
    answer.decisionAudits[1] = audit(b, ReconciliationDisposition::revised);
    answer.decisionAudits[0] = audit(a, ReconciliationDisposition::unchanged, {});
    ThreadChange revise = audited(b, ThreadChangeAction::revise);
    revise.title = "Budget";
    revise.presentation = presentation(WorkState::waiting, WhoseMove::me);
    answer.threadChanges = {revise};
    const ReconciliationValidation result = validate(answer);
    EXPECT_EQ(texts(result.codes), std::vector<std::string>{"waiting_is_your_move"});
    EXPECT_TRUE(result.droppedMutationIDs.empty());
    EXPECT_EQ(result.keptPreviousStateMutationIDs, std::vector<std::string>{b});
    ASSERT_EQ(result.response.threadChanges.size(), 1u);
    const WorkPresentation& kept = *result.response.threadChanges[0].presentation;
    EXPECT_EQ(kept.whoseMove, WhoseMove::someoneElse);
    EXPECT_EQ(kept.blocker->subject, "Ana");

    // Without a valid title the revision goes.
    answer.threadChanges[0].title = std::string(101, 't');
    const ReconciliationValidation untitled = validate(answer);
    EXPECT_EQ(untitled.droppedMutationIDs, std::vector<std::string>{b});
    EXPECT_TRUE(untitled.keptPreviousStateMutationIDs.empty());
}

TEST(ReconciliationValidatorTest, ExactReplacementDuplicatesAndOpenItems) {
    BrainResponse answer;
    ThreadChange revise = ThreadChange::of(Uuid::random().text(), ThreadChangeAction::revise);
    revise.title = "  Checkout redesign, PR 214\n";
    answer.threadChanges = {revise};
    DetectedThread same;
    same.id = "d1";
    same.title = "Checkout redesign, PR 214";
    DetectedThread otherCase = same;
    otherCase.id = "d2";
    otherCase.title = "checkout redesign, PR 214";
    answer.detectedThreads = {same, otherCase};
    const BrainResponse cleaned = ReconciliationValidator::removingExactReplacementDuplicates(answer);
    ASSERT_EQ(cleaned.detectedThreads.size(), 1u);
    EXPECT_EQ(cleaned.detectedThreads[0].id, "d2");

    EXPECT_EQ(ReconciliationValidator::comparableOpenItem("Reply to the author's PR #42!"), "reply to the author s pr 42");
}

TEST(ReconciliationCandidateSelectorTest, RecentRowsAndPinnedRowsInIdOrder) {
    std::vector<PendingThread> rows;
    for (int i = 0; i < 75; ++i) rows.push_back(sampleRow("Row " + std::to_string(i), ThreadStatus::pending, Date{1000.0 + i}));
    TarvikState state = sampleState(rows);
    std::vector<Uuid> selected = ReconciliationCandidateSelector::select(state);
    ASSERT_EQ(selected.size(), 70u);
    EXPECT_TRUE(std::is_sorted(selected.begin(), selected.end(),
                               [](const Uuid& x, const Uuid& y) { return x.text() < y.text(); }));
    // The five seen earliest are left out.
    for (int i = 0; i < 5; ++i) EXPECT_FALSE(std::count(selected.begin(), selected.end(), rows[i].id)) << i;

    // A To-do row that is only the 74th latest-seen joins; a closed row on the list and a row a
    // watch verdict names do not and do.
    state.todoEntries = {TodoEntry{rows[1].id, now}};
    state.pendingThreads.push_back(sampleRow("Closed", ThreadStatus::resolved, Date{5000}));
    state.todoEntries.push_back(TodoEntry{state.pendingThreads.back().id, now});
    WatchVerdictFactFields fact;
    fact.relatedThreadID = rows[0].id;
    state.watchVerdicts = {WatchVerdictFact(fact)};
    selected = ReconciliationCandidateSelector::select(state);
    EXPECT_EQ(selected.size(), 72u);
    EXPECT_TRUE(std::count(selected.begin(), selected.end(), rows[1].id));
    EXPECT_TRUE(std::count(selected.begin(), selected.end(), rows[0].id));

    // Seen at the same instant, the smaller id text ranks first for the limit.
    std::vector<PendingThread> tied;
    for (int i = 0; i < 71; ++i) tied.push_back(sampleRow("Tied", ThreadStatus::postponed, Date{1000}));
    const std::vector<Uuid> ties = ReconciliationCandidateSelector::select(sampleState(tied));
    std::vector<std::string> all;
    for (const PendingThread& row : tied) all.push_back(row.id.text());
    std::sort(all.begin(), all.end());
    ASSERT_EQ(ties.size(), 70u);
    EXPECT_EQ(ties.back().text(), all[69]);
}

}  // namespace
}  // namespace tarvik
