#pragma once

// The runners of the task pass, the track review and the row review. Each checks its own
// guards (a view model with a brain, no chat being answered), asks the brain, holds the answer
// against the state where it must, and lands what it may through the view model's hooks.
// Failures go to the view model's recovery hook and, for the task pass and the row review, to
// the scheduler's pass-over rule; none escapes. The work-log items belong to the account
// runners: the members for them do nothing here.

#include <memory>
#include <optional>
#include <stop_token>
#include <string>

#include "background/background_runner_hooks.hpp"
#include "background/reasoning_scheduler.hpp"
#include "foundation/calendar.hpp"
#include "memory/memory_storing.hpp"
#include "workstreams/workstream_account.hpp"

namespace tarvik {

struct BackgroundPassRunnerDependencies {
    std::weak_ptr<BackgroundRunnerViewModel> viewModel{};
    std::shared_ptr<ObservationMemoryStoring> store{};
    std::shared_ptr<WallClock> clock{};
    // Times the model calls for analytics.
    std::shared_ptr<MonotonicClock> monotonic{};
    // The executor the runners live on, and must outlive them.
    MainExecutor* main = nullptr;
    // Where store and brain calls run.
    BlockingWorkRunner runBlocking{};
    // None shows a task pass no window changes and starts no watches.
    std::shared_ptr<TaskPassBackgroundWindows> backgroundWindows{};
    // Where workstream accounts read the zone they show times in, at each account.
    calendar::TimeZoneSource timeZone{};
};

class BackgroundPassRunners final : public BackgroundReasoningRunners {
public:
    // The task pass's prompt cap in UTF-8 bytes, also reported to analytics.
    static constexpr size_t taskPassPromptCap = 131072;
    static constexpr std::string_view taskPassSource = "screen-observation";
    static constexpr std::string_view taskPassPromptVersion = "reconcile-first-v13";
    static constexpr std::string_view taskPassSchemaVersion = "brain-response-v7";
    static constexpr std::string_view trackReviewSource = "track-review";
    static constexpr int64_t rowReviewAttemptsRead = 1000;

    explicit BackgroundPassRunners(BackgroundPassRunnerDependencies dependencies);

    MainTask<void> writeAccount(ReasoningScheduler&, ClosedDateRange, std::stop_token) override { co_return; }
    MainTask<void> writeAccountRollup(ReasoningScheduler&, AccountTier, ClosedDateRange, std::stop_token) override {
        co_return;
    }
    MainTask<void> runTaskPass(ReasoningScheduler& scheduler, Account account, Date now,
                               std::stop_token cancel) override;
    MainTask<void> runTrackReview(ReasoningScheduler& scheduler, Account account, std::stop_token cancel) override;
    MainTask<void> runRowReview(ReasoningScheduler& scheduler, RowReviewBatch batch, Date now,
                                std::stop_token cancel) override;

    static std::string taskPassItemKey(const Account& account) { return "task pass " + account.id; }
    // Keyed by the batch's first row, so a batch that keeps failing is recognised again.
    static std::string rowReviewItemKey(const PendingThread& firstRow) { return "row review " + firstRow.id.text(); }

private:
    struct TaskPassRun;
    struct TrackReviewRun;

    template <class F>
    auto blocking(F work) {
        return runBlocking(runBlocking_, *main_, std::move(work));
    }
    // The recovery hook's answer; false without a view model.
    MainTask<bool> recover(std::exception_ptr error);
    void recordPass(AnalyticsEnginePass pass, double startedAt, int64_t rows, AnalyticsEngineOutcome outcome,
                    std::optional<AnalyticsPromptSize> prompt = std::nullopt);

    MainTask<void> taskPassFailed(ReasoningScheduler& scheduler, const Account& account, std::exception_ptr error);
    MainTask<void> rowReviewFailed(ReasoningScheduler& scheduler, const RowReviewBatch& batch,
                                   std::exception_ptr error, const std::stop_token& cancel);

    MainTask<std::optional<WorkstreamAccount>> workstreamAccount(ClosedDateRange span, BrainServing& brain,
                                                                 std::stop_token cancel);
    MainTask<WorkstreamMap> revisedMap(const TarvikState& state, const WorkstreamAccount& account,
                                       BrainServing& brain, std::stop_token cancel);
    MainTask<void> trackReviewFailed(std::string_view step, std::exception_ptr error, const std::stop_token& cancel);

    std::weak_ptr<BackgroundRunnerViewModel> viewModel_;
    std::shared_ptr<ObservationMemoryStoring> store_;
    std::shared_ptr<WallClock> clock_;
    std::shared_ptr<MonotonicClock> monotonic_;
    MainExecutor* main_;
    BlockingWorkRunner runBlocking_;
    std::shared_ptr<TaskPassBackgroundWindows> backgroundWindows_;
    calendar::TimeZoneSource timeZone_;
};

}  // namespace tarvik
