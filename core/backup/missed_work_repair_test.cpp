#include <sys/stat.h>

#include <gtest/gtest.h>

#include "backup/missed_work_repair.hpp"
#include "model/row_lookup.hpp"
#include "support/state_samples.hpp"
#include "support/temp_data_folder.hpp"
#include "taskpass/reconciliation_candidate_selector.hpp"

namespace tarvik {
namespace {

using testing::sampleRow;
using testing::sampleState;
using testing::TempDataFolder;
using Case = MissedWorkRepairError::Case;

const Date now{1'700'100'000};
const Date checkTime{1'700'100'100};

Observation observation(std::string id, double seconds, std::string text = "Release 2207 tagged") {
    Observation value;
    value.id = std::move(id);
    value.timestamp = Date{seconds};
    value.appName = "Terminal";
    value.windowName = "release";
    value.text = std::move(text);
    value.source = "accessibility";
    return value;
}

WorkPresentation presentation(std::string summary) {
    WorkPresentation value;
    value.summary = std::move(summary);
    value.whoseMove = WhoseMove::me;
    return value;
}

// Three rows (one revised, one resolved, one left alone) and the evidence of the interval.
class RepairTest : public ::testing::Test {
protected:
    void SetUp() override {
        PendingThread revised = sampleRow("Release", ThreadStatus::pending, Date{1'700'000'000});
        revised.importance = ThreadImportance::high;
        revised.checkBackAt = Date{1'700'200'000};
        PendingThread resolved = sampleRow("Invoice", ThreadStatus::postponed, Date{1'700'060'000});
        PendingThread untouched = sampleRow("Offsite", ThreadStatus::pending, Date{1'700'000'000});
        state = sampleState({revised, resolved, untouched});
        state.evidenceDelivery.resetToken = "TOKEN";
        state.evidenceDelivery.stateRevision = 7;
        revisedID = revised.id;
        resolvedID = resolved.id;
        untouchedID = untouched.id;
        candidates = ReconciliationCandidateSelector::select(state);
        observations = {observation("obs-1", 1'700'050'000), observation("obs-2", 1'700'070'000)};
        events = {ActivityEvent{.id = "evt-1", .timestamp = Date{1'700'080'000}, .kind = ActivityEventKind::mouseClick}};
    }

    // Audits in candidate order: the revised row on obs-2 and an event, the resolved row on
    // obs-1; the third row is not audited, so nothing stamps it.
    BrainResponse answer() const {
        BrainResponse response;
        ThreadChange revise = ThreadChange::of(revisedID.text(), ThreadChangeAction::revise);
        revise.title = "Release 2207";
        revise.presentation = presentation("Tagged; the notes are not published");
        revise.sourceObservationIDs = std::vector<std::string>{"obs-2"};
        ThreadChange resolve = ThreadChange::of(resolvedID.text(), ThreadChangeAction::resolve);
        resolve.sourceObservationIDs = std::vector<std::string>{"obs-1"};
        ThreadChange louder = ThreadChange::of(untouchedID.text(), ThreadChangeAction::setHighImportance);
        response.threadChanges = {revise, resolve, louder};
        for (const Uuid& id : candidates) {
            if (id == revisedID) {
                response.decisionAudits.push_back({id.text(), {"obs-2", "evt-1"}, ReconciliationDisposition::revised, "r"});
            } else if (id == resolvedID) {
                response.decisionAudits.push_back({id.text(), {"obs-1"}, ReconciliationDisposition::completed, "r"});
            }
        }
        DetectedThread notes;
        notes.id = Uuid::random().text();
        notes.title = "Release notes";
        notes.presentation = presentation("The notes are not published");
        notes.sourceObservationIDs = std::vector<std::string>{"obs-1", "obs-2"};
        notes.evidenceBasis = "work_observed";
        notes.stillOwedBy = "me";
        response.detectedThreads = {notes};
        return response;
    }

    MissedWorkRepairPatch propose(const BrainResponse& response, const TarvikState& from,
                                  std::optional<std::string> token = std::nullopt,
                                  std::optional<Date> createdAt = std::nullopt) const {
        return MissedWorkRepairEngine(clock).proposal(response, from, observations, events, candidates, Date{1'700'000'000},
                                                      now, "state-hash", "memory-hash", token, now, createdAt);
    }

    const PendingThread& row(const TarvikState& value, const Uuid& id) const { return *findRow(value.pendingThreads, id); }

    ManualClock clock{checkTime};
    TarvikState state;
    Uuid revisedID, resolvedID, untouchedID;
    std::vector<Uuid> candidates;
    std::vector<Observation> observations;
    std::vector<ActivityEvent> events;
    TempDataFolder folder;
    LocalStateStore store{folder / "state.json"};
};

TEST_F(RepairTest, AProposalRestrictsTheAnswerAndDatesRowsFromTheEvidence) {
    const BrainResponse response = answer();
    const MissedWorkRepairPatch patch = propose(response, state);
    ASSERT_TRUE(patch.validationCodes.empty());
    ASSERT_TRUE(patch.applicationDiagnostics.empty()) << patch.applicationDiagnostics.front();
    EXPECT_TRUE(patch.isApplicable());
    // The importance change is gone; the revision keeps its destination.
    ASSERT_EQ(patch.response.threadChanges.size(), 2u);
    EXPECT_EQ(patch.response.threadChanges[0].destinationChange,
              (ProposedDestinationRevision{DestinationRevisionAction::keep, std::nullopt}));

    const PendingThread& revised = row(patch.afterState, revisedID);
    const PendingThread& before = row(state, revisedID);
    EXPECT_EQ(revised.title, "Release 2207");
    EXPECT_EQ(revised.context, "Tagged; the notes are not published");
    EXPECT_EQ(revised.sourceObservationIDs, std::vector<std::string>{"obs-2"});
    EXPECT_EQ(revised.importance, before.importance);
    EXPECT_EQ(revised.checkBackAt, before.checkBackAt);
    EXPECT_EQ(revised.status, before.status);
    EXPECT_FALSE(revised.lastJudgedAt.has_value());
    // The audit's activity event is the latest cited evidence.
    EXPECT_EQ(revised.lastObservedAt, Date{1'700'080'000});

    // Evidence older than the row's last sighting leaves that time.
    const PendingThread& resolved = row(patch.afterState, resolvedID);
    EXPECT_EQ(resolved.status, ThreadStatus::resolved);
    EXPECT_EQ(resolved.closedBy, RowCloseSource::tarvik);
    EXPECT_EQ(resolved.lastObservedAt, Date{1'700'060'000});

    const PendingThread& created = patch.afterState.pendingThreads.back();
    EXPECT_EQ(created.title, "Release notes");
    EXPECT_EQ(created.detectedAt, Date{1'700'070'000});
    EXPECT_EQ(created.lastObservedAt, Date{1'700'070'000});

    EXPECT_EQ(patch.untouchedThreadIDs, std::vector<Uuid>{untouchedID});
    EXPECT_EQ(patch.appliedMutationIDs,
              (std::vector<std::string>{revisedID.text(), resolvedID.text(), created.id.text()}));
    EXPECT_EQ(patch.boundary, (EvidenceRequestBoundary{"TOKEN", 7}));
    EXPECT_EQ(patch.afterState.evidenceDelivery.resetToken, "TOKEN");
    EXPECT_EQ(patch.afterState.evidenceDelivery.stateRevision, 8u);
    EXPECT_EQ(patch.afterState.evidenceDelivery.liveSince, now);
    EXPECT_EQ(patch.createdAt, now);
    EXPECT_EQ(patch.beforeState, state);
    EXPECT_EQ(patch.afterStateSHA256.size(), 64u);
    EXPECT_TRUE(patch.evidenceMatches(observations));
    EXPECT_TRUE(patch.actionEvidenceMatches(events));
}

TEST_F(RepairTest, OnlyRevisionsClosesAndStopsOfRowsAreKept) {
    BrainResponse response = answer();
    response.threadChanges = {ThreadChange::of(untouchedID.text(), ThreadChangeAction::setHighImportance),
                              ThreadChange::of(revisedID.text(), ThreadChangeAction::postpone),
                              ThreadChange::of(resolvedID.text(), ThreadChangeAction::suppress)};
    response.decisionAudits.clear();
    const MissedWorkRepairPatch patch = propose(response, state);
    EXPECT_TRUE(patch.response.threadChanges.empty());
    EXPECT_TRUE(patch.isApplicable());
    EXPECT_EQ(patch.afterState.pendingThreads.size(), 4u);
    EXPECT_EQ(patch.untouchedThreadIDs, (std::vector<Uuid>{revisedID, resolvedID, untouchedID}));
}

TEST_F(RepairTest, ARefusedProposalKeepsTheStartingStateAndIsNeverApplied) {
    BrainResponse unaudited = answer();
    unaudited.decisionAudits.clear();
    BrainResponse badAnchor = answer();
    badAnchor.threadChanges[1].anchors = std::vector<ProposedAnchor>{{"no such text", "note", "obs-1"}};
    for (const BrainResponse& response : {unaudited, badAnchor}) {
        const MissedWorkRepairPatch patch = propose(response, state);
        EXPECT_TRUE(!patch.validationCodes.empty() || !patch.applicationDiagnostics.empty());
        EXPECT_EQ(patch.afterState, state);
        EXPECT_EQ(patch.afterStateSHA256, patch.beforeStateSHA256);
        EXPECT_TRUE(patch.appliedMutationIDs.empty());
        EXPECT_FALSE(patch.isApplicable());
        try {
            MissedWorkRepairStore::apply(patch, store, folder / "backup.json");
            ADD_FAILURE() << "a refused proposal was applied";
        } catch (const MissedWorkRepairError& error) {
            EXPECT_EQ(error.which(), Case::invalidProposal);
            EXPECT_STREQ(error.what(), "The repair proposal did not pass reconciliation validation.");
        }
    }
    EXPECT_FALSE(std::filesystem::exists(store.fileURL()));
}

TEST_F(RepairTest, TheGenerationTokenComesFromTheStateThenTheCallerThenChance) {
    TarvikState fresh = state;
    fresh.evidenceDelivery = {};
    fresh.evidenceDelivery.liveSince = Date{5};
    EXPECT_EQ(propose(answer(), fresh, "GIVEN").evidenceGenerationToken, "GIVEN");
    const MissedWorkRepairPatch random = propose(answer(), fresh, std::nullopt, Date{42});
    EXPECT_TRUE(Uuid::parse(random.evidenceGenerationToken).has_value());
    EXPECT_EQ(random.createdAt, Date{42});
    EXPECT_EQ(random.afterState.evidenceDelivery.liveSince, Date{5});
    EXPECT_TRUE(random.isApplicable());
    const MissedWorkRepairPatch empty = propose(answer(), fresh, "");
    EXPECT_EQ(empty.evidenceGenerationToken, "");
    EXPECT_FALSE(empty.isApplicable());
}

TEST_F(RepairTest, ApplyingBacksUpOnceAndRollingBackRestoresTheStart) {
    store.save(state);
    const MissedWorkRepairPatch patch = propose(answer(), store.load());
    ASSERT_TRUE(patch.isApplicable());
    const std::string startingFile = MissedWorkRepairStateHash::sha256(store.fileURL());
    const std::filesystem::path backup = folder / "repairs" / "state-before.json";
    EXPECT_EQ(MissedWorkRepairStore::apply(patch, store, backup), MissedWorkRepairApplyOutcome::applied);
    struct stat info {};
    ASSERT_EQ(::stat(backup.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    EXPECT_EQ(MissedWorkRepairStateHash::sha256(store.load()), patch.afterStateSHA256);
    EXPECT_EQ(MissedWorkRepairStateHash::sha256(backup), startingFile);
    // Again: nothing is written, whether or not the backup is still there.
    std::filesystem::remove(backup);
    EXPECT_EQ(MissedWorkRepairStore::apply(patch, store, backup), MissedWorkRepairApplyOutcome::alreadyApplied);
    EXPECT_FALSE(std::filesystem::exists(backup));

    const TarvikState rolledBack = MissedWorkRepairStore::rollback(patch, store);
    TarvikState expected = patch.beforeState;
    expected.evidenceDelivery.liveSince = patch.afterState.evidenceDelivery.liveSince;
    expected.evidenceDelivery.stateRevision = 9;
    EXPECT_EQ(MissedWorkRepairStateHash::sha256(rolledBack), MissedWorkRepairStateHash::sha256(expected));
    for (const auto& attempt : {std::function<void()>([&] { MissedWorkRepairStore::rollback(patch, store); }),
                                std::function<void()>([&] { MissedWorkRepairStore::apply(patch, store, backup); })}) {
        try {
            attempt();
            ADD_FAILURE() << "a stale patch went through";
        } catch (const MissedWorkRepairError& error) {
            EXPECT_EQ(error.which(), Case::staleState);
        }
    }
}

TEST_F(RepairTest, ApplyingRefusesAnExistingBackupAndAChangedFile) {
    store.save(state);
    const MissedWorkRepairPatch patch = propose(answer(), store.load());
    const std::filesystem::path taken = folder / "taken.json";
    store.save(state);
    std::filesystem::copy_file(store.fileURL(), taken);
    const std::string before = MissedWorkRepairStateHash::sha256(store.fileURL());
    try {
        MissedWorkRepairStore::apply(patch, store, taken);
        ADD_FAILURE();
    } catch (const MissedWorkRepairError& error) {
        EXPECT_EQ(error.which(), Case::backupAlreadyExists);
    }
    EXPECT_EQ(MissedWorkRepairStateHash::sha256(store.fileURL()), before);

    TarvikState moved = state;
    moved.evidenceDelivery.stateRevision = 8;
    store.save(moved);
    try {
        MissedWorkRepairStore::apply(patch, store, folder / "fresh.json");
        ADD_FAILURE();
    } catch (const MissedWorkRepairError& error) {
        EXPECT_EQ(error.which(), Case::staleState);
    }
    EXPECT_FALSE(std::filesystem::exists(folder / "fresh.json"));
}

TEST_F(RepairTest, TamperedPatchesAreNotApplicable) {
    const MissedWorkRepairPatch patch = propose(answer(), state);
    ASSERT_TRUE(patch.isApplicable());
    const struct {
        const char* what;
        std::function<void(MissedWorkRepairPatch&)> change;
        bool applicable;
    } cases[] = {
        {"a changed repaired state", [](MissedWorkRepairPatch& p) { p.afterState.pendingThreads.pop_back(); }, false},
        {"a changed token", [](MissedWorkRepairPatch& p) { p.evidenceGenerationToken = "OTHER"; }, false},
        {"an emptied evidence hash", [](MissedWorkRepairPatch& p) { p.evidenceSHA256ByObservationID["obs-1"] = ""; }, false},
        {"an evidence id without a hash", [](MissedWorkRepairPatch& p) { p.evidenceActionEventIDs.push_back("evt-9"); }, false},
        {"another evidence hash", [](MissedWorkRepairPatch& p) { p.evidenceSHA256ByObservationID["obs-1"] = "abc"; }, true},
        {"another schema", [](MissedWorkRepairPatch& p) { p.schemaVersion = 2; }, false},
    };
    for (const auto& row : cases) {
        MissedWorkRepairPatch changed = patch;
        row.change(changed);
        EXPECT_EQ(changed.isApplicable(), row.applicable) << row.what;
    }
    std::vector<Observation> edited = observations;
    edited[0].text += "!";
    EXPECT_FALSE(patch.evidenceMatches(edited));
}

TEST_F(RepairTest, EvidenceIdsSharedOrRepeated) {
    observations.push_back(observation("obs-1", 1'600'000'000, "another reading"));
    events.push_back(ActivityEvent{.id = "obs-2", .timestamp = Date{1'700'090'000}, .kind = ActivityEventKind::mouseClick});
    const MissedWorkRepairPatch patch = propose(answer(), state);
    EXPECT_EQ(patch.evidenceObservationIDs, (std::vector<std::string>{"obs-1", "obs-2", "obs-1"}));
    EXPECT_EQ(patch.evidenceSHA256ByObservationID.at("obs-1"), MissedWorkRepairStateHash::sha256(observations[0]));
    EXPECT_TRUE(patch.isApplicable());
    // The shared id takes the later of its two dates.
    EXPECT_EQ(patch.afterState.pendingThreads.back().lastObservedAt, Date{1'700'090'000});
}

TEST(MissedWorkRepairHashTest, EventsHashTheirFieldsInPlainDecimals) {
    ActivityEvent event{.id = "e", .timestamp = Date{1'700'000'000}, .kind = ActivityEventKind::mouseClick};
    const std::string whole = MissedWorkRepairStateHash::sha256(event);
    EXPECT_EQ(whole.size(), 64u);
    event.timestamp = Date{1'700'000'000.5};
    EXPECT_NE(MissedWorkRepairStateHash::sha256(event), whole);
    EXPECT_EQ(MissedWorkRepairStateHash::sha256(TarvikState{}).size(), 64u);
}

}  // namespace
}  // namespace tarvik
