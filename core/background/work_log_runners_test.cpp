#include "background/work_log_runners.hpp"

#include <gtest/gtest.h>

#include "backends/codex_brain_error.hpp"
#include "memory/memory_store.hpp"
#include "support/fake_background_view_model.hpp"
#include "support/fake_capture_loop.hpp"
#include "support/observation_samples.hpp"
#include "support/temp_data_folder.hpp"

namespace tarvik {
namespace {

using testing::sampleObservation;

constexpr double nine = 1'772'442'000;  // 2026-03-02 09:00 UTC
constexpr double eight = nine - 3600;   // a four-hour boundary
const ClosedDateRange window{Date{nine}, Date{nine + 600}};
const ClosedDateRange block{Date{eight}, Date{eight + 14'400}};

BrainResponse answer(std::vector<int64_t> keys) {
    BrainResponse response;
    response.account = ProposedAccount{.title = "Quarterly report",
                                       .whatHappened = "The person drafted the report.",
                                       .exactThings = "- Q3 report \u2014 the draft",
                                       .openAtEnd = "",
                                       .sourceKeys = std::move(keys)};
    return response;
}

Account child(std::string id, AccountTier tier, double start, double length) {
    return {.id = std::move(id),
            .tier = tier,
            .windowStart = Date{start},
            .windowEnd = Date{start + length},
            .title = "W",
            .markdown = "# W\n\n## What happened\n\nWork",
            .links = {}};
}

// Names the items the work-log runners hand on.
class RecordingRunners final : public BackgroundReasoningRunners {
public:
    std::vector<std::string> started;
    MainTask<void> writeAccount(ReasoningScheduler&, ClosedDateRange, std::stop_token) override { co_return; }
    MainTask<void> writeAccountRollup(ReasoningScheduler&, AccountTier, ClosedDateRange, std::stop_token) override {
        co_return;
    }
    MainTask<void> runTaskPass(ReasoningScheduler&, Account account, Date, std::stop_token) override {
        started.push_back("taskPass " + account.id);
        co_return;
    }
    MainTask<void> runTrackReview(ReasoningScheduler&, Account account, std::stop_token) override {
        started.push_back("trackReview " + rawValue(account.tier));
        co_return;
    }
    MainTask<void> runRowReview(ReasoningScheduler&, RowReviewBatch, Date, std::stop_token) override { co_return; }

private:
    static std::string rawValue(AccountTier tier) { return std::string(tarvik::rawValue(tier)); }
};

class WorkLogRunnersTest : public ::testing::Test {
protected:
    WorkLogRunnersTest() {
        viewModel->current.accountBackfillCompletedAt = Date{nine - 86'400};
        viewModel->current.accountedWindowEnd = Date{nine};
        viewModel->current.taskPassAccountedThrough = Date{nine};
        viewModel->boundary = EvidenceRequestBoundary{"g1", 1};
        store->activateEvidenceDeliveryGeneration("g1");
        BlockingWorkRunner inline_ = testing::runOn(executor);
        auto runners = std::make_shared<WorkLogRunners>(WorkLogRunnerDependencies{.viewModel = viewModel,
                                                                                  .store = store,
                                                                                  .clock = clock,
                                                                                  .main = &executor,
                                                                                  .runBlocking = inline_,
                                                                                  .timeZone = "UTC",
                                                                                  .others = others});
        scheduler = ReasoningScheduler::make({.viewModel = viewModel,
                                              .store = std::make_shared<MemoryReasoningSchedulerStore>(store),
                                              .runners = runners,
                                              .rowReviews = nullptr,
                                              .clock = clock,
                                              .main = &executor,
                                              .runBlocking = inline_,
                                              .calendar = AccountCalendar{}});
    }

    void run() {
        scheduler->startNextReasoningTask();
        executor.drain();
    }
    int64_t pendingCaptures() {
        return store->evidenceDeliveryBacklog("g1", Date{nine + 3600}).foregroundObservationCount;
    }

    testing::TempDataFolder folder;
    ManualExecutor executor;
    std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>(Date{nine + 700});
    std::shared_ptr<MemoryStore> store = std::make_shared<MemoryStore>(folder / "memory.sqlite");
    std::shared_ptr<testing::FakeBackgroundViewModel> viewModel = std::make_shared<testing::FakeBackgroundViewModel>();
    std::shared_ptr<RecordingRunners> others = std::make_shared<RecordingRunners>();
    std::shared_ptr<ReasoningScheduler> scheduler;
};

TEST_F(WorkLogRunnersTest, AWrittenWindowMovesItsCursorAcknowledgesItsEvidenceAndQueuesTheTaskPass) {
    store->storeObservations({sampleObservation("o1", nine + 10, "Mail", "Inbox", "Inbox\nReport")}, "g1",
                             [] { return true; });
    ASSERT_EQ(pendingCaptures(), 1);
    viewModel->fakeBrain->answerWith(answer({1}));
    scheduler->dueAccountWindow = window;
    run();
    EXPECT_EQ(viewModel->current.accountedWindowEnd, window.upperBound);
    EXPECT_EQ(viewModel->successes, 1);
    EXPECT_EQ(pendingCaptures(), 0);
    const auto written = store->accounts(AccountTier::window, window.lowerBound, window.upperBound);
    ASSERT_EQ(written.size(), 1u);
    // The task pass over the fresh account is the next item, without another poll.
    EXPECT_EQ(others->started, std::vector<std::string>{"taskPass " + written[0].id});
}

TEST_F(WorkLogRunnersTest, AWindowWithoutAnAccountStillMovesOnButNotesNoSuccess) {
    scheduler->dueAccountWindow = window;
    run();
    EXPECT_EQ(viewModel->current.accountedWindowEnd, window.upperBound);
    EXPECT_EQ(viewModel->successes, 0);
    EXPECT_TRUE(viewModel->fakeBrain->asked().empty());
}

TEST_F(WorkLogRunnersTest, AWindowWhoseAnswerIsUnusableThreeTimesIsPassedOver) {
    store->storeObservations({sampleObservation("o1", nine + 10, "Mail", "Inbox", "Inbox\nReport")}, "g1",
                             [] { return true; });
    for (int attempt = 1; attempt <= 3; ++attempt) {
        SCOPED_TRACE(attempt);
        viewModel->fakeBrain->failWith(std::make_exception_ptr(CodexBrainError::invalidResponse("bad")));
        scheduler->dueAccountWindow = window;
        run();
        EXPECT_EQ(viewModel->failures.size(), static_cast<size_t>(attempt));
        EXPECT_EQ(viewModel->current.accountedWindowEnd, attempt < 3 ? window.lowerBound : window.upperBound);
        EXPECT_EQ(pendingCaptures(), attempt < 3 ? 1 : 0);
    }
    EXPECT_EQ(viewModel->successes, 0);
    EXPECT_TRUE(others->started.empty()) << "a passed-over window queues no task pass";
}

TEST_F(WorkLogRunnersTest, AFailureThatSaysNothingOfTheWindowNeverPassesItOver) {
    store->storeObservations({sampleObservation("o1", nine + 10, "Mail", "Inbox", "Inbox\nReport")});
    for (int attempt = 1; attempt <= 4; ++attempt) {
        viewModel->fakeBrain->failWith(std::make_exception_ptr(CodexBrainError::timedOut()));
        scheduler->dueAccountWindow = window;
        run();
    }
    EXPECT_EQ(viewModel->current.accountedWindowEnd, window.lowerBound);
    EXPECT_EQ(viewModel->failures.size(), 4u);
}

TEST_F(WorkLogRunnersTest, EveryTenMinuteModelCallIsReportedToAnalytics) {
    viewModel->current.preferences.assistantSourceRawValue = "anthropic";
    scheduler->dueAccountWindow = window;
    run();
    EXPECT_TRUE(viewModel->enginePasses().empty()) << "an empty window makes no model call";

    viewModel->current.accountedWindowEnd = window.lowerBound;
    store->storeObservations({sampleObservation("o1", nine + 10, "Mail", "Inbox", "Inbox\nReport")});
    viewModel->fakeBrain->failWith(std::make_exception_ptr(CodexBrainError::timedOut()));
    viewModel->fakeBrain->answerWith(answer({1}));
    for (int attempt = 0; attempt < 2; ++attempt) {
        scheduler->dueAccountWindow = window;
        run();
    }
    const auto passes = viewModel->enginePasses();
    ASSERT_EQ(passes.size(), 2u);
    for (const auto& pass : passes) {
        EXPECT_EQ(pass.pass, AnalyticsEnginePass::thinkingRound);
        EXPECT_EQ(pass.rows, 0);
        EXPECT_EQ(pass.model, AnalyticsModel::claudeHaiku55);
        EXPECT_FALSE(pass.prompt);
    }
    EXPECT_EQ(passes[0].outcome, AnalyticsEngineOutcome::timeout);
    EXPECT_EQ(passes[1].outcome, AnalyticsEngineOutcome::ok);
}

TEST_F(WorkLogRunnersTest, AWrittenFourHourAccountQueuesATrackReview) {
    for (int i = 0; i < 2; ++i)
        store->recordAccount(child("w" + std::to_string(i), AccountTier::window, eight + 600.0 * i, 600));
    viewModel->fakeBrain->answerWith(answer({1}));
    scheduler->dueAccountRollup = DueAccountRollup{AccountTier::fourHour, block};
    run();
    EXPECT_EQ(viewModel->current.fourHourAccountedThrough, block.upperBound);
    EXPECT_EQ(viewModel->successes, 1);
    EXPECT_EQ(others->started, std::vector<std::string>{"trackReview fourHour"});
    EXPECT_TRUE(viewModel->enginePasses().empty()) << "roll-ups are not reported";
}

TEST_F(WorkLogRunnersTest, ARollUpTooLargeTwiceIsPassedOverWithoutAnAccount) {
    const ClosedDateRange day{Date{nine - 32'400}, Date{nine + 54'000}};
    store->recordAccount(child("h1", AccountTier::fourHour, eight, 14'400));
    for (int attempt = 1; attempt <= 2; ++attempt) {
        SCOPED_TRACE(attempt);
        viewModel->fakeBrain->failWith(std::make_exception_ptr(CodexBrainError::promptTooLarge(10, 5)));
        scheduler->dueAccountRollup = DueAccountRollup{AccountTier::day, day};
        run();
        EXPECT_EQ(viewModel->current.dayAccountedThrough.has_value(), attempt == 2);
    }
    EXPECT_EQ(viewModel->current.dayAccountedThrough, day.upperBound);
    EXPECT_EQ(store->accountCount(AccountTier::day, day.lowerBound, day.upperBound), 0);
    EXPECT_TRUE(others->started.empty());
}

TEST_F(WorkLogRunnersTest, RunnersWaitWhileTheChatIsAnswered) {
    store->storeObservations({sampleObservation("o1", nine + 10, "Mail", "Inbox", "Inbox\nReport")});
    viewModel->thinking = true;
    scheduler->dueAccountWindow = window;
    run();
    EXPECT_EQ(viewModel->current.accountedWindowEnd, window.lowerBound);
    EXPECT_TRUE(viewModel->fakeBrain->asked().empty());
}

}  // namespace
}  // namespace tarvik
