// The monitor's side of the work log's catch-up: when a run starts, what it is given, how its
// progress reaches the view model and what a completed run moves in the state.

#include <algorithm>
#include <variant>

#include "background/reasoning_scheduler.hpp"
#include "foundation/log.hpp"

namespace tarvik {

namespace {

constexpr std::string_view category = "ScreenObservation";

}  // namespace

Date ReasoningScheduler::polledClock() const {
    std::lock_guard lock(polledClockLock_);
    return polledClock_;
}

void ReasoningScheduler::setPolledClock(Date now) {
    std::lock_guard lock(polledClockLock_);
    polledClock_ = now;
}

void ReasoningScheduler::scheduleAccountBackfill(bool isCapturing) {
    const std::shared_ptr<ReasoningSchedulerViewModel> viewModel = viewModel_.lock();
    if (stopped_ || !viewModel || !isCapturing || accountBackfillTask_ || viewModel->state().accountBackfillCompletedAt ||
        !viewModel->brain() || viewModel->isThinking() || !memory_ || !accountBackfill_)
        return;
    // The run works on the state as it is now; later changes do not reach it.
    auto state = std::make_shared<const TarvikState>(viewModel->state());
    std::shared_ptr<BrainServing> brain = viewModel->brain();
    std::shared_ptr<const CapturePolicySnapshot> policy = viewModel->capturePolicySnapshot();
    const uint64_t id = ++lastBackfillID_;
    std::stop_source cancel;
    accountBackfillTask_ = BackfillRun{id, cancel};
    main_->post([weak = weak_from_this(), id, state = std::move(state), brain = std::move(brain),
                 policy = std::move(policy), cancel = cancel.get_token()]() mutable {
        runAccountBackfill(std::move(weak), id, std::move(state), std::move(brain), std::move(policy),
                           std::move(cancel))
            .detach();
    });
}

MainTask<void> ReasoningScheduler::runAccountBackfill(std::weak_ptr<ReasoningScheduler> weak, uint64_t id,
                                                     BrainStateSnapshot state, std::shared_ptr<BrainServing> brain,
                                                     std::shared_ptr<const CapturePolicySnapshot> policy,
                                                     std::stop_token cancel) {
    const std::shared_ptr<ReasoningScheduler> self = weak.lock();
    if (!self) co_return;
    ReasoningScheduler* scheduler = self.get();
    MainExecutor* main = self->main_;
    AccountBackfill* backfill = self->accountBackfill_.get();
    // The run keeps the calendar of its start; the scheduler may follow the zone meanwhile.
    self->followTimeZone();
    const AccountScheduler calendar = self->accountScheduler_;
    const AccountBackfill::Run run{
        .store = *self->memory_,
        .brain = *brain,
        .state = state,
        // The catch-up sees time advance poll by poll.
        .now = [scheduler] { return scheduler->polledClock(); },
        .scheduler = calendar,
        .concurrency = AccountBackfill::concurrentWrites,
        .timeZone = calendar.calendar().timeZone,
        .progress =
            [main, weak](const AccountBackfill::Progress& progress) {
                main->post([weak, progress] {
                    const auto current = weak.lock();
                    if (!current) return;
                    if (const auto viewModel = current->viewModel_.lock()) viewModel->setAccountBackfillProgress(progress);
                });
            },
        .currentBlockedApplications = policy ? std::function<std::vector<BlockedApplication>()>(
                                                   [policy, scheduler] {
                                                       return policy->policy(scheduler->polledClock())
                                                           .blockedApplications;
                                                   })
                                             : nullptr,
    };
    const AccountBackfill::Run* given = &run;
    const std::stop_token* stop = &cancel;
    const AccountBackfill::Outcome outcome = co_await self->blocking([backfill, given, stop] {
        return backfill->run(*given, *stop);
    });
    self->finishAccountBackfill(outcome, id);
}

void ReasoningScheduler::finishAccountBackfill(const AccountBackfill::Outcome& outcome, std::optional<uint64_t> run) {
    // A run that stop() forgot leaves a newer run's handle alone.
    if (!run || (accountBackfillTask_ && accountBackfillTask_->id == *run)) accountBackfillTask_.reset();
    const std::shared_ptr<ReasoningSchedulerViewModel> viewModel = viewModel_.lock();
    if (!viewModel) return;
    // A paused run leaves the completion time unset: the next eligible poll starts a new run.
    const auto* completion = std::get_if<AccountBackfill::Completion>(&outcome);
    if (!completion) return;
    if (completion->windowCursor) viewModel->markAccounted(AccountTier::window, *completion->windowCursor);
    std::vector<std::pair<AccountTier, Date>> rollups(completion->rollupCursors.begin(),
                                                      completion->rollupCursors.end());
    std::sort(rollups.begin(), rollups.end(),
              [](const auto& a, const auto& b) { return rawValue(a.first) < rawValue(b.first); });
    for (const auto& [tier, through] : rollups) viewModel->markAccounted(tier, through);
    if (completion->taskPassCursor) viewModel->markTaskPassed(*completion->taskPassCursor);
    viewModel->markAccountBackfillComplete(now());
    viewModel->setAccountBackfillProgress(std::nullopt);
    log(appSubsystem, category, LogLevel::notice,
        "The account backfill finished: {} windows written, {} skipped, {} summaries",
        {completion->windowsWritten, completion->windowsSkipped, completion->rollupsWritten});
}

}  // namespace tarvik
