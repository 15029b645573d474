#pragma once

// The brain's background work, one item at a time. After every capture poll the schedulers
// mark which work is due (from the work-log cursors in the state), then, when nothing runs,
// the next due item starts in a fixed order: a ten-minute account, the task pass, a roll-up,
// the track review, the row review. Each item's task ends by calling the scheduler again, so
// due work drains without waiting for the next poll. A failed model request holds every start
// back until the view model's retry time, and an item whose own request keeps failing is
// passed over so that one bad window cannot block the work log. Main thread only.

#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

#include "activity/capture_loop_hooks.hpp"
#include "analytics/analytics_event.hpp"
#include "brain/brain_serving.hpp"
#include "capture/capture_policy.hpp"
#include "foundation/calendar.hpp"
#include "foundation/clock.hpp"
#include "foundation/date_range.hpp"
#include "foundation/executor.hpp"
#include "foundation/main_task.hpp"
#include "memory/evidence_delivery_state.hpp"
#include "memory/memory_storing.hpp"
#include "model/account.hpp"
#include "model/pending_thread.hpp"
#include "model/tarvik_state.hpp"
#include "worklog/account_backfill.hpp"
#include "worklog/account_scheduler.hpp"

namespace tarvik {

// The view model as the scheduler sees it; main thread.
class ReasoningSchedulerViewModel {
public:
    virtual ~ReasoningSchedulerViewModel() = default;
    // No pass starts before this time; set after a recorded model failure.
    virtual std::optional<Date> backgroundReasoningRetryAt() const = 0;
    virtual const TarvikState& state() const = 0;
    // Publishes a changed state (saved only by persist()).
    virtual void setState(TarvikState state) = 0;
    virtual void persist() = 0;
    // The brain, or none while no assistant can be used.
    virtual std::shared_ptr<BrainServing> brain() const = 0;
    // The analytics receiver; none while analytics are off.
    virtual std::shared_ptr<AnalyticsSink> analytics() const = 0;
    // True while the person's chat request is being answered.
    virtual bool isThinking() const = 0;
    // Move a work-log cursor forward (never back) and save.
    virtual void markAccounted(AccountTier tier, Date through) = 0;
    virtual void markTaskPassed(Date through) = 0;
    // The reset token and state revision a background answer is tied to; none while the
    // evidence store is not ready.
    virtual std::optional<EvidenceRequestBoundary> evidenceRequestBoundary() const = 0;
    // After a failed model request: records a failure it handles (setting the retry time, and
    // for some Codex failures awaiting one rediscovery) and answers whether it did.
    virtual MainTask<bool> recoverCodexAfterBackgroundFailure(std::exception_ptr error, Date now) = 0;
    // After a model request that produced a result: clears the failure counts and retry time.
    virtual void noteBackgroundReasoningSucceeded() = 0;
    // The catch-up's progress for the settings window; none when no catch-up runs.
    virtual void setAccountBackfillProgress(std::optional<AccountBackfillProgress> progress) = 0;
    // Sets the catch-up's completion time, once, and saves.
    virtual void markAccountBackfillComplete(Date at) = 0;
    // The shared capture settings, readable from any thread; the catch-up reads its blocked
    // applications before each batch. None keeps the state's list for a whole catch-up.
    virtual std::shared_ptr<const CapturePolicySnapshot> capturePolicySnapshot() const { return nullptr; }
};

// The view model when a background model pass may run now: it has a brain and no chat request
// of the person is being answered; none otherwise.
template <class ViewModel>
std::shared_ptr<ViewModel> readyForModelPass(const std::weak_ptr<ViewModel>& weak) {
    std::shared_ptr<ViewModel> viewModel = weak.lock();
    if (!viewModel || !viewModel->brain() || viewModel->isThinking()) return nullptr;
    return viewModel;
}

// Hands a failed model request to the view model's recovery hook and answers what the hook
// answers; false once the view model is gone.
inline MainTask<bool> recoverAfterBackgroundFailure(std::weak_ptr<ReasoningSchedulerViewModel> weak,
                                                    std::exception_ptr error, Date now) {
    const std::shared_ptr<ReasoningSchedulerViewModel> viewModel = weak.lock();
    if (!viewModel) co_return false;
    co_return co_await viewModel->recoverCodexAfterBackgroundFailure(std::move(error), now);
}

// The rows of one row-review batch and the queued ids it consumes.
struct RowReviewBatch {
    std::vector<PendingThread> rows{};
    std::vector<std::string> consumedIDs{};
};

// The row-review queue kept in the state.
class RowReviewQueue {
public:
    virtual ~RowReviewQueue() = default;
    // Starts a new review of the open rows in `state` when one is due; answers whether it did.
    virtual bool startIfDue(TarvikState& state, Date now) = 0;
    // The next batch of the queue; none when it is empty.
    virtual std::optional<RowReviewBatch> nextBatch(const TarvikState& state, Date now) = 0;
};

class ReasoningScheduler;

// The runners of the items. Each never throws, checks its own guards and reports a failed
// request through the scheduler's passesOver(); `cancel` turns stopped when the scheduler stops.
class BackgroundReasoningRunners {
public:
    virtual ~BackgroundReasoningRunners() = default;
    virtual MainTask<void> writeAccount(ReasoningScheduler& scheduler, ClosedDateRange window, std::stop_token cancel) = 0;
    virtual MainTask<void> writeAccountRollup(ReasoningScheduler& scheduler, AccountTier tier, ClosedDateRange span,
                                              std::stop_token cancel) = 0;
    virtual MainTask<void> runTaskPass(ReasoningScheduler& scheduler, Account account, Date now,
                                       std::stop_token cancel) = 0;
    virtual MainTask<void> runTrackReview(ReasoningScheduler& scheduler, Account account, std::stop_token cancel) = 0;
    virtual MainTask<void> runRowReview(ReasoningScheduler& scheduler, RowReviewBatch batch, Date now,
                                        std::stop_token cancel) = 0;
};

// The memory-database reads and writes of the schedulers. Every member blocks and runs away
// from the main thread; errors are thrown as the store throws them.
class ReasoningSchedulerStoring {
public:
    virtual ~ReasoningSchedulerStoring() = default;
    virtual int64_t observationCount(Date from, Date before) = 0;
    virtual int64_t accountCount(AccountTier tier, Date from, Date before) = 0;
    virtual std::vector<Account> accounts(AccountTier tier, Date from, Date before) = 0;
    virtual void acknowledgeEvidenceDelivery(const EvidenceApplicationReceipt& receipt) = 0;
};

// The memory store itself behind the schedulers' operations.
class MemoryReasoningSchedulerStore final : public ReasoningSchedulerStoring {
public:
    explicit MemoryReasoningSchedulerStore(std::shared_ptr<ObservationMemoryStoring> store) : store_(std::move(store)) {}
    int64_t observationCount(Date from, Date before) override { return store_->observationCount(from, before); }
    int64_t accountCount(AccountTier tier, Date from, Date before) override {
        return store_->accountCount(tier, from, before);
    }
    std::vector<Account> accounts(AccountTier tier, Date from, Date before) override {
        return store_->accounts(tier, from, before);
    }
    void acknowledgeEvidenceDelivery(const EvidenceApplicationReceipt& receipt) override {
        store_->acknowledgeEvidenceDelivery(receipt);
    }

private:
    std::shared_ptr<ObservationMemoryStoring> store_;
};

struct ReasoningSchedulerDependencies {
    // The scheduler idles once the view model is gone.
    std::weak_ptr<ReasoningSchedulerViewModel> viewModel{};
    std::shared_ptr<ReasoningSchedulerStoring> store{};
    std::shared_ptr<BackgroundReasoningRunners> runners{};
    std::shared_ptr<RowReviewQueue> rowReviews{};
    std::shared_ptr<WallClock> clock{};
    // The executor the scheduler lives on, and must outlive it.
    MainExecutor* main = nullptr;
    // Where store calls run.
    BlockingWorkRunner runBlocking{};
    AccountCalendar calendar{};
    // When set, each scheduling decision and each catch-up run read the calendar's zone from
    // it; without it the calendar's zone stays.
    std::optional<calendar::TimeZoneSource> followedTimeZone{};
    // The catch-up writes through the memory store itself; without both no catch-up runs.
    std::shared_ptr<ObservationMemoryStoring> memory{};
    // Kept for the scheduler's life, so its attempt counts survive between runs.
    std::shared_ptr<AccountBackfill> accountBackfill{};
    // The length of a work-log window and how long after its end its account is due; tests that
    // walk the whole application shorten them.
    double windowDuration = 600;
    double writeGrace = 30;
};

struct DueAccountRollup {
    AccountTier tier = AccountTier::fourHour;
    ClosedDateRange span{};
    bool operator==(const DueAccountRollup&) const = default;
};

// The scheduler is the capture loop's background hand-over. It sweeps no other windows: the
// sweep members do nothing and report no watches.
class ReasoningScheduler final : public CaptureLoopBackgroundWork,
                                 public std::enable_shared_from_this<ReasoningScheduler> {
public:
    static constexpr double windowDuration = 600;
    static constexpr double writeGrace = 30;

    enum class Item { account, taskPass, rollup, trackReview, rowReview };

    static std::shared_ptr<ReasoningScheduler> make(ReasoningSchedulerDependencies dependencies);

    // Starts at most one due item, in the fixed order, unless the retry time has not come.
    // The caller makes sure no item runs.
    void startNextReasoningTask();
    // Counts a failed request of the item named `itemKey`; answers whether the item must now be
    // passed over.
    bool passesOver(const std::string& itemKey, const std::exception_ptr& error);
    // Whether the error says something about the item's own request (an unusable answer, a
    // request too large), and after how many such failures in a row the item is passed over.
    static bool failsForItsOwnRequest(const std::exception_ptr& error);
    static int ownRequestFailureLimit(const std::exception_ptr& error);
    // The keys the pass-over counter knows items by.
    static std::string windowItemKey(const ClosedDateRange& window);
    static std::string rollupItemKey(AccountTier tier, const ClosedDateRange& span);

    // The poll's due decisions.
    // Starts the work log's catch-up unless one runs or one has completed.
    void scheduleAccountBackfill(bool isCapturing);
    // Moves the cursors a completed catch-up leaves; `run` names the run that ended.
    void finishAccountBackfill(const AccountBackfill::Outcome& outcome, std::optional<uint64_t> run = std::nullopt);
    MainTask<void> scheduleAccountWriting(Date now, bool isCapturing);
    MainTask<void> scheduleAccountRollup(Date now);
    MainTask<void> recoverAppliedReceiptIfNeeded();
    MainTask<void> scheduleTaskPass(Date now);

    // CaptureLoopBackgroundWork.
    void startBackgroundSweep(const ObservationCapturePolicy&, Date, const std::optional<std::string>&) override {}
    void cancelBackgroundSweep() override {}
    std::vector<Observation> takePendingBackgroundObservations() override { return {}; }
    void suspendWatchChecks() override {}
    void forgetBackgroundWindows() override {}
    std::vector<BackgroundWatchRuntimeItem> activeWatches() const override { return {}; }
    // The poll's background steps: the due decisions, then the next item when none runs.
    MainTask<void> handOver(Date now, bool capturing) override;
    // Cancels the running item and forgets the due task pass.
    void stop() override;

    const AccountScheduler& accountScheduler() const { return accountScheduler_; }
    bool isBackfilling() const { return accountBackfillTask_.has_value(); }
    // The time of the latest poll, as the catch-up sees it; any thread.
    Date polledClock() const;
    bool isReasoning() const { return reasoningTask_.has_value(); }
    std::optional<Item> runningItem() const;
    bool isWritingAccount() const { return isWritingAccount_; }
    bool isRunningTaskPass() const { return isRunningTaskPass_; }
    bool rowReviewFailedSincePoll() const { return rowReviewFailedSincePoll_; }

    // The due markers; the runners and the schedulers set them.
    std::optional<ClosedDateRange> dueAccountWindow{};
    std::optional<DueAccountRollup> dueAccountRollup{};
    std::optional<Account> dueTaskPassAccount{};
    std::optional<Account> dueTrackReviewAccount{};
    // Set by the row-review runner when a batch failed; cleared at every poll.
    void noteRowReviewFailed() { rowReviewFailedSincePoll_ = true; }

private:
    explicit ReasoningScheduler(ReasoningSchedulerDependencies dependencies);

    struct RunningItem {
        uint64_t id = 0;
        Item item = Item::account;
        std::stop_source cancel{};
    };
    struct BackfillRun {
        uint64_t id = 0;
        std::stop_source cancel{};
    };
    struct OwnRequestFailures {
        std::string item;
        int count = 0;
    };
    using ItemBody = std::function<MainTask<void>(ReasoningScheduler&, std::stop_token)>;

    template <class F>
    auto blocking(F work) {
        return runBlocking(runBlocking_, *main_, std::move(work));
    }
    Date now() const { return clock_->now(); }
    void startItem(Item item, ItemBody body);
    static MainTask<void> runItem(std::weak_ptr<ReasoningScheduler> weak, uint64_t id, std::stop_token cancel,
                                  ItemBody body);
    void endItem(uint64_t id);
    void setPolledClock(Date now);
    static MainTask<void> runAccountBackfill(std::weak_ptr<ReasoningScheduler> weak, uint64_t id,
                                             BrainStateSnapshot state, std::shared_ptr<BrainServing> brain,
                                             std::shared_ptr<const CapturePolicySnapshot> policy,
                                             std::stop_token cancel);
    void startRowReview(ReasoningSchedulerViewModel& viewModel);
    // Moves the account calendar to the current time zone, when one is followed.
    void followTimeZone();

    std::weak_ptr<ReasoningSchedulerViewModel> viewModel_;
    std::shared_ptr<ReasoningSchedulerStoring> store_;
    std::shared_ptr<BackgroundReasoningRunners> runners_;
    std::shared_ptr<RowReviewQueue> rowReviews_;
    std::shared_ptr<WallClock> clock_;
    MainExecutor* main_;
    BlockingWorkRunner runBlocking_;
    AccountScheduler accountScheduler_;
    std::optional<calendar::TimeZoneSource> followedTimeZone_;
    std::shared_ptr<ObservationMemoryStoring> memory_;
    std::shared_ptr<AccountBackfill> accountBackfill_;

    std::optional<RunningItem> reasoningTask_{};
    // Set for good by stop(): nothing starts any more, so the quit's last save starts no model call.
    bool stopped_ = false;
    uint64_t lastItemID_ = 0;
    bool isWritingAccount_ = false;
    bool isRunningTaskPass_ = false;
    bool rowReviewFailedSincePoll_ = false;
    std::optional<OwnRequestFailures> ownRequestFailures_{};
    std::optional<Uuid> recoveredReceiptID_{};
    std::optional<BackfillRun> accountBackfillTask_{};
    uint64_t lastBackfillID_ = 0;
    mutable std::mutex polledClockLock_;
    Date polledClock_{};
};

}  // namespace tarvik
