#include "background/reasoning_scheduler.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <stdexcept>

#include "backends/anthropic_transport.hpp"
#include "backends/codex_brain_error.hpp"
#include "support/fake_background_view_model.hpp"
#include "support/fake_capture_loop.hpp"

namespace tarvik {
namespace {

constexpr double T0 = 1'700'000'400;  // on a ten-minute boundary (UTC)

using FakeSchedulerViewModel = testing::FakeBackgroundViewModel;

// Records the items in the order they start; each runs `onRun` (if any) and ends at once
// unless held, in which case it ends when the test releases it.
class FakeRunners final : public BackgroundReasoningRunners {
public:
    std::vector<std::string> started;
    std::function<void(ReasoningScheduler&, const std::string&)> onRun;

    MainTask<void> writeAccount(ReasoningScheduler& scheduler, ClosedDateRange window, std::stop_token) override {
        return run(scheduler, "account " + ReasoningScheduler::windowItemKey(window));
    }
    MainTask<void> writeAccountRollup(ReasoningScheduler& scheduler, AccountTier tier, ClosedDateRange span,
                                      std::stop_token) override {
        return run(scheduler, "rollup " + ReasoningScheduler::rollupItemKey(tier, span));
    }
    MainTask<void> runTaskPass(ReasoningScheduler& scheduler, Account account, Date, std::stop_token) override {
        return run(scheduler, "taskPass " + account.id);
    }
    MainTask<void> runTrackReview(ReasoningScheduler& scheduler, Account account, std::stop_token) override {
        return run(scheduler, "trackReview " + account.id);
    }
    MainTask<void> runRowReview(ReasoningScheduler& scheduler, RowReviewBatch batch, Date, std::stop_token) override {
        return run(scheduler, "rowReview " + (batch.consumedIDs.empty() ? std::string() : batch.consumedIDs.front()));
    }

private:
    MainTask<void> run(ReasoningScheduler& scheduler, std::string name) {
        started.push_back(name);
        if (onRun) onRun(scheduler, name);
        co_return;
    }
};

// A queue that hands out the batches it holds, one per call.
class FakeRowReviewQueue final : public RowReviewQueue {
public:
    bool due = false;
    int started = 0;
    std::vector<std::string> batches;

    bool startIfDue(TarvikState&, Date) override {
        if (!due) return false;
        due = false;
        ++started;
        return true;
    }
    std::optional<RowReviewBatch> nextBatch(const TarvikState&, Date) override {
        if (batches.empty()) return std::nullopt;
        RowReviewBatch batch{{}, {batches.front()}};
        batches.erase(batches.begin());
        return batch;
    }
};

class FakeSchedulerStore final : public ReasoningSchedulerStoring {
public:
    std::map<double, int64_t> capturesByWindowStart;
    std::map<std::pair<AccountTier, double>, int64_t> accountsBySpanStart;
    std::vector<Account> windowAccounts;
    std::vector<Uuid> acknowledged;
    bool failReads = false;
    bool failAcknowledgements = false;

    int64_t observationCount(Date from, Date) override {
        if (failReads) throw std::runtime_error("unreadable");
        auto found = capturesByWindowStart.find(from.secondsSince1970);
        return found == capturesByWindowStart.end() ? 0 : found->second;
    }
    int64_t accountCount(AccountTier tier, Date from, Date) override {
        if (failReads) throw std::runtime_error("unreadable");
        auto found = accountsBySpanStart.find({tier, from.secondsSince1970});
        return found == accountsBySpanStart.end() ? 0 : found->second;
    }
    std::vector<Account> accounts(AccountTier, Date from, Date before) override {
        if (failReads) throw std::runtime_error("unreadable");
        std::vector<Account> found;
        for (const Account& account : windowAccounts)
            if (account.windowStart >= from && account.windowStart < before) found.push_back(account);
        return found;
    }
    void acknowledgeEvidenceDelivery(const EvidenceApplicationReceipt& receipt) override {
        if (failAcknowledgements) throw std::runtime_error("locked");
        acknowledged.push_back(receipt.id);
    }
};

Account account(std::string id, double start = T0) {
    Account made;
    made.id = std::move(id);
    made.windowStart = Date{start};
    made.windowEnd = Date{start + 600};
    return made;
}

ClosedDateRange window(double start) { return {Date{start}, Date{start + 600}}; }

class ReasoningSchedulerTest : public ::testing::Test {
protected:
    ManualExecutor executor;
    std::shared_ptr<ManualClock> clock;
    std::shared_ptr<FakeSchedulerViewModel> viewModel;
    std::shared_ptr<FakeRunners> runners;
    std::shared_ptr<FakeRowReviewQueue> rowReviews;
    std::shared_ptr<FakeSchedulerStore> store;
    std::shared_ptr<ReasoningScheduler> scheduler;

    void SetUp() override {
        clock = std::make_shared<ManualClock>(Date{T0});
        viewModel = std::make_shared<FakeSchedulerViewModel>();
        runners = std::make_shared<FakeRunners>();
        rowReviews = std::make_shared<FakeRowReviewQueue>();
        store = std::make_shared<FakeSchedulerStore>();
        viewModel->current.accountBackfillCompletedAt = Date{T0 - 86'400};
        makeScheduler();
    }

    void makeScheduler(std::optional<calendar::TimeZoneSource> followedTimeZone = std::nullopt) {
        scheduler = ReasoningScheduler::make({.viewModel = viewModel,
                                              .store = store,
                                              .runners = runners,
                                              .rowReviews = rowReviews,
                                              .clock = clock,
                                              .main = &executor,
                                              .runBlocking = testing::runOn(executor),
                                              .calendar = AccountCalendar{},
                                              .followedTimeZone = std::move(followedTimeZone)});
    }

    void markEverything() {
        scheduler->dueAccountWindow = window(T0 - 1200);
        scheduler->dueTaskPassAccount = account("a1");
        scheduler->dueAccountRollup = DueAccountRollup{AccountTier::fourHour, {Date{T0 - 14'400}, Date{T0}}};
        scheduler->dueTrackReviewAccount = account("h1");
        rowReviews->batches = {"b1"};
    }

    void poll(bool capturing = true) {
        scheduler->handOver(clock->now(), capturing).detach();
        executor.drain();
    }
};

TEST_F(ReasoningSchedulerTest, DrainsDueWorkInTheFixedOrderWithoutAnotherPoll) {
    markEverything();
    scheduler->startNextReasoningTask();
    EXPECT_TRUE(runners->started.empty()) << "the item's task begins on a later turn of the main loop";
    EXPECT_TRUE(scheduler->isWritingAccount());
    executor.drain();
    EXPECT_EQ(runners->started, (std::vector<std::string>{"account window 1699999800", "taskPass a1",
                                                          "rollup fourHour 1700000400", "trackReview h1",
                                                          "rowReview b1"}));
    EXPECT_FALSE(scheduler->isReasoning());
    EXPECT_FALSE(scheduler->isWritingAccount());
    EXPECT_FALSE(scheduler->isRunningTaskPass());
}

TEST_F(ReasoningSchedulerTest, StartsTheFirstDueItemOfTheOrder) {
    struct Case {
        const char* name;
        bool window, taskPass, rollup, trackReview;
        ReasoningScheduler::Item expected;
    };
    using enum ReasoningScheduler::Item;
    const Case cases[] = {
        {"window before everything", true, true, true, true, account},
        {"task pass before a roll-up", false, true, true, true, taskPass},
        {"roll-up before a track review", false, false, true, true, rollup},
        {"track review before the row review", false, false, false, true, trackReview},
        {"row review last", false, false, false, false, rowReview},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        markEverything();
        if (!c.window) scheduler->dueAccountWindow.reset();
        if (!c.taskPass) scheduler->dueTaskPassAccount.reset();
        if (!c.rollup) scheduler->dueAccountRollup.reset();
        if (!c.trackReview) scheduler->dueTrackReviewAccount.reset();
        scheduler->startNextReasoningTask();
        EXPECT_EQ(scheduler->runningItem(), c.expected);
        // Only the started item's marker is taken.
        EXPECT_EQ(scheduler->dueAccountWindow.has_value(), c.window && c.expected != account);
        EXPECT_EQ(scheduler->dueTaskPassAccount.has_value(), c.taskPass && c.expected != taskPass);
        EXPECT_EQ(scheduler->dueAccountRollup.has_value(), c.rollup && c.expected != rollup);
        EXPECT_EQ(scheduler->dueTrackReviewAccount.has_value(), c.trackReview && c.expected != trackReview);
    }
}

TEST_F(ReasoningSchedulerTest, RetryTimeHoldsEveryStartUntilItPasses) {
    markEverything();
    viewModel->retryAt = Date{T0 + 1};
    scheduler->startNextReasoningTask();
    executor.drain();
    EXPECT_TRUE(runners->started.empty());
    EXPECT_TRUE(scheduler->dueAccountWindow && scheduler->dueTaskPassAccount && scheduler->dueAccountRollup &&
                scheduler->dueTrackReviewAccount);
    EXPECT_FALSE(scheduler->isReasoning());

    clock->advance(1);  // a retry time reached (or past) lets work start; it is never cleared here
    scheduler->startNextReasoningTask();
    executor.drain();
    EXPECT_EQ(runners->started.size(), 5u);
    EXPECT_EQ(viewModel->retryAt, Date{T0 + 1});
}

TEST_F(ReasoningSchedulerTest, AFailureThatSetsARetryTimeStopsTheDrainUntilThatTime) {
    markEverything();
    runners->onRun = [&](ReasoningScheduler&, const std::string& name) {
        if (name.starts_with("account")) viewModel->retryAt = Date{T0 + 30};
    };
    scheduler->startNextReasoningTask();
    executor.drain();
    EXPECT_EQ(runners->started, std::vector<std::string>{"account window 1699999800"});
    EXPECT_FALSE(scheduler->isReasoning());
    EXPECT_FALSE(scheduler->isWritingAccount());

    clock->advance(30);
    poll();
    EXPECT_EQ(runners->started.size(), 5u);
}

TEST_F(ReasoningSchedulerTest, RowReviewWaitsForTheCatchUpTheBrainAndTheChat) {
    struct Case {
        const char* name;
        bool backfillCompleted, brain, thinking;
    };
    const Case cases[] = {{"catch-up not completed", false, true, false},
                          {"no brain", true, false, false},
                          {"chat being answered", true, true, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        if (!c.backfillCompleted) viewModel->current.accountBackfillCompletedAt.reset();
        viewModel->fakeBrain = c.brain ? std::make_shared<testing::FakeBrain>() : nullptr;
        viewModel->thinking = c.thinking;
        rowReviews->due = true;
        rowReviews->batches = {"b1"};
        scheduler->dueTrackReviewAccount = account("h1");
        scheduler->startNextReasoningTask();
        executor.drain();
        // Other items still start; their runners keep their own guards.
        EXPECT_EQ(runners->started, std::vector<std::string>{"trackReview h1"});
        EXPECT_EQ(rowReviews->started, 0);
        EXPECT_FALSE(scheduler->isReasoning());
    }
}

TEST_F(ReasoningSchedulerTest, ANewRowReviewIsSavedBeforeItsFirstBatch) {
    rowReviews->due = true;
    rowReviews->batches = {"b1", "b2"};
    scheduler->startNextReasoningTask();
    EXPECT_EQ(rowReviews->started, 1);
    EXPECT_EQ(viewModel->persisted, 1);
    executor.drain();
    EXPECT_EQ(runners->started, (std::vector<std::string>{"rowReview b1", "rowReview b2"}));
    EXPECT_EQ(viewModel->persisted, 1);
}

TEST_F(ReasoningSchedulerTest, AFailedRowReviewBatchWaitsForTheNextPoll) {
    rowReviews->batches = {"b1", "b2"};
    runners->onRun = [](ReasoningScheduler& self, const std::string& name) {
        if (name == "rowReview b1") self.noteRowReviewFailed();
    };
    scheduler->startNextReasoningTask();
    executor.drain();
    EXPECT_EQ(runners->started, std::vector<std::string>{"rowReview b1"});
    EXPECT_TRUE(scheduler->rowReviewFailedSincePoll());

    poll();
    EXPECT_EQ(runners->started, (std::vector<std::string>{"rowReview b1", "rowReview b2"}));
}

TEST_F(ReasoningSchedulerTest, StopCancelsTheRunningItemAndForgetsTheDueTaskPass) {
    markEverything();
    scheduler->dueAccountWindow.reset();
    scheduler->dueTaskPassAccount.reset();
    scheduler->startNextReasoningTask();  // the roll-up
    scheduler->dueTaskPassAccount = account("a2");
    scheduler->stop();
    EXPECT_FALSE(scheduler->isReasoning());
    EXPECT_FALSE(scheduler->dueTaskPassAccount);
    EXPECT_TRUE(scheduler->dueTrackReviewAccount) << "other markers keep their values";
    EXPECT_TRUE(scheduler->isWritingAccount()) << "running flags keep their values until the item ends";
}

TEST_F(ReasoningSchedulerTest, NothingStartsOnceStopped) {
    // The running item ends after the stop: the next due one does not start.
    markEverything();
    runners->onRun = [](ReasoningScheduler& self, const std::string&) { self.stop(); };
    scheduler->startNextReasoningTask();
    executor.drain();
    EXPECT_EQ(runners->started, std::vector<std::string>{"account " + ReasoningScheduler::windowItemKey(window(T0 - 1200))});
    EXPECT_FALSE(scheduler->isReasoning());

    // Nor does a poll that comes in afterwards, nor an item started just before the stop.
    runners->onRun = nullptr;
    poll();
    EXPECT_EQ(runners->started.size(), 1u);
    EXPECT_EQ(rowReviews->started, 0);

    SetUp();
    scheduler->dueTrackReviewAccount = account("h1");
    scheduler->startNextReasoningTask();
    scheduler->stop();
    executor.drain();
    EXPECT_TRUE(runners->started.empty());
    EXPECT_FALSE(scheduler->isReasoning());
}

TEST_F(ReasoningSchedulerTest, AnItemWhoseSchedulerIsGoneDoesNothing) {
    scheduler->dueAccountWindow = window(T0 - 1200);
    scheduler->startNextReasoningTask();
    scheduler.reset();
    executor.drain();
    EXPECT_TRUE(runners->started.empty());
}

TEST(ReasoningSchedulerPassOver, ClassifiesErrorsByWhatTheySayOfTheItem) {
    struct Case {
        const char* name;
        std::exception_ptr error;
        bool own;
        int limit;
    };
    const Case cases[] = {
        {"unusable answer", std::make_exception_ptr(CodexBrainError::invalidResponse("bad")), true, 3},
        {"prompt too large", std::make_exception_ptr(CodexBrainError::promptTooLarge(10, 5)), true, 2},
        {"request too large", std::make_exception_ptr(AnthropicError::requestTooLarge(10, 5)), true, 2},
        {"time-out", std::make_exception_ptr(CodexBrainError::timedOut()), false, 3},
        {"cancelled", std::make_exception_ptr(CodexBrainError::canceled()), false, 3},
        {"rate limit", std::make_exception_ptr(AnthropicError::rateLimited(5.0)), false, 3},
        {"storage", std::make_exception_ptr(std::runtime_error("disk")), false, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ReasoningScheduler::failsForItsOwnRequest(c.error), c.own);
        EXPECT_EQ(ReasoningScheduler::ownRequestFailureLimit(c.error), c.limit);
    }
}

TEST_F(ReasoningSchedulerTest, PassesAnItemOverAfterItsOwnRequestFailsOftenEnoughInARow) {
    const auto invalid = std::make_exception_ptr(CodexBrainError::invalidResponse("bad"));
    const auto timeout = std::make_exception_ptr(CodexBrainError::timedOut());
    const auto tooLarge = std::make_exception_ptr(CodexBrainError::promptTooLarge(10, 5));
    const std::string windowKey = ReasoningScheduler::windowItemKey(window(T0));
    const std::string spanKey = ReasoningScheduler::rollupItemKey(AccountTier::day, {Date{T0}, Date{T0 + 86'400}});
    const std::string otherKey = ReasoningScheduler::windowItemKey(window(T0 + 600));
    struct Step {
        std::string key;
        std::exception_ptr error;
        bool passedOver;
    };
    struct Case {
        const char* name;
        std::vector<Step> steps;
    };
    const Case cases[] = {
        {"three unusable answers", {{windowKey, invalid, false}, {windowKey, invalid, false}, {windowKey, invalid, true}}},
        {"a time-out neither counts nor resets",
         {{windowKey, invalid, false}, {windowKey, timeout, false}, {windowKey, invalid, false}, {windowKey, invalid, true}}},
        {"two requests too large", {{spanKey, tooLarge, false}, {spanKey, tooLarge, true}}},
        {"another item in between restarts the count",
         {{spanKey, tooLarge, false}, {otherKey, invalid, false}, {spanKey, tooLarge, false}, {spanKey, tooLarge, true}}},
        {"the count starts afresh after a pass-over",
         {{spanKey, tooLarge, false}, {spanKey, tooLarge, true}, {spanKey, tooLarge, false}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        for (size_t i = 0; i < c.steps.size(); ++i) {
            SCOPED_TRACE(i);
            EXPECT_EQ(scheduler->passesOver(c.steps[i].key, c.steps[i].error), c.steps[i].passedOver);
        }
    }
}

TEST(ReasoningSchedulerKeys, NameWindowsAndSpansByTheirEnd) {
    EXPECT_EQ(ReasoningScheduler::windowItemKey(window(T0)), "window 1700001000");
    EXPECT_EQ(ReasoningScheduler::rollupItemKey(AccountTier::fourHour, {Date{T0}, Date{T0 + 14'400}}),
              "fourHour 1700014800");
    EXPECT_EQ(ReasoningScheduler::rollupItemKey(AccountTier::week, {Date{T0}, Date{T0 + 0.5}}), "week 1700000400.5");
}

// The poll's due decisions --------------------------------------------------------------------

TEST_F(ReasoningSchedulerTest, AFirstPollStartsTheWorkLogAtTheWindowHoldingNow) {
    clock->set(Date{T0 + 100});
    store->capturesByWindowStart[T0 - 600] = 3;  // earlier captures are never written this way
    poll();
    EXPECT_EQ(viewModel->current.accountedWindowEnd, Date{T0});
    EXPECT_EQ(viewModel->current.taskPassAccountedThrough, Date{T0});
    EXPECT_FALSE(scheduler->dueAccountWindow);
    EXPECT_TRUE(runners->started.empty());
}

TEST_F(ReasoningSchedulerTest, EachPollReadsTheCurrentTimeZone) {
    // Kathmandu's clock is 5:45 ahead of UTC, so its ten-minute windows start 5 minutes off UTC's.
    const char* saved = std::getenv("TZ");
    const std::optional<std::string> before = saved ? std::optional<std::string>(saved) : std::nullopt;
    ::setenv("TZ", "UTC", 1);
    makeScheduler(calendar::TimeZoneSource::host());
    clock->set(Date{T0 + 100});
    poll();
    EXPECT_EQ(viewModel->current.accountedWindowEnd, Date{T0});
    // The person travels: the next decision uses the new zone.
    ::setenv("TZ", "Asia/Kathmandu", 1);
    viewModel->current.accountedWindowEnd.reset();
    poll();
    EXPECT_EQ(viewModel->current.accountedWindowEnd, Date{T0 - 300});
    if (before) ::setenv("TZ", before->c_str(), 1);
    else ::unsetenv("TZ");
}

TEST_F(ReasoningSchedulerTest, AWindowComesDueOnlyAfterItsWriteGrace) {
    viewModel->current.accountedWindowEnd = Date{T0};
    viewModel->current.taskPassAccountedThrough = Date{T0};
    store->capturesByWindowStart[T0] = 1;
    clock->set(Date{T0 + 620});
    runners->onRun = [](ReasoningScheduler& self, const std::string&) { self.dueAccountWindow.reset(); };
    poll();
    EXPECT_TRUE(runners->started.empty());
    clock->set(Date{T0 + 631});
    poll();
    EXPECT_EQ(runners->started, std::vector<std::string>{"account window 1700001000"});
}

TEST_F(ReasoningSchedulerTest, EmptyWindowsCountAsAccountedAndTheFirstWithCapturesComesDue) {
    viewModel->current.accountedWindowEnd = Date{T0};
    viewModel->current.taskPassAccountedThrough = Date{T0};
    store->capturesByWindowStart[T0 + 1800] = 2;
    store->accountsBySpanStart[{AccountTier::window, T0 - 14'400}] = 5;  // an overdue roll-up waits
    viewModel->current.fourHourAccountedThrough = Date{T0 - 14'400};
    clock->set(Date{T0 + 3000});
    scheduler->scheduleAccountWriting(clock->now(), true).detach();
    executor.drain();
    EXPECT_EQ(viewModel->current.accountedWindowEnd, Date{T0 + 1800});
    EXPECT_EQ(scheduler->dueAccountWindow, window(T0 + 1800));
    EXPECT_FALSE(scheduler->dueAccountRollup);
}

TEST_F(ReasoningSchedulerTest, NothingIsMarkedWhileCaptureIsNotAllowedOrTheCaptureCountIsUnreadable) {
    viewModel->current.accountedWindowEnd = Date{T0};
    store->capturesByWindowStart[T0] = 1;
    clock->set(Date{T0 + 700});
    scheduler->scheduleAccountWriting(clock->now(), false).detach();
    executor.drain();
    EXPECT_FALSE(scheduler->dueAccountWindow);

    store->failReads = true;
    scheduler->scheduleAccountWriting(clock->now(), true).detach();
    executor.drain();
    EXPECT_FALSE(scheduler->dueAccountWindow);
    EXPECT_FALSE(scheduler->dueAccountRollup);
}

TEST_F(ReasoningSchedulerTest, RollUpsAreConsideredTierByTierOnlyWhenNoWindowWaits) {
    const double block = T0 - 8400 - 14'400;  // a UTC four-hour boundary
    ASSERT_EQ(static_cast<int64_t>(block) % 14'400, 0);
    viewModel->current.accountedWindowEnd = Date{T0};
    viewModel->current.fourHourAccountedThrough = Date{block};
    viewModel->current.dayAccountedThrough = Date{block};
    clock->set(Date{T0 + 300});
    // The four-hour span is empty: its cursor moves and the day tier waits for a later poll.
    scheduler->scheduleAccountWriting(clock->now(), true).detach();
    executor.drain();
    EXPECT_EQ(viewModel->current.fourHourAccountedThrough, Date{block + 14'400});
    EXPECT_FALSE(scheduler->dueAccountRollup);

    store->accountsBySpanStart[{AccountTier::window, block + 14'400}] = 2;
    clock->set(Date{block + 28'800 + 300});
    viewModel->current.accountedWindowEnd = clock->now();
    scheduler->scheduleAccountWriting(clock->now(), true).detach();
    executor.drain();
    EXPECT_EQ(scheduler->dueAccountRollup,
              (DueAccountRollup{AccountTier::fourHour, {Date{block + 14'400}, Date{block + 28'800}}}));
}

TEST_F(ReasoningSchedulerTest, TheTaskPassReadsTheOldestWaitingAccountFromItsCursor) {
    struct Case {
        const char* name;
        std::optional<double> taskPassCursor, windowCursor;
        double expectedCursor;
        std::optional<std::string> expectedDue;
    };
    const Case cases[] = {
        {"no cursors: starts at the window holding now", std::nullopt, std::nullopt, T0, std::nullopt},
        {"starts at the account cursor", std::nullopt, T0 - 600, T0 - 600, "late"},
        {"reads the oldest waiting account", T0 - 1800, T0, T0 - 1800, "early"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        viewModel->current.taskPassAccountedThrough = c.taskPassCursor ? std::optional(Date{*c.taskPassCursor}) : std::nullopt;
        viewModel->current.accountedWindowEnd = c.windowCursor ? std::optional(Date{*c.windowCursor}) : std::nullopt;
        store->windowAccounts = {account("early", T0 - 1200), account("late", T0 - 600)};
        clock->set(Date{T0 + 100});
        scheduler->scheduleTaskPass(clock->now()).detach();
        executor.drain();
        EXPECT_EQ(viewModel->current.taskPassAccountedThrough, Date{c.expectedCursor});
        EXPECT_EQ(scheduler->dueTaskPassAccount ? std::optional(scheduler->dueTaskPassAccount->id) : std::nullopt,
                  c.expectedDue);
    }
}

TEST_F(ReasoningSchedulerTest, NoTaskPassIsMarkedWhileTheChatIsAnswered) {
    viewModel->current.taskPassAccountedThrough = Date{T0 - 1200};
    store->windowAccounts = {account("a1", T0 - 1200)};
    viewModel->thinking = true;
    scheduler->scheduleTaskPass(clock->now()).detach();
    executor.drain();
    EXPECT_FALSE(scheduler->dueTaskPassAccount);
    viewModel->thinking = false;
    scheduler->scheduleTaskPass(clock->now()).detach();
    executor.drain();
    ASSERT_TRUE(scheduler->dueTaskPassAccount);
    EXPECT_EQ(scheduler->dueTaskPassAccount->id, "a1");
}

TEST_F(ReasoningSchedulerTest, TheLastAppliedReceiptIsAcknowledgedAgainOncePerRunUntilItSucceeds) {
    EvidenceApplicationReceipt receipt;
    receipt.id = Uuid::random();
    viewModel->current.evidenceDelivery.lastAppliedReceipt = receipt;
    store->failAcknowledgements = true;
    poll();
    poll();
    EXPECT_TRUE(store->acknowledged.empty());
    store->failAcknowledgements = false;
    poll();
    poll();
    EXPECT_EQ(store->acknowledged, std::vector<Uuid>{receipt.id});

    EvidenceApplicationReceipt next;
    next.id = Uuid::random();
    viewModel->current.evidenceDelivery.lastAppliedReceipt = next;
    poll();
    EXPECT_EQ(store->acknowledged, (std::vector<Uuid>{receipt.id, next.id}));
}

}  // namespace
}  // namespace tarvik
