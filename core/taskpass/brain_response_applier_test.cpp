#include <gtest/gtest.h>
#include <algorithm>

#include "support/state_samples.hpp"
#include "taskpass/answer_steps.hpp"
#include "model/belief_strength.hpp"
#include "taskpass/brain_response_applier.hpp"

namespace tarvik {
namespace {

using testing::sampleRow;
using testing::sampleState;
using testing::sampleTypedTask;

const Date now{1'700'100'000};

Account account(std::string id, double start, double end, std::string markdown = "Worked on Ticket 4512 today") {
    Account result;
    result.id = std::move(id);
    result.windowStart = Date{start};
    result.windowEnd = Date{end};
    result.writtenAt = Date{end};
    result.title = "Window";
    result.markdown = std::move(markdown);
    return result;
}

Observation observation(std::string id, std::string text) {
    Observation result;
    result.id = std::move(id);
    result.timestamp = Date{1'700'000'000};
    result.windowName = "Editor";
    result.text = std::move(text);
    return result;
}

WorkPresentation presentation(std::string summary, WorkState state = WorkState::active,
                              std::optional<WhoseMove> move = WhoseMove::me) {
    WorkPresentation value;
    value.summary = std::move(summary);
    value.state = state;
    value.whoseMove = move;
    return value;
}

ThreadChange change(const PendingThread& row, ThreadChangeAction action) { return ThreadChange::of(row.id.text(), action); }

BrainResponseApplier::Call chatCall() {
    BrainResponseApplier::Call call;
    call.source = "conversation";
    call.now = now;
    return call;
}

BrainResponseApplier::Call taskPassCall() {
    BrainResponseApplier::Call call;
    call.source = "screen-observation";
    call.now = now;
    call.rowTimesFromCitedAccounts = true;
    call.isBackgroundResponse = true;
    call.allowsTrackChanges = true;
    return call;
}

const PendingThread* rowWithID(const TarvikState& state, const Uuid& id) { return findRow(state.pendingThreads, id); }

std::vector<std::string> dropReasons(const BrainResponseApplication& application) {
    std::vector<std::string> reasons;
    for (const ReconciliationDrop& drop : application.drops) reasons.push_back(drop.reason);
    return reasons;
}

class ApplierTest : public ::testing::Test {
protected:
    BrainResponseApplication apply(const BrainResponse& response, const BrainResponseApplier::Call& call) {
        return BrainResponseApplier().apply(response, state, call, context);
    }

    TarvikState state = sampleState({sampleRow("Reply to Ana"), sampleRow("Fix the build")});
    MemoryEvidenceContext context;
};

TEST_F(ApplierTest, PostponeMinutesAreBoundedToADay) {
    const struct {
        std::optional<int64_t> minutes;
        double seconds;
    } cases[] = {{std::nullopt, 1800}, {0, 60}, {-5, 60}, {1, 60}, {1441, 86400}};
    for (const auto& row : cases) {
        BrainResponse response;
        ThreadChange postpone = change(state.pendingThreads[0], ThreadChangeAction::postpone);
        postpone.postponeMinutes = row.minutes;
        response.threadChanges = {postpone};
        const BrainResponseApplication result = apply(response, chatCall());
        const PendingThread& changed = result.state.pendingThreads[0];
        EXPECT_EQ(changed.status, ThreadStatus::postponed);
        EXPECT_EQ(changed.postponedUntil, now.addingSeconds(row.seconds)) << row.seconds;
        EXPECT_EQ(result.changeSummaries(), std::vector<std::string>{"Remind later: Reply to Ana"});
    }
}

TEST_F(ApplierTest, ExpediteKeepsAFuturePostponementButCallsForACheck) {
    PendingThread& row = state.pendingThreads[0];
    row.status = ThreadStatus::postponed;
    row.postponedUntil = now.addingSeconds(86400);
    row.checkBackAt = now.addingSeconds(86400);
    BrainResponse response;
    response.threadChanges = {change(row, ThreadChangeAction::expedite)};
    BrainResponseApplication result = apply(response, chatCall());
    EXPECT_EQ(result.state.pendingThreads[0].status, ThreadStatus::postponed);
    EXPECT_EQ(result.state.pendingThreads[0].checkBackAt, now.addingSeconds(60));

    row.postponedUntil = now.addingSeconds(-10);
    row.checkBackAt = now.addingSeconds(30);
    result = apply(response, chatCall());
    EXPECT_EQ(result.state.pendingThreads[0].status, ThreadStatus::pending);
    EXPECT_FALSE(result.state.pendingThreads[0].postponedUntil.has_value());
    EXPECT_EQ(result.state.pendingThreads[0].checkBackAt, now.addingSeconds(30));
}

TEST_F(ApplierTest, EveryChatChangeIsUndoneBackToAnEqualRow) {
    const ThreadChangeAction actions[] = {ThreadChangeAction::setLowImportance, ThreadChangeAction::setNormalImportance,
                                          ThreadChangeAction::setHighImportance, ThreadChangeAction::postpone,
                                          ThreadChangeAction::expedite,          ThreadChangeAction::revise,
                                          ThreadChangeAction::resolve,           ThreadChangeAction::stop,
                                          ThreadChangeAction::suppress};
    for (const ThreadChangeAction action : actions) {
        BrainResponse response;
        ThreadChange proposed = change(state.pendingThreads[1], action);
        if (action == ThreadChangeAction::revise) {
            proposed.title = "Fix the build on CI";
            proposed.presentation = presentation("The linker fails on CI");
        }
        response.threadChanges = {proposed};
        const BrainResponseApplication result = apply(response, chatCall());
        ASSERT_EQ(result.appliedChanges.size(), 1u) << rawValue(action);
        const auto* undo = std::get_if<ThreadUndo>(&*result.appliedChanges[0].undo);
        ASSERT_NE(undo, nullptr) << rawValue(action);
        TarvikState undone = result.state;
        undone.pendingThreads[1] = undo->record;
        if (undo->suppressedSignature) std::erase(undone.suppressedRowSignatures, *undo->suppressedSignature);
        EXPECT_EQ(undone, state) << rawValue(action);
    }
}

TEST_F(ApplierTest, WhoClosesARowDependsOnTheCaller) {
    PendingThread typed = sampleTypedTask("Send the memo");
    state.pendingThreads.push_back(typed);
    BrainResponse response;
    response.threadChanges = {change(typed, ThreadChangeAction::stop), change(state.pendingThreads[0], ThreadChangeAction::resolve),
                              change(state.pendingThreads[1], ThreadChangeAction::suppress)};

    const BrainResponseApplication chat = apply(response, chatCall());
    EXPECT_EQ(rowWithID(chat.state, typed.id)->closedBy, RowCloseSource::userStopTracking);
    EXPECT_EQ(chat.state.pendingThreads[0].closedBy, RowCloseSource::userMarkDone);
    EXPECT_EQ(chat.state.pendingThreads[1].closedBy, RowCloseSource::userDoNotAskAgain);
    EXPECT_EQ(chat.state.suppressedRowSignatures.size(), 1u);

    BrainResponseApplier::Call background = chatCall();
    background.isBackgroundResponse = true;
    const BrainResponseApplication quiet = apply(response, background);
    EXPECT_TRUE(rowWithID(quiet.state, typed.id)->isOpen());
    EXPECT_EQ(quiet.state.pendingThreads[0].closedBy, RowCloseSource::tarvik);
    EXPECT_TRUE(quiet.state.pendingThreads[1].isOpen());
    EXPECT_EQ(dropReasons(quiet), (std::vector<std::string>{"typed_stop_without_duplicate", "suppress_from_background"}));
    EXPECT_EQ(quiet.rejectedChangeCount, 2);
    EXPECT_FALSE(quiet.appliedChanges[0].undo.has_value());
}

TEST_F(ApplierTest, FoldsKeepTheRowThePersonCaresAbout) {
    PendingThread typed = sampleTypedTask("Send the memo");
    typed.context = "";
    state.pendingThreads.push_back(typed);
    PendingThread& plain = state.pendingThreads[0];
    plain.sourceObservationIDs = {"o1"};
    plain.context = "Ana asked for the memo";
    const PendingThread stoppedPlain = plain;

    BrainResponseApplier::Call background = chatCall();
    background.isBackgroundResponse = true;

    // A plain row folded into the typed task: stands as written.
    BrainResponse intoTyped;
    ThreadChange fold = change(stoppedPlain, ThreadChangeAction::stop);
    fold.duplicateOfThreadID = typed.id.text();
    intoTyped.threadChanges = {fold};
    BrainResponseApplication result = apply(intoTyped, background);
    EXPECT_EQ(result.state.pendingThreads[0].status, ThreadStatus::expired);
    const PendingThread* survivor = rowWithID(result.state, typed.id);
    EXPECT_TRUE(survivor->isOpen());
    EXPECT_EQ(survivor->sourceObservationIDs, std::vector<std::string>{"o1"});
    EXPECT_EQ(survivor->context, "Ana asked for the memo");
    EXPECT_EQ(result.changeSummaries(), std::vector<std::string>{"Folded into Send the memo: Reply to Ana"});

    // The typed task folded into the plain row: turned around, and a revision of the plain row goes.
    BrainResponse intoPlain;
    ThreadChange reversed = change(typed, ThreadChangeAction::stop);
    reversed.duplicateOfThreadID = stoppedPlain.id.text();
    ThreadChange revise = change(stoppedPlain, ThreadChangeAction::revise);
    revise.title = "New title";
    revise.presentation = presentation("Something new");
    intoPlain.threadChanges = {revise, reversed};
    result = apply(intoPlain, background);
    EXPECT_TRUE(rowWithID(result.state, typed.id)->isOpen());
    EXPECT_EQ(result.state.pendingThreads[0].status, ThreadStatus::expired);
    EXPECT_EQ(result.state.pendingThreads[0].title, "Reply to Ana");
    EXPECT_EQ(dropReasons(result), std::vector<std::string>{"revision_of_merge_survivor"});

    // Two typed tasks never fold.
    PendingThread other = sampleTypedTask("Call the bank");
    state.pendingThreads.push_back(other);
    BrainResponse typedPair;
    ThreadChange pair = change(other, ThreadChangeAction::stop);
    pair.duplicateOfThreadID = typed.id.text();
    typedPair.threadChanges = {pair};
    EXPECT_EQ(dropReasons(apply(typedPair, background)), std::vector<std::string>{"two_typed_tasks"});
}

TEST_F(ApplierTest, AFoldOffTheToDoListIsTurnedAroundUnlessBothAreListed) {
    const PendingThread listed = state.pendingThreads[0];
    const PendingThread unlisted = state.pendingThreads[1];
    state.todoEntries = {TodoEntry{listed.id, now}};
    BrainResponse response;
    ThreadChange fold = change(listed, ThreadChangeAction::stop);
    fold.duplicateOfThreadID = unlisted.id.text();
    response.threadChanges = {fold};
    BrainResponseApplication result = apply(response, chatCall());
    EXPECT_TRUE(rowWithID(result.state, listed.id)->isOpen());
    EXPECT_FALSE(rowWithID(result.state, unlisted.id)->isOpen());

    state.todoEntries.push_back(TodoEntry{unlisted.id, now});
    result = apply(response, chatCall());
    EXPECT_FALSE(rowWithID(result.state, listed.id)->isOpen());
    EXPECT_EQ(result.state.todoEntries.size(), 1u);
    EXPECT_EQ(result.state.todoEntries[0].threadID, unlisted.id);
}

TEST_F(ApplierTest, RefusedRowChanges) {
    const PendingThread a = state.pendingThreads[0];
    const PendingThread b = state.pendingThreads[1];
    ThreadChange intoResolved = change(a, ThreadChangeAction::stop);
    intoResolved.duplicateOfThreadID = b.id.text();
    ThreadChange intoSelf = change(a, ThreadChangeAction::stop);
    intoSelf.duplicateOfThreadID = a.id.text();
    ThreadChange noTitle = change(b, ThreadChangeAction::revise);
    noTitle.title = "   ";
    noTitle.presentation = presentation("Fine");
    ThreadChange badPresentation = change(b, ThreadChangeAction::revise);
    badPresentation.title = "Fine";
    badPresentation.presentation = presentation("Fine", WorkState::later);
    ThreadChange unsupportedReading = change(b, ThreadChangeAction::revise);
    unsupportedReading.title = "Fine";
    unsupportedReading.presentation = presentation("Fine");
    unsupportedReading.interpretation = WorkInterpretation{"s", "i", "u", {}, {"o9"}};
    const PendingThread typed = sampleTypedTask("Send the memo");
    state.pendingThreads.push_back(typed);
    const std::string survivorLine = ": duplicateOfThreadID does not name another open thread.";
    const struct {
        const char* what;
        std::vector<ThreadChange> changes;
        std::vector<std::string> reasons;
        std::vector<std::string> diagnostics;
    } cases[] = {
        {"a survivor another change resolves",
         {intoResolved, change(b, ThreadChangeAction::resolve)},
         {"duplicate_survivor_not_open"},
         {"Ignored stop of thread " + a.id.text() + survivorLine}},
        {"a fold into itself", {intoSelf}, {"duplicate_survivor_not_open"}, {"Ignored stop of thread " + a.id.text() + survivorLine}},
        {"a revision after a close",
         {change(a, ThreadChangeAction::resolve), change(a, ThreadChangeAction::revise)},
         {"row_not_open"},
         {}},
        {"an id that is no UUID", {ThreadChange::of("row-1", ThreadChangeAction::resolve)}, {"row_not_open"}, {}},
        {"a revision without a title", {noTitle}, {"invalid_title"}, {}},
        {"a revision with a later presentation", {badPresentation}, {"invalid_presentation"}, {}},
        {"a revision whose reading cites nothing offered",
         {unsupportedReading},
         {"invalid_interpretation"},
         // The cited-id check runs before the revision is refused, and its line stays.
         {"Dropped unknown observation source id o9 from thread change " + b.id.text() + ".",
          "Dropped thread revision " + b.id.text() + " with invalid interpretation or unsupported references."}},
        {"a suppression of a typed task",
         {change(typed, ThreadChangeAction::suppress)},
         {"typed_task_suppression"},
         {"Dropped suppression of typed thread " + typed.id.text() + "."}},
    };
    for (const auto& row : cases) {
        BrainResponse response;
        response.threadChanges = row.changes;
        const BrainResponseApplication result = apply(response, chatCall());
        EXPECT_EQ(dropReasons(result), row.reasons) << row.what;
        EXPECT_EQ(result.diagnostics, row.diagnostics) << row.what;
        EXPECT_EQ(result.rejectedChangeCount, static_cast<int64_t>(row.reasons.size())) << row.what;
        for (const ReconciliationDrop& drop : result.drops) EXPECT_EQ(drop.kind, "change") << row.what;
        // A refused change leaves the state as the changes before it left it.
        if (row.reasons.size() == row.changes.size()) {
            EXPECT_EQ(result.state, state) << row.what;
        }
    }
}

TEST_F(ApplierTest, RevisionsOfTitlesAndPresentations) {
    PendingThread& row = state.pendingThreads[0];
    row.workPresentation = presentation("Waiting for Ana", WorkState::waiting, WhoseMove::someoneElse);
    row.workPresentation->blocker = WorkBlocker{WorkBlockerKind::person, "Ana", std::nullopt};
    row.interpretation = WorkInterpretation{"s", "i", "u", {}, {"o1"}};

    // The same texts and no destination change: only a sighting.
    BrainResponse same;
    ThreadChange repeat = change(row, ThreadChangeAction::revise);
    repeat.title = row.title;
    repeat.presentation = row.workPresentation;
    same.threadChanges = {repeat};
    EXPECT_TRUE(apply(same, chatCall()).appliedChanges.empty());

    // A revision that makes it the person's move while waiting keeps the previous state.
    BrainResponse rescued;
    ThreadChange mine = change(row, ThreadChangeAction::revise);
    mine.title = "Reply to Ana today";
    mine.presentation = presentation("Ana answered", WorkState::waiting, WhoseMove::me);
    rescued.threadChanges = {mine};
    const BrainResponseApplication result = apply(rescued, chatCall());
    const PendingThread& revised = result.state.pendingThreads[0];
    EXPECT_EQ(revised.title, "Reply to Ana today");
    EXPECT_EQ(revised.workPresentation->whoseMove, WhoseMove::someoneElse);
    EXPECT_EQ(revised.context, "Ana answered");
    EXPECT_FALSE(revised.interpretation.has_value());
    EXPECT_EQ(result.changeSummaries(), std::vector<std::string>{"Updated check-back: Reply to Ana today"});

    // A typed task keeps the person's title.
    PendingThread typed = sampleTypedTask("Send the memo");
    state.pendingThreads.push_back(typed);
    BrainResponse retitle;
    ThreadChange rename = change(typed, ThreadChangeAction::revise);
    rename.title = "Something else";
    rename.presentation = presentation("Drafted");
    retitle.threadChanges = {rename};
    const BrainResponseApplication kept = apply(retitle, chatCall());
    EXPECT_EQ(rowWithID(kept.state, typed.id)->title, "Send the memo");
    EXPECT_EQ(kept.diagnostics, std::vector<std::string>{"Kept the person's title for thread change " + typed.id.text() + "."});

    // A lower-case id still finds its row.
    BrainResponse lower;
    std::string id = state.pendingThreads[0].id.text();
    std::transform(id.begin(), id.end(), id.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    lower.threadChanges = {ThreadChange::of(id, ThreadChangeAction::setHighImportance)};
    EXPECT_EQ(apply(lower, chatCall()).state.pendingThreads[0].importance, ThreadImportance::high);
}

TEST_F(ApplierTest, ARowMovedSinceTheRequestIsNotRevised) {
    const PendingThread& row = state.pendingThreads[0];
    DestinationRevisionBaseline baseline = DestinationRevisionBaseline::of(row);
    baseline.lastObservedAt = row.lastObservedAt.addingSeconds(-60);
    context.destinationRevisionBaselines[row.id] = baseline;
    BrainResponse response;
    ThreadChange revise = change(row, ThreadChangeAction::revise);
    revise.title = "New";
    revise.presentation = presentation("New summary");
    response.threadChanges = {revise};
    const BrainResponseApplication result = apply(response, chatCall());
    EXPECT_EQ(dropReasons(result), std::vector<std::string>{"stale_revision"});
}

class MemoryStepTest : public ApplierTest {
protected:
    void SetUp() override {
        userMessage = ChatMessage{.id = Uuid::random(), .role = MessageRole::user, .text = std::string(300, 'x'),
                                  .createdAt = Date{1000}};
        companionMessage = ChatMessage{.id = Uuid::random(), .role = MessageRole::companion, .text = "I think so",
                                       .createdAt = Date{1001}};
        context.messages = {{userMessage.id, userMessage}, {companionMessage.id, companionMessage}};
    }

    MemoryUpsert upsert(MemoryClaimBasis basis, double confidence, const ChatMessage& message) const {
        MemoryUpsert value;
        value.text = "  Prefers mornings  ";
        value.basis = basis;
        value.confidence = confidence;
        value.importance = -1;
        value.sourceMessageID = message.id.text();
        return value;
    }

    ChatMessage userMessage;
    ChatMessage companionMessage;
};

TEST_F(MemoryStepTest, BeliefsWithoutAUserStatementStayTentative) {
    BrainResponse response;
    response.memoryUpserts = {upsert(MemoryClaimBasis::userStatement, 1.5, userMessage),
                              upsert(MemoryClaimBasis::inference, 0.9, companionMessage),
                              upsert(MemoryClaimBasis::userStatement, 0.9, companionMessage),
                              upsert(MemoryClaimBasis::inference, 0.4, userMessage)};
    response.memoryUpserts[1].text = "Likes tea";
    response.memoryUpserts[3].text = "Works late";
    const BrainResponseApplication result = apply(response, chatCall());
    ASSERT_EQ(result.state.memories.size(), 3u);
    std::map<std::string, MemoryRecord> byText;
    for (const MemoryRecord& memory : result.state.memories) byText[memory.text] = memory;
    EXPECT_EQ(byText["Prefers mornings"].confidence, 1.0);
    EXPECT_EQ(byText["Prefers mornings"].importance, 0.0);
    EXPECT_EQ(byText["Prefers mornings"].evidence.at(0).excerpt.size(), 240u);
    EXPECT_EQ(BeliefStrength::of(byText["Prefers mornings"]).userStatementCount, 1);
    EXPECT_EQ(byText["Likes tea"].confidence, 0.5);
    EXPECT_EQ(byText["Works late"].confidence, 0.4);
    EXPECT_EQ(result.rejectedChangeCount, 1);
    EXPECT_EQ(result.diagnostics,
              (std::vector<std::string>{"Bounded belief confidence 0.9 to 0.5: no user statement.",
                                        "Dropped a memory upsert that cites no eligible chat message."}));
}

TEST_F(MemoryStepTest, ProtectedFactsAndUnknownIdsAreRefusedAndCounted) {
    MemoryRecordFields pinnedFields;
    pinnedFields.id = Uuid::random();
    pinnedFields.text = "Pinned";
    pinnedFields.isPinned = true;
    MemoryRecordFields plainFields;
    plainFields.id = Uuid::random();
    plainFields.text = "prefers   MORNINGS";
    plainFields.confidence = 0.8;
    plainFields.createdAt = Date{5};
    state.memories = {MemoryRecord(pinnedFields), MemoryRecord(plainFields)};

    BrainResponse response;
    MemoryUpsert aimedAtPinned = upsert(MemoryClaimBasis::userStatement, 0.9, userMessage);
    aimedAtPinned.id = pinnedFields.id.text();
    MemoryUpsert unknown = upsert(MemoryClaimBasis::userStatement, 0.9, userMessage);
    unknown.id = Uuid::random().text();
    MemoryUpsert reinforce = upsert(MemoryClaimBasis::userStatement, 0.9, userMessage);
    reinforce.id = plainFields.id.text();
    response.memoryUpserts = {aimedAtPinned, unknown, reinforce};
    response.memoryForgetIDs = {pinnedFields.id.text(), "not-a-uuid"};
    const BrainResponseApplication result = apply(response, chatCall());
    EXPECT_EQ(result.rejectedChangeCount, 4);
    EXPECT_EQ(result.changeSummaries(), std::vector<std::string>{"Reinforced memory"});
    ASSERT_EQ(result.state.memories.size(), 2u);
    for (const MemoryRecord& memory : result.state.memories) {
        if (memory.id == plainFields.id) {
            EXPECT_EQ(memory.createdAt, Date{5});
        }
        if (memory.id == pinnedFields.id) {
            EXPECT_EQ(memory.text, "Pinned");
        }
    }

    // Lower confidence in the same words is an update.
    response.memoryUpserts = {reinforce};
    response.memoryUpserts[0].confidence = 0.6;
    response.memoryForgetIDs.clear();
    EXPECT_EQ(apply(response, chatCall()).changeSummaries(), std::vector<std::string>{"Updated memory"});
}

class PersonEntryTest : public ApplierTest {
protected:
    void SetUp() override {
        typed = sampleTypedTask("Send the memo", floor);
        state.pendingThreads.push_back(typed);
    }

    BrainResponse answerCiting(const Account& cited) {
        context.accounts = {{cited.id, cited}};
        BrainResponse response;
        ThreadChange important = change(typed, ThreadChangeAction::setHighImportance);
        important.sourceObservationIDs = std::vector<std::string>{cited.id};
        response.threadChanges = {important};
        response.decisionAudits = {DecisionAudit{typed.id.text(), {cited.id}, ReconciliationDisposition::revised, "r"}};
        return response;
    }

    Date floor{1'700'000'000};
    PendingThread typed;
};

TEST_F(PersonEntryTest, ATypedRowChangesOnlyOnAccountsFromItsEntryOn) {
    const struct {
        const char* what;
        double start;
        double end;
        bool applied;
    } cases[] = {
        {"an account starting a minute before the entry", floor.secondsSince1970 - 60, floor.secondsSince1970 + 600, false},
        {"an account starting at the entry", floor.secondsSince1970, floor.secondsSince1970 + 600, true},
        {"an account ending at the entry", floor.secondsSince1970, floor.secondsSince1970, false},
    };
    for (const auto& row : cases) {
        const BrainResponseApplication result = apply(answerCiting(account("a1", row.start, row.end)), taskPassCall());
        const PendingThread* changed = rowWithID(result.state, typed.id);
        EXPECT_EQ(changed->importance == ThreadImportance::high, row.applied) << row.what;
        EXPECT_EQ(changed->lastJudgedAt.has_value(), row.applied) << row.what;
        EXPECT_EQ(result.rejectedChangeCount, 0) << row.what;
        if (!row.applied) {
            EXPECT_EQ(dropReasons(result), std::vector<std::string>{"before_person_entry"}) << row.what;
            EXPECT_EQ(result.diagnostics.at(0), "Dropped change " + typed.id.text() + ": before_person_entry.");
        }
    }
}

TEST_F(PersonEntryTest, AuditsCitingNothingStayAndFoldsBypassTheFilter) {
    BrainResponse auditOnly;
    auditOnly.decisionAudits = {DecisionAudit{typed.id.text(), {}, ReconciliationDisposition::unchanged, "r"}};
    EXPECT_TRUE(apply(auditOnly, taskPassCall()).drops.empty());

    BrainResponse fold;
    ThreadChange stop = change(typed, ThreadChangeAction::stop);
    stop.duplicateOfThreadID = state.pendingThreads[0].id.text();
    fold.threadChanges = {stop};
    const BrainResponseApplication result = apply(fold, taskPassCall());
    EXPECT_TRUE(std::none_of(result.drops.begin(), result.drops.end(),
                             [](const ReconciliationDrop& drop) { return drop.reason == "before_person_entry"; }));
}

TEST_F(PersonEntryTest, ADetectionRestatingATypedRowMustCiteItsAccounts) {
    context.observations = {{"o1", observation("o1", "memo")}};
    BrainResponse response;
    DetectedThread detection;
    detection.id = Uuid::random().text();
    detection.title = "Memo";
    detection.restatesThreadID = typed.id.text();
    detection.sourceObservationIDs = std::vector<std::string>{"o1"};
    detection.evidenceBasis = "work_observed";
    response.detectedThreads = {detection};
    const BrainResponseApplication filtered = apply(response, taskPassCall());
    ASSERT_EQ(filtered.drops.size(), 1u);
    EXPECT_EQ(filtered.drops[0].kind, "detection");
    EXPECT_EQ(filtered.drops[0].title, "Memo");
    EXPECT_TRUE(apply(response, chatCall()).drops.empty());
}

class DetectionTest : public ApplierTest {
protected:
    void SetUp() override {
        context.accounts = {{"a1", account("a1", 1'700'050'000, 1'700'050'600)}};
        context.observations = {{"o1", observation("o1", "Ticket #123 in src/app/main")}};
    }

    DetectedThread detection(std::string title) const {
        DetectedThread value;
        value.id = Uuid::random().text();
        value.kind = "review";
        value.title = std::move(title);
        value.presentation = presentation("Review the change");
        value.expectedMinutes = 30;
        value.sourceObservationIDs = std::vector<std::string>{"a1"};
        value.evidenceBasis = "work_observed";
        return value;
    }
};

TEST_F(DetectionTest, ANewRowIsBornAtItsEvidence) {
    BrainResponse response;
    response.detectedThreads = {detection("Review Ana's change")};
    const BrainResponseApplication result = apply(response, taskPassCall());
    ASSERT_EQ(result.state.pendingThreads.size(), 3u);
    const PendingThread& created = result.state.pendingThreads.back();
    EXPECT_EQ(created.lastObservedAt, Date{1'700'050'600});
    EXPECT_EQ(created.checkBackAt, now.addingSeconds(1800));
    EXPECT_EQ(created.context, "Review the change");
    EXPECT_EQ(created.sourceObservationIDs, std::vector<std::string>{"a1"});
    EXPECT_EQ(result.changeSummaries(), std::vector<std::string>{"Added check-back: Review Ana's change"});
}

TEST_F(DetectionTest, RefusedDetections) {
    state.pendingThreads[1].status = ThreadStatus::resolved;
    state.pendingThreads[1].lastObservedAt = now.addingSeconds(-86400);
    state.suppressedRowSignatures = {SuppressedRowSignature::make("review", "Quiet please")};
    DetectedThread badID = detection("A");
    badID.id = "new-row";
    DetectedThread noBasis = detection("B");
    noBasis.evidenceBasis.reset();
    DetectedThread restatesClosed = detection("C");
    restatesClosed.restatesThreadID = state.pendingThreads[1].id.text();
    DetectedThread describedRestatement = detection("D");
    describedRestatement.evidenceBasis = "description_only";
    describedRestatement.restatesThreadID = state.pendingThreads[0].id.text();
    DetectedThread unknownHeld = detection("E");
    unknownHeld.corroboratesHeldCandidateID = Uuid::random().text();
    DetectedThread badPresentation = detection("F");
    badPresentation.presentation.whoseMove.reset();
    DetectedThread unsupportedReading = detection("G");
    unsupportedReading.interpretation = WorkInterpretation{"s", "i", "u", {}, {"o9"}};
    DetectedThread takenID = detection("H");
    takenID.id = state.pendingThreads[1].id.text();
    const struct {
        const char* what;
        DetectedThread detection;
        const char* reason;
    } cases[] = {
        {"an id that is no UUID", badID, "invalid_id"},
        {"no evidence basis", noBasis, "unsupported_evidence_basis"},
        {"a restated closed row", restatesClosed, "restated_row_not_open"},
        {"a description restating a row", describedRestatement, "description_only_restatement"},
        {"an open row's title in other letters", detection("REPLY TO ANA"), "same_title_as_open_row"},
        {"a row closed a day ago", detection("fix the build"), "same_title_as_recently_closed_row"},
        {"a suppressed kind and title", detection("Quiet  please"), "suppressed_by_user"},
        {"an unknown held candidate", unknownHeld, "unknown_held_candidate"},
        {"an empty title", detection("  "), "invalid_title"},
        {"a title of 101 characters", detection(std::string(101, 't')), "invalid_title"},
        {"a presentation without a move", badPresentation, "invalid_presentation"},
        {"a reading citing nothing offered", unsupportedReading, "invalid_interpretation"},
        {"the id of a closed row", takenID, "id_already_used"},
    };
    for (const auto& row : cases) {
        BrainResponse response;
        response.detectedThreads = {row.detection};
        const BrainResponseApplication result = apply(response, taskPassCall());
        EXPECT_EQ(dropReasons(result), std::vector<std::string>{row.reason}) << row.what;
        EXPECT_EQ(result.state, state) << row.what;
        EXPECT_EQ(result.rejectedChangeCount, 0) << row.what;
    }
    BrainResponse unsupported;
    unsupported.detectedThreads = {unsupportedReading};
    EXPECT_EQ(apply(unsupported, taskPassCall()).diagnostics,
              std::vector<std::string>{"Dropped detected thread " + unsupportedReading.id +
                                       " with invalid interpretation or unsupported references."});
    // A second detection with the id of a row made earlier in the same answer.
    DetectedThread first = detection("Review the plan");
    DetectedThread second = detection("Review the budget");
    second.id = first.id;
    BrainResponse twice;
    twice.detectedThreads = {first, second};
    const BrainResponseApplication sameID = apply(twice, taskPassCall());
    EXPECT_EQ(sameID.changeSummaries(), std::vector<std::string>{"Added check-back: Review the plan"});
    EXPECT_EQ(dropReasons(sameID), std::vector<std::string>{"id_already_used"});
    // A day and a second after the close, the title is free again.
    state.pendingThreads[1].lastObservedAt = now.addingSeconds(-86401);
    BrainResponse response;
    response.detectedThreads = {detection("fix the build")};
    EXPECT_TRUE(apply(response, taskPassCall()).drops.empty());
}

TEST_F(DetectionTest, IdentifierAnchorsFoldIntoTheRowCarryingThem) {
    state.pendingThreads[0].anchors = {WorkAnchor{"#123", "ticket", "o1"}};
    DetectedThread folded = detection("Ticket work");
    folded.anchors = std::vector<ProposedAnchor>{{"#123", "ticket", "o1"}, {"src/app/main", "file", "o1"}};
    context.observations["o3"] = observation("o3", "Ticket #123 reviewed");
    folded.interpretation = WorkInterpretation{"Ticket", "author", "review", {}, {"o3"}};
    BrainResponse response;
    response.detectedThreads = {folded};
    BrainResponseApplication result = apply(response, taskPassCall());
    EXPECT_EQ(result.state.pendingThreads.size(), 2u);
    EXPECT_EQ(result.state.pendingThreads[0].anchors.size(), 2u);
    // The fold keeps every cited account: the detection's own, then its interpretation's.
    const std::vector<std::string>& provenance = result.state.pendingThreads[0].sourceObservationIDs;
    const auto cited = [&](const std::string& id) {
        return std::find(provenance.begin(), provenance.end(), id) != provenance.end();
    };
    EXPECT_TRUE(cited("a1"));
    EXPECT_TRUE(cited("o3"));
    EXPECT_EQ(result.state.pendingThreads[0].lastObservedAt, Date{1'700'050'600});

    context.observations["o2"] = observation("o2", "#124");
    folded.anchors->push_back({"#124", "ticket", "o2"});
    response.detectedThreads = {folded};
    result = apply(response, taskPassCall());
    EXPECT_EQ(result.state.pendingThreads.size(), 3u);
}

TEST_F(DetectionTest, AnAnchorFoldIntoATypedRowRestsOnlyOnItsLaterAccounts) {
    const Date floor{1'700'000'000};
    PendingThread typed = sampleTypedTask("Ticket 123", floor);
    typed.anchors = {WorkAnchor{"#123", "ticket", "o1"}};
    state.pendingThreads.push_back(typed);
    context.accounts["a0"] = account("a0", floor.secondsSince1970 - 60, floor.secondsSince1970 + 540, "Ticket #123");
    context.accounts["a1"].markdown = "Still on ticket #123";
    const struct {
        const char* what;
        std::vector<std::string> cited;
        std::string anchorSource;
        bool folds;
    } cases[] = {
        {"an observation only", {"o1"}, "o1", false},
        {"an account from before the entry", {"a0"}, "a0", false},
        {"an account from after it, anchored in an observation", {"a1"}, "o1", false},
        {"an account from after it, anchored there too", {"a1"}, "a1", true},
    };
    for (const auto& row : cases) {
        DetectedThread folded = detection("Ticket work");
        folded.sourceObservationIDs = row.cited;
        folded.anchors = std::vector<ProposedAnchor>{{"#123", "ticket", row.anchorSource}};
        BrainResponse response;
        response.detectedThreads = {folded};
        for (const BrainResponseApplier::Call& call : {taskPassCall(), chatCall()}) {
            const BrainResponseApplication result = apply(response, call);
            EXPECT_EQ(result.state.pendingThreads.size(), 3u) << row.what;
            EXPECT_TRUE(result.appliedChanges.empty()) << row.what;
            if (row.folds) {
                EXPECT_TRUE(result.drops.empty()) << row.what;
                EXPECT_EQ(rowWithID(result.state, typed.id)->sourceObservationIDs, row.cited) << row.what;
            } else {
                EXPECT_EQ(dropReasons(result), std::vector<std::string>{"before_person_entry"}) << row.what;
                EXPECT_EQ(result.drops[0].kind, "detection") << row.what;
                EXPECT_EQ(result.drops[0].title, "Ticket work") << row.what;
                EXPECT_TRUE(result.diagnostics.empty()) << row.what;
                EXPECT_EQ(result.state, state) << row.what;
            }
        }
    }
}

TEST_F(DetectionTest, DescriptionsAreHeldAndCheckBackTimesBounded) {
    DetectedThread described = detection("Maybe a task");
    described.evidenceBasis = "description_only";
    BrainResponse response;
    response.detectedThreads = {described};
    BrainResponseApplication result = apply(response, taskPassCall());
    ASSERT_EQ(result.state.heldWorkCandidates.size(), 1u);
    EXPECT_TRUE(result.appliedChanges.empty());

    state = result.state;
    DetectedThread again = detection("MAYBE A TASK");
    again.evidenceBasis = "description_only";
    response.detectedThreads = {again};
    EXPECT_EQ(apply(response, taskPassCall()).state.heldWorkCandidates.size(), 1u);

    DetectedThread corroborating = detection("A real task");
    corroborating.corroboratesHeldCandidateID = described.id;
    corroborating.checkBackAt = formatIso8601(now.addingSeconds(10));
    corroborating.sourceObservationIDs = std::vector<std::string>{"o1"};
    response.detectedThreads = {corroborating};
    result = apply(response, taskPassCall());
    EXPECT_TRUE(result.state.heldWorkCandidates.empty());
    EXPECT_EQ(result.state.pendingThreads.back().checkBackAt, now.addingSeconds(60));
    EXPECT_EQ(result.state.pendingThreads.back().lastObservedAt, now);
    EXPECT_EQ(result.diagnostics,
              (std::vector<std::string>{"Bounded out-of-range checkBackAt " + formatIso8601(now.addingSeconds(10)) +
                                            " to " + formatIso8601(now.addingSeconds(60)) + " for detected thread " +
                                            corroborating.id + ".",
                                        "Detected thread " + corroborating.id +
                                            " cites no supplied account; it is born at the call time."}));
}

TEST_F(ApplierTest, TrackChangesFollowTheirRules) {
    const Uuid a = state.pendingThreads[0].id;
    const Uuid b = state.pendingThreads[1].id;
    auto create = [&](std::string title, std::string situation, std::vector<std::string> members) {
        TrackChange value;
        value.action = TrackChangeAction::create;
        value.title = std::move(title);
        value.situation = std::move(situation);
        value.memberThreadIDs = std::move(members);
        return value;
    };
    const struct {
        const char* what;
        TrackChange change;
        size_t tracks;
    } cases[] = {
        {"two open rows", create("Launch prep", "Ready on Friday", {a.text(), b.text()}), 1},
        {"one member", create("Launch prep", "Ready on Friday", {a.text()}), 0},
        {"a repeated member", create("Launch prep", "Ready on Friday", {a.text(), a.text()}), 0},
        {"a situation repeating the title", create("Launch prep", "launch-prep", {a.text(), b.text()}), 0},
        {"a title of 81 characters", create(std::string(81, 't'), "Ready", {a.text(), b.text()}), 0},
        {"a title of 80 characters", create(std::string(80, 't'), "Ready", {a.text(), b.text()}), 1},
    };
    BrainResponseApplier::Call call = chatCall();
    call.allowsTrackChanges = true;
    for (const auto& row : cases) {
        BrainResponse response;
        response.trackChanges = {row.change};
        EXPECT_EQ(apply(response, call).state.tracks.size(), row.tracks) << row.what;
        EXPECT_TRUE(apply(response, chatCall()).state.tracks.empty()) << row.what;
    }
}

TEST_F(ApplierTest, ARefusedSituationSchedulesLongerRetries) {
    state.tracks = {testing::sampleTrack("Launch prep", {state.pendingThreads[0].id, state.pendingThreads[1].id})};
    TrackChange revise;
    revise.action = TrackChangeAction::revise;
    revise.trackID = state.tracks[0].id.text();
    revise.situation = "LAUNCH PREP!";
    BrainResponse response;
    response.trackChanges = {revise};
    BrainResponseApplier::Call call = chatCall();
    call.allowsTrackChanges = true;
    for (const double delay : {60.0, 300.0, 900.0, 900.0}) {
        state = apply(response, call).state;
        EXPECT_EQ(state.tracks[0].situationRetryAt, call.now.addingSeconds(delay));
        // A second refusal before the retry time changes nothing.
        EXPECT_EQ(apply(response, call).state.tracks[0].situationRetryAt, call.now.addingSeconds(delay));
        call.now = call.now.addingSeconds(delay);
    }
}

TEST_F(ApplierTest, SeenAuditsMoveRowsForwardAndEveryAuditStamps) {
    context.accounts = {{"a1", account("a1", 1'700'050'000, 1'700'050'600)}};
    state.pendingThreads[1].status = ThreadStatus::resolved;
    const PendingThread seen = state.pendingThreads[0];
    const PendingThread closed = state.pendingThreads[1];
    BrainResponse response;
    response.decisionAudits = {DecisionAudit{seen.id.text(), {"a1"}, ReconciliationDisposition::seen, "r"},
                               DecisionAudit{closed.id.text(), {"a1"}, ReconciliationDisposition::seen, "r"}};
    BrainResponseApplication result = apply(response, taskPassCall());
    EXPECT_EQ(result.state.pendingThreads[0].lastObservedAt, Date{1'700'050'600});
    EXPECT_EQ(result.state.pendingThreads[1].lastObservedAt, closed.lastObservedAt);
    EXPECT_EQ(result.state.pendingThreads[1].lastJudgedAt, now);

    BrainResponseApplier::Call mismatched = taskPassCall();
    mismatched.mismatchedReviewedIDs = {seen.id.text()};
    result = apply(response, mismatched);
    EXPECT_EQ(result.state.pendingThreads[0].lastObservedAt, seen.lastObservedAt);
    EXPECT_FALSE(result.state.pendingThreads[0].lastJudgedAt.has_value());

    // A chat answer's audits stamp but record no sighting.
    result = apply(response, chatCall());
    EXPECT_EQ(result.state.pendingThreads[0].lastObservedAt, seen.lastObservedAt);
    EXPECT_EQ(result.state.pendingThreads[0].lastJudgedAt, now);
}

TEST_F(ApplierTest, ASightingNeverMovesALastObservedTimeBackwards) {
    context.accounts = {{"old", account("old", 1'600'000'000, 1'600'000'600)}};
    BrainResponse response;
    response.decisionAudits = {
        DecisionAudit{state.pendingThreads[0].id.text(), {"old"}, ReconciliationDisposition::seen, "r"}};
    const BrainResponseApplication result = apply(response, taskPassCall());
    EXPECT_EQ(result.state.pendingThreads[0].lastObservedAt, state.pendingThreads[0].lastObservedAt);
}

TEST(AnswerChecksTest, CitedIdsAndAnchors) {
    MemoryEvidenceContext context;
    context.observations = {{"o1", observation("o1", "Ticket\n4512 is open")}, {"o2", observation("o2", "other")}};
    context.accounts = {{"acct-9", account("acct-9", 1, 2, "Ticket 4512")}};
    AnswerLedger ledger;
    EXPECT_EQ(AnswerChecks::validatedSourceObservationIDs(std::vector<std::string>{"o1", "o1", "acct-9", "x"}, context,
                                                         "thread change T", ledger),
              (std::vector<std::string>{"o1", "acct-9"}));
    EXPECT_EQ(ledger.diagnostics,
              std::vector<std::string>{"Dropped unknown observation source id x from thread change T."});

    ledger = {};
    const std::vector<WorkAnchor> anchors = AnswerChecks::validatedAnchors(
        std::vector<ProposedAnchor>{{"Ticket  4512", "the ticket", "o2"},
                                    {"ticket 4512", "wrong case", "o1"},
                                    {std::string(201, 'v'), "long", "o1"},
                                    {" ", "blank", "o1"}},
        context, "thread change T", ledger);
    ASSERT_EQ(anchors.size(), 1u);
    EXPECT_EQ(anchors[0].sourceObservationID, "o1");
    EXPECT_EQ(ledger.diagnostics,
              (std::vector<std::string>{"Dropped anchor ticket 4512 from thread change T: not present in any supplied observation.",
                                        "Dropped oversized anchor " + std::string(40, 'v') + " from thread change T.",
                                        "Dropped empty anchor from thread change T."}));
}

TEST(AnswerChecksTest, ParsedDates) {
    EXPECT_EQ(AnswerChecks::parsedDate("2026-03-04T09:30:00.250Z"), Date{1772616600.25});
    EXPECT_EQ(AnswerChecks::parsedDate("2026-03-04T09:30:00Z"), Date{1772616600});
    EXPECT_EQ(AnswerChecks::parsedDate("2026-03-04", "UTC"), Date{1772582400});
    EXPECT_EQ(AnswerChecks::parsedDate("2026-03-04", "Europe/Berlin"), Date{1772582400 - 3600});
    for (const char* text : {"2026-03", "tomorrow", "", "2026--03-04"}) EXPECT_FALSE(AnswerChecks::parsedDate(text)) << text;
}

TEST(AnswerChecksTest, PlainDatesAcrossADaylightSavingChange) {
    // A plain date is the local start of that day, whichever offset holds then.
    const struct {
        const char* zone;
        const char* day;
        const char* utc;
    } cases[] = {
        {"Europe/Berlin", "2026-03-28", "2026-03-27T23:00:00Z"},
        {"Europe/Berlin", "2026-03-29", "2026-03-28T23:00:00Z"},  // clocks go forward at 02:00
        {"Europe/Berlin", "2026-03-30", "2026-03-29T22:00:00Z"},
        {"Europe/Berlin", "2026-10-25", "2026-10-24T22:00:00Z"},  // and back at 03:00
        {"Europe/Berlin", "2026-10-26", "2026-10-25T23:00:00Z"},
        {"America/New_York", "2026-03-08", "2026-03-08T05:00:00Z"},
        {"America/New_York", "2026-03-09", "2026-03-09T04:00:00Z"},
        {"America/New_York", "2026-11-01", "2026-11-01T04:00:00Z"},
        {"America/New_York", "2026-11-02", "2026-11-02T05:00:00Z"},
        // Midnight itself is skipped here: the day starts at 01:00.
        {"America/Havana", "2026-03-08", "2026-03-08T05:00:00Z"},
    };
    for (const auto& row : cases) {
        EXPECT_EQ(AnswerChecks::parsedDate(row.day, row.zone), parseIso8601(row.utc)) << row.zone << " " << row.day;
    }
    // Full date-times carry their own offset and ignore the zone.
    EXPECT_EQ(AnswerChecks::parsedDate("2026-03-29T03:30:00+02:00", "America/New_York"),
              parseIso8601("2026-03-29T01:30:00Z"));
}

TEST_F(DetectionTest, CheckBackBoundsCountSecondsAcrossADaylightSavingChange) {
    // The evening before Berlin's clocks go forward: the bounds are 60 and 86,400 seconds, not
    // a local day.
    const Date evening = *parseIso8601("2026-03-28T20:00:00Z");
    const struct {
        const char* checkBackAt;
        const char* expected;
        bool bounded;
    } cases[] = {
        {"2026-03-29T21:00:00+02:00", "2026-03-29T19:00:00Z", false},
        {"2026-03-29T22:30:00+02:00", "2026-03-29T20:00:00Z", true},
        {"2026-03-28T21:00:30+01:00", "2026-03-28T20:01:00Z", true},
    };
    for (const auto& row : cases) {
        DetectedThread found = detection("Call the landlord");
        found.checkBackAt = row.checkBackAt;
        BrainResponse response;
        response.detectedThreads = {found};
        BrainResponseApplier::Call call = taskPassCall();
        call.now = evening;
        const BrainResponseApplication result = apply(response, call);
        ASSERT_EQ(result.state.pendingThreads.size(), 3u) << row.checkBackAt;
        EXPECT_EQ(result.state.pendingThreads.back().checkBackAt, parseIso8601(row.expected)) << row.checkBackAt;
        EXPECT_EQ(result.diagnostics.size(), row.bounded ? 1u : 0u) << row.checkBackAt;
    }
}

}  // namespace
}  // namespace tarvik
