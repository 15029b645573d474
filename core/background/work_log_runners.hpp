#pragma once

// The runners that write the work log: a due ten-minute account and a due roll-up. Each has
// the account writer write its span through the brain, then moves the span's cursor,
// acknowledges a window's evidence and hands the fresh window to the task pass; a roll-up of
// four hours queues a track review. A failure leaves the cursor, so the next poll marks the
// span due again, unless the span's own request failed often enough to pass it over. The
// other items (task pass, track and row review) go to the runners given for them.

#include <memory>
#include <stop_token>
#include <string>
#include <vector>

#include "background/reasoning_scheduler.hpp"
#include "foundation/calendar.hpp"
#include "memory/memory_storing.hpp"

namespace tarvik {

struct WorkLogRunnerDependencies {
    std::weak_ptr<ReasoningSchedulerViewModel> viewModel{};
    std::shared_ptr<ObservationMemoryStoring> store{};
    std::shared_ptr<WallClock> clock{};
    // The executor the runners live on, and must outlive them.
    MainExecutor* main = nullptr;
    // Where store and brain calls run.
    BlockingWorkRunner runBlocking{};
    // Where the accounts read the zone they show times in, at each account.
    calendar::TimeZoneSource timeZone{};
    // Times the model calls for analytics.
    std::shared_ptr<MonotonicClock> monotonic = std::make_shared<SystemMonotonicClock>();
    // The task pass and the reviews; none leaves those items without work.
    std::shared_ptr<BackgroundReasoningRunners> others{};
};

class WorkLogRunners final : public BackgroundReasoningRunners {
public:
    explicit WorkLogRunners(WorkLogRunnerDependencies dependencies);

    MainTask<void> writeAccount(ReasoningScheduler& scheduler, ClosedDateRange window, std::stop_token cancel) override;
    MainTask<void> writeAccountRollup(ReasoningScheduler& scheduler, AccountTier tier, ClosedDateRange span,
                                      std::stop_token cancel) override;
    MainTask<void> runTaskPass(ReasoningScheduler& scheduler, Account account, Date now,
                               std::stop_token cancel) override;
    MainTask<void> runTrackReview(ReasoningScheduler& scheduler, Account account, std::stop_token cancel) override;
    MainTask<void> runRowReview(ReasoningScheduler& scheduler, RowReviewBatch batch, Date now,
                                std::stop_token cancel) override;

    // Records that the window's captures and activity events reached the work log, tied to the
    // current evidence boundary; nothing while the evidence store is not ready.
    MainTask<void> acknowledgeAccountedEvidence(ClosedDateRange window, const std::vector<Observation>& observations);

private:
    template <class F>
    auto blocking(F work) {
        return runBlocking(runBlocking_, *main_, std::move(work));
    }
    void recordWindowPass(double startedAt, AnalyticsEngineOutcome outcome);

    std::weak_ptr<ReasoningSchedulerViewModel> viewModel_;
    std::shared_ptr<ObservationMemoryStoring> store_;
    std::shared_ptr<WallClock> clock_;
    std::shared_ptr<MonotonicClock> monotonic_;
    MainExecutor* main_;
    BlockingWorkRunner runBlocking_;
    calendar::TimeZoneSource timeZone_;
    std::shared_ptr<BackgroundReasoningRunners> others_;
};

}  // namespace tarvik
