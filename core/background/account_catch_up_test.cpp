#include <gtest/gtest.h>

#include "background/reasoning_scheduler.hpp"
#include "brain/account_writing_request.hpp"
#include "memory/memory_store.hpp"
#include "support/fake_background_view_model.hpp"
#include "support/fake_capture_loop.hpp"
#include "support/observation_samples.hpp"
#include "support/temp_data_folder.hpp"

namespace tarvik {
namespace {

constexpr double T0 = 1'772'442'000;

// Writes an account for every window and runs `afterCall` once the given number of requests
// have been answered.
class AccountWritingBrain final : public testing::FakeBrain {
public:
    AccountWritingBrain(size_t callsBefore, std::function<void()> afterCall)
        : callsBefore_(callsBefore), afterCall_(std::move(afterCall)) {}

    BrainResponse reason(const BrainRequest& request, BrainStateSnapshot state, Date now,
                         std::stop_token stop) override {
        FakeBrain::reason(request, std::move(state), now, std::move(stop));
        if (asked().size() == callsBefore_) afterCall_();
        BrainResponse response;
        response.account = ProposedAccount{
            .title = "Work", .whatHappened = "The person worked.", .exactThings = "", .openAtEnd = "", .sourceKeys = {1}};
        return response;
    }

private:
    size_t callsBefore_;
    std::function<void()> afterCall_;
};

class AccountCatchUpTest : public ::testing::Test {
protected:
    AccountCatchUpTest() {
        scheduler = ReasoningScheduler::make({.viewModel = viewModel,
                                              .store = std::make_shared<MemoryReasoningSchedulerStore>(memory),
                                              .runners = nullptr,
                                              .rowReviews = nullptr,
                                              .clock = clock,
                                              .main = &executor,
                                              .runBlocking = testing::runOn(executor),
                                              .calendar = AccountCalendar{},
                                              .memory = memory,
                                              .accountBackfill = std::make_shared<AccountBackfill>(1)});
    }

    testing::TempDataFolder folder;
    ManualExecutor executor;
    std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>(Date{T0});
    std::shared_ptr<MemoryStore> memory = std::make_shared<MemoryStore>(folder / "memory.sqlite");
    std::shared_ptr<testing::FakeBackgroundViewModel> viewModel = std::make_shared<testing::FakeBackgroundViewModel>();
    std::shared_ptr<ReasoningScheduler> scheduler;
};

TEST_F(AccountCatchUpTest, StartsOnceCaptureIsAllowedAndCompletesOnce) {
    scheduler->handOver(clock->now(), false).detach();
    executor.drain();
    EXPECT_FALSE(scheduler->isBackfilling());
    EXPECT_FALSE(viewModel->current.accountBackfillCompletedAt);

    scheduler->scheduleAccountBackfill(true);
    EXPECT_TRUE(scheduler->isBackfilling());
    scheduler->scheduleAccountBackfill(true);  // a second poll while it runs starts no second run
    executor.drain();
    EXPECT_FALSE(scheduler->isBackfilling());
    EXPECT_EQ(viewModel->current.accountBackfillCompletedAt, Date{T0});
    EXPECT_FALSE(viewModel->progress);

    scheduler->scheduleAccountBackfill(true);
    EXPECT_FALSE(scheduler->isBackfilling()) << "a completed catch-up never runs again";
}

TEST_F(AccountCatchUpTest, WaitsForTheBrainAndTheChat) {
    viewModel->thinking = true;
    scheduler->scheduleAccountBackfill(true);
    EXPECT_FALSE(scheduler->isBackfilling());
    viewModel->thinking = false;
    viewModel->fakeBrain = nullptr;
    scheduler->scheduleAccountBackfill(true);
    EXPECT_FALSE(scheduler->isBackfilling());
}

TEST_F(AccountCatchUpTest, APausedRunLeavesTheCatchUpOpenForTheNextPoll) {
    scheduler->finishAccountBackfill(AccountBackfill::Paused{5});
    EXPECT_FALSE(viewModel->current.accountBackfillCompletedAt);
    scheduler->scheduleAccountBackfill(true);
    EXPECT_TRUE(scheduler->isBackfilling());
}

TEST_F(AccountCatchUpTest, ACompletionMovesTheCursorsInItsOrder) {
    viewModel->progress = AccountBackfillProgress{3, 10};
    AccountBackfill::Completion completion;
    completion.windowCursor = Date{T0 - 600};
    completion.rollupCursors = {{AccountTier::fourHour, Date{T0 - 3600}},
                                {AccountTier::day, Date{T0 - 32'400}},
                                {AccountTier::week, Date{T0 - 86'400}}};
    completion.taskPassCursor = Date{T0 - 1200};
    scheduler->finishAccountBackfill(completion);
    EXPECT_EQ(viewModel->marks, (std::vector<std::pair<AccountTier, Date>>{{AccountTier::window, Date{T0 - 600}},
                                                                           {AccountTier::day, Date{T0 - 32'400}},
                                                                           {AccountTier::fourHour, Date{T0 - 3600}},
                                                                           {AccountTier::week, Date{T0 - 86'400}}}));
    EXPECT_EQ(viewModel->current.taskPassAccountedThrough, Date{T0 - 1200});
    EXPECT_EQ(viewModel->current.accountBackfillCompletedAt, Date{T0});
    EXPECT_FALSE(viewModel->progress);
}

TEST_F(AccountCatchUpTest, ACompletionWithoutAWindowCursorLeavesItToTheRegularScheduler) {
    scheduler->finishAccountBackfill(AccountBackfill::Completion{});
    EXPECT_FALSE(viewModel->current.accountedWindowEnd);
    clock->set(Date{T0 + 100});
    scheduler->scheduleAccountWriting(clock->now(), true).detach();
    executor.drain();
    EXPECT_EQ(viewModel->current.accountedWindowEnd, Date{T0});
}

TEST_F(AccountCatchUpTest, AnApplicationBlockedBetweenBatchesNeverReachesTheBrainAfterwards) {
    const int windows = 2 * AccountBackfill::concurrentWrites;
    std::vector<Observation> captures;
    for (int i = 0; i < windows; ++i) {
        const double at = T0 - 600.0 * (windows - i) + 5;
        captures.push_back(testing::sampleObservation("chat" + std::to_string(i), at, "Chat", "General", "message"));
        captures.push_back(testing::sampleObservation("edit" + std::to_string(i), at + 1, "Editor", "notes", "line"));
    }
    memory->storeObservations(captures);
    auto policy = std::make_shared<CapturePolicySnapshot>(viewModel->current.preferences);
    viewModel->policySnapshot = policy;
    // The person blocks the chat application once the first batch has been answered.
    auto brain = std::make_shared<AccountWritingBrain>(AccountBackfill::concurrentWrites, [&] {
        TarvikPreferences preferences = viewModel->current.preferences;
        preferences.blockedApplications = {{.bundleIdentifier = std::nullopt, .displayName = "Chat"}};
        policy->update(preferences);
    });
    viewModel->fakeBrain = brain;

    scheduler->scheduleAccountBackfill(true);
    executor.drain();
    ASSERT_TRUE(viewModel->current.accountBackfillCompletedAt);

    std::vector<Date> later;
    for (const auto& asked : brain->asked()) {
        if (!asked.request.accountWriting || asked.request.accountWriting->tier != AccountTier::window) continue;
        const auto& window = asked.request.accountWriting->window;
        const bool firstBatch = window.start < Date{T0 - 600.0 * AccountBackfill::concurrentWrites};
        const bool showsChat = window.text.find("Chat") != std::string::npos;
        EXPECT_EQ(showsChat, firstBatch) << window.text;
        if (!firstBatch) later.push_back(window.start);
    }
    EXPECT_EQ(later.size(), size_t(AccountBackfill::concurrentWrites));
}

}  // namespace
}  // namespace tarvik
