// The background work start-up builds: after a poll, the scheduler's items reach the runners
// the application plugs in, and their answers land in the view model's state and its file.

#include <gtest/gtest.h>

#include "background_work.hpp"
#include "support/capture_rig.hpp"
#include "support/fake_brain.hpp"
#include "support/observation_samples.hpp"
#include "support/row_review_samples.hpp"
#include "support/state_samples.hpp"
#include "support/view_model_rig.hpp"

namespace tarvik {
namespace {

using testing::FakeBrain;
using testing::ViewModelRig;

// 2026-03-02 09:00 UTC: a ten-minute boundary.
constexpr double nine = 1'772'442'000;
const ClosedDateRange window{Date{nine}, Date{nine + 600}};

std::vector<BrainPurpose> purposes(const FakeBrain& brain) {
    std::vector<BrainPurpose> asked;
    for (const FakeBrain::Asked& request : brain.asked()) asked.push_back(request.request.purpose);
    return asked;
}

// A view model over the rig's files with the scripted brain, and the background work over it
// as start-up builds it.
class BackgroundWorkTest : public ::testing::Test {
protected:
    void start(TarvikState state, Date now, std::shared_ptr<BackgroundObservationProviding> observer = nullptr) {
        rig.clock->set(now);
        rig.initialState = std::move(state);
        AppViewModel::Collaborators collaborators = rig.collaborators();
        collaborators.brain = brain;
        model = std::make_shared<AppViewModel>(std::move(collaborators));
        BackgroundWorkDependencies dependencies;
        dependencies.viewModel = model;
        dependencies.memoryStore = rig.memory;
        dependencies.captureStore = std::make_shared<MemoryCaptureLoopStore>(rig.memory);
        dependencies.observer = std::move(observer);
        dependencies.clock = rig.clock;
        dependencies.monotonic = rig.clock;
        dependencies.main = &rig.executor;
        dependencies.runBlocking = testing::runOn(rig.executor);
        dependencies.calendar = AccountCalendar{};
        dependencies.timeZone = "UTC";
        work = BackgroundWork::make(std::move(dependencies));
    }

    // One capture poll's hand-over, and everything it starts.
    void poll() {
        work.windows->handOver(rig.clock->now(), true).detach();
        rig.executor.drain();
    }

    ViewModelRig rig;
    std::shared_ptr<FakeBrain> brain = std::make_shared<FakeBrain>();
    std::shared_ptr<AppViewModel> model;
    BackgroundWork work;
};

TEST_F(BackgroundWorkTest, AWrittenWindowIsFollowedByATaskPassWhoseAnswerTheViewModelApplies) {
    const PendingThread row = testing::sampleRow("Reply to Ana", ThreadStatus::pending, Date{nine - 3600});
    TarvikState state = testing::sampleState({row});
    state.accountBackfillCompletedAt = Date{nine - 86'400};
    state.accountedWindowEnd = window.lowerBound;
    state.taskPassAccountedThrough = window.lowerBound;
    state.preferences.screenAwarenessConsented = true;
    state.preferences.assistantHasWorked = true;
    // A terminal behind the mail window, whose text the sweep records as a change.
    testing::CaptureRig screen(false);
    screen.frontmost->application.set(testing::CaptureRig::app(100, "Mail", "org.example.mail"));
    screen.running->applications.set({testing::CaptureRig::app(100, "Mail", "org.example.mail"),
                                      testing::CaptureRig::app(200, "Terminal", "org.example.terminal")});
    screen.background->answer(200, {testing::CaptureRig::window("Shell", "$ make", "t1")});
    start(std::move(state), Date{nine + 700}, screen.observer);
    const std::optional<std::string> generation = model->evidenceDeliveryGeneration();
    ASSERT_TRUE(generation);
    const Date now = rig.clock->now();
    work.windows->startBackgroundSweep(model->observationCapturePolicy(now), now, generation);
    rig.executor.drain();
    ASSERT_EQ(work.windows->backgroundChangeDigest().size(), 1u);
    rig.memory->storeObservations(
        {testing::sampleObservation("o1", nine + 10, "Mail", "Ana", "Ana: can you send the lease today?")}, generation,
        [] { return true; });

    BrainResponse account;
    account.account = ProposedAccount{.title = "Mail with Ana",
                                      .whatHappened = "The person read Ana's mail about the lease.",
                                      .exactThings = "- Ana \u2014 the lease",
                                      .openAtEnd = "Send Ana the lease.",
                                      .sourceKeys = {1}};
    brain->answerWith(account);
    // The task pass raises the row's importance on the evidence of the account it was shown.
    std::vector<std::string> shownAccounts;
    std::vector<BackgroundChangeDigestEntry> shownChanges;
    brain->whileAnswering([&](const BrainRequest& request) {
        if (request.purpose != BrainPurpose::threadDiscovery) return;
        shownChanges = request.backgroundChanges;
        for (const Account& shown : request.taskAccounts) shownAccounts.push_back(shown.id);
        if (shownAccounts.empty()) return;
        BrainResponse taskPass;
        ThreadChange change;
        change.id = row.id.text();
        change.action = ThreadChangeAction::setHighImportance;
        change.sourceObservationIDs = shownAccounts;
        taskPass.threadChanges = {change};
        taskPass.decisionAudits = {DecisionAudit{row.id.text(), {shownAccounts[0]}, ReconciliationDisposition::revised,
                                                 "Ana asked for the lease."}};
        brain->answerWith(taskPass);
    });

    poll();

    EXPECT_EQ(purposes(*brain), (std::vector<BrainPurpose>{BrainPurpose::accountWriting, BrainPurpose::threadDiscovery}));
    const std::vector<Account> written = rig.memory->accounts(AccountTier::window, window.lowerBound, window.upperBound);
    ASSERT_EQ(written.size(), 1u);
    EXPECT_EQ(shownAccounts, std::vector<std::string>{written[0].id});
    // It was shown the other window's change, which is gone from the digest once applied.
    ASSERT_EQ(shownChanges.size(), 1u);
    EXPECT_EQ(shownChanges[0].windowID, "200:t1");
    EXPECT_TRUE(work.windows->backgroundChangeDigest().empty());
    // Its answer went through the view model: applied once under the boundary and saved.
    const TarvikState& applied = model->state();
    ASSERT_EQ(applied.pendingThreads.size(), 1u);
    EXPECT_EQ(applied.pendingThreads[0].importance, ThreadImportance::high);
    ASSERT_TRUE(applied.evidenceDelivery.lastAppliedReceipt);
    EXPECT_EQ(applied.evidenceDelivery.lastAppliedReceipt->boundary.resetToken, *generation);
    EXPECT_EQ(applied.accountedWindowEnd, window.upperBound);
    EXPECT_EQ(applied.taskPassAccountedThrough, window.upperBound);
    const TarvikState saved = rig.saved();
    ASSERT_EQ(saved.pendingThreads.size(), 1u);
    EXPECT_EQ(saved.pendingThreads[0].importance, ThreadImportance::high);
    EXPECT_EQ(saved.taskPassAccountedThrough, window.upperBound);
    EXPECT_FALSE(model->backgroundReasoningRetryAt());
}

TEST_F(BackgroundWorkTest, ADueRowReviewRoundReachesTheRowReviewRunner) {
    using namespace rowreviewtest;
    const std::vector<PendingThread> old = {oldRow(1, "a1"), oldRow(2, "a1")};
    TarvikState state = withRecentRows(old);
    state.accountBackfillCompletedAt = reviewNow.addingSeconds(-86'400);
    start(std::move(state), reviewNow);
    BrainResponse verdicts;
    RowReviewAnswer answer;
    for (const PendingThread& row : old) {
        answer.rows.push_back(RowReviewAnswer::Row{.rowID = row.id.text(),
                                                   .lastAct = std::nullopt,
                                                   .owedAct = std::nullopt,
                                                   .verdict = RowReviewAnswer::Verdict::keep,
                                                   .stopKind = std::nullopt,
                                                   .reason = "Still owed.",
                                                   .evidenceIDs = {}});
    }
    verdicts.rowReviewAnswer = answer;
    brain->answerWith(verdicts);

    poll();

    ASSERT_EQ(purposes(*brain), std::vector<BrainPurpose>{BrainPurpose::rowReview});
    const std::optional<RowReviewCall> call = brain->asked()[0].request.rowReview;
    ASSERT_TRUE(call);
    EXPECT_EQ(call->rowIDs, ids(old));
    // The round started from the rows of the state, and the reviewed batch left its queue.
    EXPECT_EQ(model->state().rowReview.lastStartedAt, reviewNow);
    EXPECT_TRUE(model->state().rowReview.queue.empty());
    EXPECT_EQ(rig.saved().rowReview.lastStartedAt, reviewNow);
    EXPECT_TRUE(rig.saved().rowReview.queue.empty());
}

// The windows hold the scheduler and the scheduler the task pass, which reaches the windows:
// once start-up's references go, all of it goes.
TEST_F(BackgroundWorkTest, NothingKeepsTheBackgroundWorkAliveOnceStartUpLetsGo) {
    start(TarvikState{}, Date{nine});
    const std::weak_ptr<BackgroundWindows> windows = work.windows;
    const std::weak_ptr<ReasoningScheduler> scheduler = work.scheduler;
    const std::weak_ptr<BackgroundViewModel> hooks = work.viewModel;
    const std::weak_ptr<AppViewModelBackground> host = work.host;
    work = BackgroundWork{};
    EXPECT_TRUE(windows.expired());
    EXPECT_TRUE(scheduler.expired());
    EXPECT_TRUE(hooks.expired());
    EXPECT_TRUE(host.expired());
}

}  // namespace
}  // namespace tarvik
