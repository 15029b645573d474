#include <gtest/gtest.h>

#include "memory/memory_store.hpp"
#include "support/state_samples.hpp"
#include "support/temp_data_folder.hpp"
#include "taskpass/row_detail_shortlist.hpp"
#include "taskpass/stale_row_cues.hpp"
#include "taskpass/task_pass_answer.hpp"
#include "taskpass/task_pass_inputs.hpp"

namespace tarvik {
namespace {

using testing::sampleRow;
using testing::sampleState;
using testing::sampleTypedTask;

const Date now{1'700'100'000};

Account account(std::string id, double start, std::string markdown = "Nothing of note",
                AccountTier tier = AccountTier::window, double length = 600) {
    return Account{.id = std::move(id),
                   .tier = tier,
                   .windowStart = Date{start},
                   .windowEnd = Date{start + length},
                   .writtenAt = Date{start + length},
                   .title = "Window",
                   .markdown = std::move(markdown)};
}

std::vector<std::string> ids(const std::vector<Account>& accounts) {
    std::vector<std::string> result;
    for (const Account& value : accounts) result.push_back(value.id);
    return result;
}

PendingThread rowSeenAt(std::string title, double seconds) {
    return sampleRow(std::move(title), ThreadStatus::pending, Date{seconds});
}

TEST(RowDetailShortlistTest, MentionedRowsFirstThenRowsActiveInTheLastHour) {
    PendingThread anchored = rowSeenAt("Ops", 1000);
    anchored.anchors = {WorkAnchor{"#4127", "the pull request", "a"}};
    PendingThread quarterly = rowSeenAt("Quarterly plan", 2000);
    PendingThread shortWords = rowSeenAt("Fix the CI bug", 3000);
    PendingThread hourAgo = rowSeenAt("Unrelated", now.secondsSince1970 - 3600);
    PendingThread hourAndASecond = rowSeenAt("Elsewhere", now.secondsSince1970 - 3601);
    PendingThread closed = rowSeenAt("Quarterly review", 4000);
    closed.status = ThreadStatus::resolved;
    const std::vector<PendingThread> rows = {anchored, quarterly, shortWords, hourAgo, hourAndASecond, closed};
    const std::vector<Account> accounts = {account("a", 0, "PR #4127 merged; the QUARTERLY numbers are in. Fix the CI")};
    EXPECT_EQ(RowDetailShortlist::select(rows, accounts, now),
              (std::vector<Uuid>{quarterly.id, anchored.id, hourAgo.id}));
    // Without accounts only recent rows count.
    EXPECT_EQ(RowDetailShortlist::select(rows, {}, now), std::vector<Uuid>{hourAgo.id});
    // Title words are found inside longer words.
    EXPECT_TRUE(RowDetailShortlist::mentions(rowSeenAt("Launch plan", 0), "Planning the launch"));
    EXPECT_FALSE(RowDetailShortlist::mentions(rowSeenAt("Launch plan", 0), ""));

    std::vector<PendingThread> many;
    for (int i = 0; i < 10; ++i) many.push_back(rowSeenAt("Quarterly item", 1000.0 + i));
    many.push_back(hourAgo);
    const std::vector<Uuid> shortlisted = RowDetailShortlist::select(many, accounts, now);
    ASSERT_EQ(shortlisted.size(), RowDetailShortlist::limit);
    EXPECT_EQ(shortlisted.front(), many[9].id);
    EXPECT_EQ(shortlisted.back(), many[2].id);
}

TEST(RowFieldRulesTest, FortyFiveLinesWithoutTrailingSpaces) {
    const std::string_view rules = RowFieldRules::text;
    EXPECT_EQ(std::count(rules.begin(), rules.end(), '\n'), 44);
    EXPECT_TRUE(rules.starts_with("STATE LINE AND BACKGROUND\nA row has two texts."));
    EXPECT_TRUE(rules.ends_with("shop.\""));
    EXPECT_EQ(rules.find(" \n"), std::string_view::npos);
    EXPECT_NE(rules.find("Never advice, never a\n  next step"), std::string_view::npos);
}

class StaleRowCuesTest : public ::testing::Test {
protected:
    StaleRowCues cues;
};

TEST_F(StaleRowCuesTest, RowsTheShownAccountsDoNotNameNeedACue) {
    PendingThread invoice = rowSeenAt("Invoice", 1000);
    invoice.anchors = {WorkAnchor{"INV-2207", "the invoice", "a"}};
    PendingThread review = rowSeenAt("Review PR 4512 and item a12", 1000);
    PendingThread notes = rowSeenAt("Write release notes", 1000);
    notes.detectedAt = Date{500};
    PendingThread closed = rowSeenAt("PR 9999", 1000);
    closed.status = ThreadStatus::expired;
    const std::vector<PendingThread> rows = {invoice, review, notes, closed};
    EXPECT_EQ(StaleRowCues::identifiers(review), std::vector<std::string>{"4512"});
    EXPECT_TRUE(StaleRowCues::identifiers(notes).empty());

    const std::vector<Account> shown = {account("w1", 2000, "Paid inv-2207 today")};
    std::vector<Uuid> needy;
    for (const PendingThread& row : cues.rowsNeedingCue(rows, shown)) needy.push_back(row.id);
    EXPECT_EQ(needy, (std::vector<Uuid>{review.id, notes.id}));
    EXPECT_EQ(cues.candidateSearchStart(rows, shown), Date{500});

    // With only a day and a week account shown, every open row needs one.
    const std::vector<Account> rollUps = {account("d", 0, "INV-2207", AccountTier::day),
                                          account("w", 0, "INV-2207", AccountTier::week)};
    EXPECT_EQ(cues.rowsNeedingCue(rows, rollUps).size(), 3u);
}

TEST_F(StaleRowCuesTest, TheNewestEarlierAccountNamingTheRowIsTheCue) {
    PendingThread review = rowSeenAt("Review PR 4512", 1000);
    review.detectedAt = Date{1000};
    const std::vector<Account> shown = {account("shown", 10'000)};
    const std::vector<Account> candidates = {
        account("early", 500, "PR 4512 opened"),      // ends before the floor
        account("b-tied", 3000, "PR 4512 review"),
        account("a-tied", 3000, "PR 4512 review"),
        account("newer", 20'000, "PR 4512 merged"),   // newer than the shown account
        account("shown", 10'000, "PR 4512"),          // itself shown
    };
    std::vector<StaleRowCue> selected = cues.select({review}, shown, candidates);
    ASSERT_EQ(selected.size(), 1u);
    EXPECT_EQ(selected[0].account.id, "b-tied");

    // A typed task takes no cue from an account written before its entry.
    PendingThread typed = sampleTypedTask("Ship build 2207", Date{3200});
    typed.detectedAt = Date{1000};
    EXPECT_TRUE(cues.select({typed}, shown, {account("before", 3100, "build 2207 failed")}).empty());
    EXPECT_EQ(cues.select({typed}, shown, {account("after", 3200, "build 2207 failed")}).size(), 1u);

    // Two cues on one account add it once to the evidence.
    PendingThread other = rowSeenAt("Ticket 4512-b", 1000);
    selected = cues.select({review, other}, shown, candidates);
    ASSERT_EQ(selected.size(), 2u);
    EXPECT_EQ(ids(StaleRowCues::evidenceAccounts(shown, selected)), (std::vector<std::string>{"shown", "b-tied"}));
}

class TaskPassInputsTest : public ::testing::Test {
protected:
    testing::TempDataFolder folder;
    MemoryStore store{folder / "memory.sqlite"};
};

TEST_F(TaskPassInputsTest, TheShownAccountsAreTheLastThreeWindowsAndTheNewestRollUps) {
    const double start = 1'700'000'000;
    const Account pass = account("w5", start);
    EXPECT_EQ(ids(TaskPassInputs::gather(pass, TarvikState{}, store, now).accounts), std::vector<std::string>{"w5"});

    for (int i = 1; i <= 5; ++i) store.recordAccount(account("w" + std::to_string(i), start - 600.0 * (5 - i)));
    store.recordAccount(account("too-early", start - 7201));
    store.recordAccount(account("day-1", start - 200'000, "", AccountTier::day, 86400));
    store.recordAccount(account("day-2", start - 100'000, "", AccountTier::day, 86400));
    store.recordAccount(account("week", start - 900'000, "", AccountTier::week, 604800));
    EXPECT_EQ(ids(TaskPassInputs::gather(pass, TarvikState{}, store, now).accounts),
              (std::vector<std::string>{"w3", "w4", "w5", "day-2", "week"}));
}

TEST_F(TaskPassInputsTest, GatheredInputsBecomeTheRequest) {
    const double start = 1'700'000'000;
    PendingThread mentioned = rowSeenAt("Release 2207", start - 50'000);
    PendingThread stale = rowSeenAt("Invoice 8812", start - 40'000);
    stale.detectedAt = Date{start - 40'000};
    TarvikState state = sampleState({mentioned, stale});
    Account pass = account("pass", start, "Tagged release 2207");
    pass.links = {AccountLink{.url = "https://example.com/releases/2207",
                              .role = WorkDestinationEvidenceRole::sourceDocument,
                              .label = "Release page"}};
    store.recordAccount(pass);
    store.recordAccount(account("older", start - 30'000, "Sent invoice 8812"));

    const TaskPassInputs inputs = TaskPassInputs::gather(pass, state, store, now);
    ASSERT_EQ(inputs.staleRowCues.size(), 1u);
    EXPECT_EQ(inputs.staleRowCues[0].threadID, stale.id);
    EXPECT_EQ(inputs.detailedRowIDs, std::vector<Uuid>{mentioned.id});
    ASSERT_EQ(inputs.destinationCandidates.size(), 1u);
    EXPECT_EQ(ids(inputs.evidenceAccounts()), (std::vector<std::string>{"pass", "older"}));

    const BrainRequest request = inputs.request({}, {});
    EXPECT_EQ(request.purpose, BrainPurpose::threadDiscovery);
    EXPECT_EQ(request.reconciliationCandidateIDs, inputs.openRowIDs);
    EXPECT_EQ(request.detailedThreadIDs, inputs.detailedRowIDs);
    EXPECT_EQ(request.memoryEvidenceObservationIDs, (std::vector<std::string>{"pass", "older"}));
    ASSERT_EQ(request.destinationCandidates.size(), 1u);
    EXPECT_EQ(request.destinationCandidates[0].hostname, "example.com");
    EXPECT_EQ(request.taskAccounts, inputs.accounts);
    EXPECT_FALSE(request.taskPassLeftOut.has_value());
}

TEST(TaskPassLeavingOutTest, CandidatesGoFirstThenTheStalestUnpinnedRows) {
    PendingThread listed = rowSeenAt("Listed", 100);
    PendingThread a = rowSeenAt("A", 500);
    PendingThread b = rowSeenAt("B", 500);
    PendingThread fresh = rowSeenAt("Fresh", 900);
    TarvikState state = sampleState({listed, a, b, fresh});
    state.todoEntries = {TodoEntry{listed.id, now}};
    const PendingThread& first = a.id.text() < b.id.text() ? a : b;

    TaskPassInputs inputs;
    inputs.openRowIDs = {listed.id, a.id, b.id, fresh.id};
    inputs.detailedRowIDs = {first.id};
    inputs.staleRowCues = {StaleRowCue{first.id, account("x", 0)}};
    WorkDestinationCandidate shown{.id = "destination-1", .url = "https://example.com/a"};
    WorkDestinationCandidate hidden{.id = "destination-2", .url = "not an address"};
    inputs.destinationCandidates = {shown, hidden, hidden};

    std::optional<TaskPassInputs> fewer = inputs.leavingOutOneMore(state);
    EXPECT_EQ(fewer->leftOut, (TaskPassLeftOut{0, 0}));
    fewer = fewer->leavingOutOneMore(state);
    fewer = fewer->leavingOutOneMore(state);
    EXPECT_EQ(fewer->leftOut, (TaskPassLeftOut{1, 0}));
    EXPECT_TRUE(fewer->destinationCandidates.empty());

    fewer = fewer->leavingOutOneMore(state);
    EXPECT_EQ(fewer->leftOut, (TaskPassLeftOut{1, 1}));
    EXPECT_FALSE(std::count(fewer->openRowIDs.begin(), fewer->openRowIDs.end(), first.id));
    EXPECT_TRUE(fewer->detailedRowIDs.empty());
    EXPECT_TRUE(fewer->staleRowCues.empty());
    EXPECT_EQ(fewer->leftOut->note(), "Left out to fit the prompt size limit: 1 destination candidates, 1 open rows (the least recently seen).");
    fewer = fewer->leavingOutOneMore(state);
    fewer = fewer->leavingOutOneMore(state);
    EXPECT_EQ(fewer->openRowIDs, std::vector<Uuid>{listed.id});
    EXPECT_FALSE(fewer->leavingOutOneMore(state).has_value());
}

TEST(TaskPassLeavingOutTest, APromptAtTheLimitIsKeptAndOneBytePastLosesOneItem) {
    TaskPassInputs inputs;
    WorkDestinationCandidate candidate{.id = "destination-1", .url = "https://example.com/a"};
    inputs.destinationCandidates = {candidate, candidate};
    // A prompt that shrinks by one byte per item left out.
    const auto bytesFrom = [](size_t full) {
        return [full](const TaskPassInputs& value) { return full - (2 - value.destinationCandidates.size()); };
    };
    EXPECT_EQ(inputs.fittedToPromptLimit(TarvikState{}, bytesFrom(131072)), inputs);
    const TaskPassInputs fitted = inputs.fittedToPromptLimit(TarvikState{}, bytesFrom(131073));
    EXPECT_EQ(fitted.destinationCandidates.size(), 1u);
    EXPECT_EQ(fitted.leftOut, (TaskPassLeftOut{1, 0}));
    // Nothing more to leave out: the oversized inputs go as they are.
    EXPECT_TRUE(inputs.fittedToPromptLimit(TarvikState{}, bytesFrom(500'000)).destinationCandidates.empty());
}

TEST_F(TaskPassInputsTest, AnAnswerIsCheckedAppliedAndItsAttemptStored) {
    const double start = 1'700'000'000;
    PendingThread release = rowSeenAt("Release 2207", start - 50'000);
    TarvikState state = sampleState({release});
    const Account pass = account("pass", start, "Tagged release 2207.\n\n## Still open\n\n- Publish the release notes");
    store.recordAccount(pass);
    const TaskPassInputs inputs = TaskPassInputs::gather(pass, state, store, now);

    BrainResponse answer;
    ThreadChange done = ThreadChange::of(release.id.text(), ThreadChangeAction::resolve);
    done.sourceObservationIDs = std::vector<std::string>{"pass"};
    answer.threadChanges = {done};
    answer.decisionAudits = {DecisionAudit{release.id.text(), {"pass"}, ReconciliationDisposition::completed, "Tagged"}};
    DetectedThread notes;
    notes.id = Uuid::random().text();
    notes.title = "Release notes";
    notes.presentation.summary = "The notes are not published";
    notes.presentation.whoseMove = WhoseMove::me;
    notes.sourceObservationIDs = std::vector<std::string>{"pass"};
    notes.evidenceBasis = "work_observed";
    notes.stillOwedBy = "nobody";
    answer.detectedThreads = {notes};

    TaskPassAnswer::Offer offer;
    offer.batch.accounts = inputs.evidenceAccounts();
    offer.candidateIDs = inputs.openRowIDs;
    offer.modelVersion = "model-1";
    const TaskPassAttempt attempt = TaskPassAnswer::apply(answer, state, offer, now, now);
    EXPECT_FALSE(attempt.validation.isValid());
    EXPECT_EQ(attempt.application.state.pendingThreads.size(), 1u);
    EXPECT_EQ(attempt.application.state.pendingThreads[0].status, ThreadStatus::resolved);
    EXPECT_EQ(attempt.application.state.pendingThreads[0].lastObservedAt, Date{start + 600});
    EXPECT_EQ(attempt.validationLine(),
              "Reconciliation validation kept the rest: codes=no_move_owed,unsupported_open_item "
              "droppedMutations=0 droppedDetections=1 auditsWithoutTheirChange=0");

    store.recordReconciliationAttempt(ReconciliationAttemptAudit{Uuid::random(), now, attempt.audit});
    const std::vector<ReconciliationAttemptAudit> stored = store.reconciliationAttempts(10);
    ASSERT_EQ(stored.size(), 1u);
    const ReconciliationReceiptAudit& audit = stored[0].details;
    EXPECT_EQ(audit.promptVersion, "reconcile-first-v13");
    EXPECT_EQ(audit.schemaVersion, "brain-response-v7");
    EXPECT_EQ(audit.inputEvidenceIDs, std::vector<std::string>{"pass"});
    EXPECT_EQ(audit.appliedMutationIDs, std::vector<std::string>{release.id.text()});
    EXPECT_EQ(audit.validationRejectionCodes,
              (std::vector<ReconciliationValidationCode>{ReconciliationValidationCode::noMoveOwed,
                                                          ReconciliationValidationCode::unsupportedOpenItem}));
    ASSERT_EQ(audit.droppedItems.size(), 2u);
    EXPECT_EQ(audit.droppedItems[0].title, "Release notes");
    EXPECT_EQ(audit.persistenceOutcome, "state_saved");
}

TEST(TaskPassAnswerTest, DetectionsRepeatingARevisedTitleAreDroppedFirst) {
    PendingThread row = rowSeenAt("Old title", 1000);
    TarvikState state = sampleState({row});
    BrainResponse answer;
    ThreadChange revise = ThreadChange::of(row.id.text(), ThreadChangeAction::revise);
    revise.title = "Checkout redesign";
    answer.threadChanges = {revise};
    DetectedThread repeat;
    repeat.id = "d1";
    repeat.title = "Checkout redesign";
    answer.detectedThreads = {repeat};
    TaskPassAnswer::Offer offer;
    offer.candidateIDs = {row.id};
    const TaskPassAttempt attempt = TaskPassAnswer::apply(answer, state, offer, now, now);
    ASSERT_FALSE(attempt.audit.droppedItems.empty());
    EXPECT_EQ(attempt.audit.droppedItems[0],
              ReconciliationDrop(ReconciliationDrop::Kind::detection, "d1", "same_title_as_changed_row", "Checkout redesign"));
}

}  // namespace
}  // namespace tarvik
