#include <gtest/gtest.h>

#include "background/background_pass_runners.hpp"
#include "backends/codex_brain_error.hpp"
#include "memory/memory_store.hpp"
#include "support/fake_background_view_model.hpp"
#include "support/fake_capture_loop.hpp"
#include "support/state_samples.hpp"
#include "support/temp_data_folder.hpp"

namespace tarvik {
namespace {

constexpr double T0 = 1'772'442'000;
constexpr size_t cap = BackgroundPassRunners::taskPassPromptCap;

// The digest and watches a task pass sees; records what it was told.
class FakeBackgroundWindows final : public TaskPassBackgroundWindows {
public:
    std::vector<BackgroundChangeDigestEntry> entries{};
    std::vector<std::set<std::string>> consumed{};
    int actions = 0;

    std::vector<BackgroundChangeDigestEntry> backgroundChangeDigest() const override { return entries; }
    void consumeBackgroundChanges(const std::set<std::string>& ids) override {
        consumed.push_back(ids);
        std::erase_if(entries, [&](const BackgroundChangeDigestEntry& entry) { return ids.contains(entry.id); });
    }
    void applyBackgroundActions(const BrainResponse&, const std::vector<BackgroundChangeDigestEntry>&, Date) override {
        ++actions;
    }
};

class TaskPassRunnerTest : public ::testing::Test {
public:
    TaskPassRunnerTest() {
        memory->activateEvidenceDeliveryGeneration("generation-1");
        viewModel->generation = "generation-1";
        viewModel->boundary = EvidenceRequestBoundary{"generation-1", 7};
        viewModel->current = testing::sampleState({testing::sampleRow("Ship the export", ThreadStatus::pending, Date{T0 - 3000}),
                                                   testing::sampleRow("Answer the landlord", ThreadStatus::pending, Date{T0 - 2000}),
                                                   testing::sampleRow("Book the flight", ThreadStatus::pending, Date{T0 - 1000})});
        WatchVerdictFactFields verdict;
        verdict.id = Uuid::random();
        verdict.outcomeSentence = "The build finished.";
        viewModel->current.watchVerdicts = {WatchVerdictFact(verdict)};
        windows->entries = {BackgroundChangeDigestEntry{.id = "change-1", .windowID = "w1", .changedAt = Date{T0 - 60}}};
        scheduler = testing::testScheduler(viewModel, clock, executor);
        runners = testing::passRunners(viewModel, memory, clock, executor, windows);
    }

    void runPass() {
        runners->runTaskPass(*scheduler, account, clock->now(), stop.get_token()).detach();
        executor.drain();
    }
    // The brain's prompt grows by 100 bytes for each candidate row the request carries.
    void promptOf(size_t baseBytes) {
        viewModel->fakeBrain->setPromptBuilder([baseBytes](const BrainRequest& request, Date) {
            return std::string(baseBytes + 100 * request.reconciliationCandidateIDs.size(), 'x');
        });
    }
    std::vector<AnalyticsEvent::EnginePass> passes() const { return viewModel->enginePasses(); }

    testing::TempDataFolder folder;
    ManualExecutor executor;
    std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>(Date{T0});
    std::shared_ptr<MemoryStore> memory = std::make_shared<MemoryStore>(folder / "memory.sqlite");
    std::shared_ptr<testing::FakeBackgroundViewModel> viewModel = std::make_shared<testing::FakeBackgroundViewModel>();
    std::shared_ptr<FakeBackgroundWindows> windows = std::make_shared<FakeBackgroundWindows>();
    std::shared_ptr<ReasoningScheduler> scheduler;
    std::shared_ptr<BackgroundPassRunners> runners;
    const Account account{.id = "account-1",
                          .tier = AccountTier::window,
                          .windowStart = Date{T0 - 600},
                          .windowEnd = Date{T0},
                          .writtenAt = Date{T0},
                          .title = "Work",
                          .markdown = "The person shipped the export."};
    std::stop_source stop;
};

TEST_F(TaskPassRunnerTest, AnAppliedAnswerConsumesWhatItShowedAndMovesTheCursor) {
    promptOf(1000);
    runPass();

    ASSERT_EQ(viewModel->fakeBrain->asked().size(), 1u);
    EXPECT_EQ(viewModel->fakeBrain->asked()[0].request.purpose, BrainPurpose::threadDiscovery);
    ASSERT_EQ(viewModel->applied.size(), 1u);
    const DurableBackgroundResponse& answer = viewModel->applied[0];
    EXPECT_EQ(answer.boundary, (EvidenceRequestBoundary{"generation-1", 7}));
    EXPECT_EQ(answer.source, "screen-observation");
    EXPECT_TRUE(answer.rowTimesFromCitedAccounts);
    EXPECT_FALSE(answer.deferEvidenceAcknowledgement);
    EXPECT_EQ(answer.reconciliationPromptVersion, "reconcile-first-v13");
    EXPECT_EQ(answer.reconciliationSchemaVersion, "brain-response-v7");
    EXPECT_EQ(answer.modelVersion, "fake:threadDiscovery");
    EXPECT_EQ(answer.reconciliationCandidateIDs.size(), 3u);
    EXPECT_EQ(answer.destinationRevisionBaselines.size(), 3u);
    ASSERT_EQ(answer.batch.accounts.size(), 1u);
    EXPECT_EQ(answer.batch.accounts[0].id, "account-1");

    EXPECT_EQ(viewModel->successes, 1);
    EXPECT_EQ(windows->actions, 1);
    EXPECT_EQ(windows->consumed, (std::vector<std::set<std::string>>{{"change-1"}}));
    EXPECT_TRUE(viewModel->current.watchVerdicts.empty());
    EXPECT_EQ(viewModel->current.taskPassAccountedThrough, Date{T0});
    ASSERT_EQ(passes().size(), 1u);
    EXPECT_EQ(passes()[0].pass, AnalyticsEnginePass::taskPass);
    EXPECT_EQ(passes()[0].outcome, AnalyticsEngineOutcome::ok);
    EXPECT_EQ(passes()[0].rows, 3);
    EXPECT_EQ(passes()[0].prompt, (AnalyticsPromptSize{1300, static_cast<int64_t>(cap)}));
}

// The state moves while the brain is answering: the whole answer is dropped, nothing the pass
// showed is consumed, and the same account is passed again later.
TEST_F(TaskPassRunnerTest, AnAnswerIsDroppedWhenTheStateMovesDuringTheCall) {
    const struct {
        const char* name;
        std::function<void(TaskPassRunnerTest&)> move;
        // The model call itself succeeded before the evidence was found stale.
        int successesNoted;
    } cases[] = {
        {"the person saves a change", [](TaskPassRunnerTest& test) { ++test.viewModel->boundary->stateRevision; }, 0},
        {"the evidence store is reset",
         [](TaskPassRunnerTest& test) { test.viewModel->boundary->resetToken = "generation-2"; }, 0},
        {"the evidence store goes away", [](TaskPassRunnerTest& test) { test.viewModel->boundary.reset(); }, 0},
        {"the evidence generation is replaced",
         [](TaskPassRunnerTest& test) { test.memory->replaceEvidenceDeliveryGeneration("generation-2", "generation-1"); },
         1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TaskPassRunnerTest& test = *this;
        viewModel->boundary = EvidenceRequestBoundary{"generation-1", 7};
        viewModel->applied.clear();
        viewModel->successes = 0;
        viewModel->fakeBrain = std::make_shared<testing::FakeBrain>();
        viewModel->fakeBrain->whileAnswering([&](const BrainRequest&) { c.move(test); });
        runPass();

        EXPECT_EQ(viewModel->fakeBrain->asked().size(), 1u);
        EXPECT_TRUE(viewModel->applied.empty());
        EXPECT_EQ(viewModel->successes, c.successesNoted);
        EXPECT_EQ(windows->actions, 0);
        EXPECT_TRUE(windows->consumed.empty());
        EXPECT_EQ(viewModel->current.watchVerdicts.size(), 1u);
        EXPECT_FALSE(viewModel->current.taskPassAccountedThrough);
        EXPECT_TRUE(viewModel->failures.empty());
    }
}

TEST_F(TaskPassRunnerTest, ADroppedAccountIsPassedAgainOnceTheStateHoldsStill) {
    viewModel->fakeBrain->whileAnswering([this](const BrainRequest&) {
        ++viewModel->boundary->stateRevision;
        viewModel->fakeBrain->whileAnswering(nullptr);
    });
    runPass();
    EXPECT_FALSE(viewModel->current.taskPassAccountedThrough);
    runPass();
    EXPECT_EQ(viewModel->fakeBrain->asked().size(), 2u);
    EXPECT_EQ(viewModel->applied.size(), 1u);
    EXPECT_EQ(viewModel->current.taskPassAccountedThrough, Date{T0});
}

TEST_F(TaskPassRunnerTest, StartGuardsCallNoBrain) {
    const struct {
        const char* name;
        std::function<void(testing::FakeBackgroundViewModel&)> set;
    } cases[] = {
        {"a chat is answered", [](testing::FakeBackgroundViewModel& vm) { vm.thinking = true; }},
        {"no brain", [](testing::FakeBackgroundViewModel& vm) { vm.fakeBrain = nullptr; }},
        {"no evidence generation", [](testing::FakeBackgroundViewModel& vm) { vm.generation.reset(); }},
        {"no evidence boundary", [](testing::FakeBackgroundViewModel& vm) { vm.boundary.reset(); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto fresh = std::make_shared<testing::FakeBackgroundViewModel>();
        fresh->current = viewModel->current;
        fresh->generation = viewModel->generation;
        fresh->boundary = viewModel->boundary;
        auto brain = fresh->fakeBrain;
        c.set(*fresh);
        viewModel = fresh;
        runners = testing::passRunners(viewModel, memory, clock, executor, windows);
        runPass();
        EXPECT_TRUE(brain->asked().empty());
        EXPECT_TRUE(passes().empty());
        EXPECT_FALSE(viewModel->current.taskPassAccountedThrough);
    }
}

TEST_F(TaskPassRunnerTest, TheFirstPromptIsShrunkOneItemAtATimeToItsCap) {
    const struct {
        const char* name;
        size_t baseBytes;
        int64_t rowsSent;
        int64_t firstPromptBytes;
    } cases[] = {
        {"exactly at the cap", cap - 300, 3, static_cast<int64_t>(cap)},
        {"one byte over", cap - 299, 2, static_cast<int64_t>(cap) + 1},
        {"far over: every row goes and the rest is sent as it is", cap + 50, 0, static_cast<int64_t>(cap) + 350},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        viewModel->analyticsSink->events.clear();
        viewModel->fakeBrain = std::make_shared<testing::FakeBrain>();
        promptOf(c.baseBytes);
        runPass();
        const auto asked = viewModel->fakeBrain->asked();
        ASSERT_EQ(asked.size(), 1u);
        EXPECT_EQ(static_cast<int64_t>(asked[0].request.reconciliationCandidateIDs.size()), c.rowsSent);
        EXPECT_EQ(asked[0].request.taskPassLeftOut.has_value(), c.rowsSent < 3);
        ASSERT_EQ(passes().size(), 1u);
        EXPECT_EQ(passes()[0].rows, c.rowsSent);
        EXPECT_EQ(passes()[0].prompt->bytes, c.firstPromptBytes);
    }
}

TEST_F(TaskPassRunnerTest, FailuresGoToTheRecoveryAndARequestTooLargeTwiceIsPassedOver) {
    const auto tooLarge = std::make_exception_ptr(CodexBrainError::promptTooLarge(cap + 1, cap));
    promptOf(1000);
    viewModel->fakeBrain->failWith(tooLarge);
    runPass();
    EXPECT_FALSE(viewModel->current.taskPassAccountedThrough);
    ASSERT_EQ(passes().size(), 1u);
    EXPECT_EQ(passes()[0].outcome, AnalyticsEngineOutcome::promptTooLarge);
    EXPECT_EQ(passes()[0].prompt->bytes, 1300);

    viewModel->fakeBrain->failWith(tooLarge);
    runPass();
    EXPECT_EQ(viewModel->failures.size(), 2u);
    EXPECT_TRUE(viewModel->reported.empty());
    EXPECT_EQ(viewModel->current.taskPassAccountedThrough, Date{T0}) << "passed over at the second failure";
    EXPECT_TRUE(viewModel->applied.empty());
    EXPECT_EQ(viewModel->current.watchVerdicts.size(), 1u);
}

TEST_F(TaskPassRunnerTest, AFailureTheRecoveryDoesNotTakeIsShownToThePerson) {
    viewModel->recovers = false;
    viewModel->fakeBrain->failWith(std::make_exception_ptr(std::runtime_error("disk full")));
    runPass();
    EXPECT_EQ(viewModel->failures.size(), 1u);
    EXPECT_EQ(viewModel->reported.size(), 1u);
    ASSERT_EQ(passes().size(), 1u);
    EXPECT_EQ(passes()[0].outcome, AnalyticsEngineOutcome::otherError);
    EXPECT_FALSE(passes()[0].prompt) << "no prompt was built";
    EXPECT_FALSE(viewModel->current.taskPassAccountedThrough);
}

TEST_F(TaskPassRunnerTest, ARefusedApplicationLeavesEverythingInPlace) {
    viewModel->refusesAnswers = true;
    runPass();
    EXPECT_EQ(viewModel->applied.size(), 1u);
    EXPECT_EQ(windows->actions, 0);
    EXPECT_TRUE(windows->consumed.empty());
    EXPECT_EQ(viewModel->current.watchVerdicts.size(), 1u);
    EXPECT_FALSE(viewModel->current.taskPassAccountedThrough);
}

TEST_F(TaskPassRunnerTest, ACancelledPassEndsSilently) {
    viewModel->fakeBrain->whileAnswering([this](const BrainRequest&) { stop.request_stop(); });
    runPass();
    EXPECT_TRUE(viewModel->applied.empty());
    EXPECT_EQ(viewModel->successes, 0);
    EXPECT_FALSE(viewModel->current.taskPassAccountedThrough);
}

}  // namespace
}  // namespace tarvik
