// The row review's batch: evidence from every stored account and the recent task-pass attempts,
// a proposing call and a confirming call, then the upheld closes and the batch's removal from
// the queue. A failed batch stays queued and holds further batches back until the next poll.

#include "analytics/analytics_engine_outcome.hpp"
#include "background/background_engine_pass.hpp"
#include "background/background_pass_runners.hpp"
#include "foundation/log.hpp"
#include "review/row_review.hpp"
#include "review/row_review_evidence.hpp"

namespace tarvik {

namespace {

constexpr std::string_view category = "ScreenObservation";

std::vector<Uuid> rowIDs(const std::vector<std::string>& ids) {
    std::vector<Uuid> parsed;
    for (const std::string& id : ids) {
        if (const std::optional<Uuid> uuid = Uuid::parse(id)) parsed.push_back(*uuid);
    }
    return parsed;
}

}  // namespace

MainTask<void> BackgroundPassRunners::runRowReview(ReasoningScheduler& scheduler, RowReviewBatch batch, Date now,
                                                   std::stop_token cancel) {
    std::shared_ptr<BackgroundRunnerViewModel> viewModel = readyForModelPass(viewModel_);
    if (!viewModel) co_return;
    if (batch.rows.empty()) {
        viewModel->consumeRowReviewBatch(rowIDs(batch.consumedIDs), now);
        co_return;
    }
    const std::shared_ptr<BrainServing> brain = viewModel->brain();
    viewModel.reset();

    ObservationMemoryStoring* store = store_.get();
    std::exception_ptr failure;
    std::vector<Account> accounts;
    std::vector<ReconciliationAttemptAudit> attempts;
    BrainStateSnapshot evidenceState;
    try {
        // Every account of every tier, whatever its age.
        const Date distantPast{-62135596800.0};
        const Date distantFuture{64092211200.0};
        for (const AccountTier tier : {AccountTier::window, AccountTier::fourHour, AccountTier::day, AccountTier::week}) {
            std::vector<Account> ofTier = co_await blocking(
                [store, tier, distantPast, distantFuture] { return store->accounts(tier, distantPast, distantFuture); });
            accounts.insert(accounts.end(), ofTier.begin(), ofTier.end());
        }
        viewModel = viewModel_.lock();
        if (!viewModel) co_return;
        evidenceState = std::make_shared<const TarvikState>(viewModel->state());
        viewModel.reset();
        attempts = co_await blocking([store] { return store->reconciliationAttempts(rowReviewAttemptsRead); });
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        co_await rowReviewFailed(scheduler, batch, failure, cancel);
        co_return;
    }

    const RowReviewEvidence evidence(*evidenceState, accounts, attempts);
    viewModel = viewModel_.lock();
    if (!viewModel) co_return;
    const BrainStateSnapshot reviewState = std::make_shared<const TarvikState>(viewModel->state());
    viewModel.reset();

    const RowReviewEvidence* given = &evidence;
    BrainServing* brainService = brain.get();
    const BrainStateSnapshot* state = &reviewState;
    const std::stop_token* stop = &cancel;
    const std::vector<PendingThread>* rows = &batch.rows;
    const int64_t rowCount = static_cast<int64_t>(batch.rows.size());

    std::vector<RowReview::Close> proposals;
    double startedAt = monotonic_->seconds();
    try {
        proposals = co_await blocking(
            [=] { return RowReview::propose(*rows, *given, *brainService, *state, now, *stop); });
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        recordPass(AnalyticsEnginePass::rowReview, startedAt, rowCount, analyticsEngineOutcome(failure));
        co_await rowReviewFailed(scheduler, batch, failure, cancel);
        co_return;
    }
    recordPass(AnalyticsEnginePass::rowReview, startedAt, rowCount, AnalyticsEngineOutcome::ok);
    if (cancel.stop_requested()) co_return;

    std::vector<RowReview::Close> upheld;
    const std::vector<RowReview::Close>* proposed = &proposals;
    const int64_t proposalCount = static_cast<int64_t>(proposals.size());
    startedAt = monotonic_->seconds();
    try {
        upheld = co_await blocking(
            [=] { return RowReview::confirm(*proposed, *given, *brainService, *state, now, *stop); });
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        recordPass(AnalyticsEnginePass::rowReviewConfirm, startedAt, proposalCount, analyticsEngineOutcome(failure));
        co_await rowReviewFailed(scheduler, batch, failure, cancel);
        co_return;
    }
    // With nothing proposed no confirming call was made.
    if (!proposals.empty()) {
        recordPass(AnalyticsEnginePass::rowReviewConfirm, startedAt, proposalCount, AnalyticsEngineOutcome::ok);
    }
    if (cancel.stop_requested()) co_return;

    viewModel = viewModel_.lock();
    if (!viewModel) co_return;
    viewModel->applyRowReviewCloses(upheld, clock_->now());
    viewModel->consumeRowReviewBatch(rowIDs(batch.consumedIDs), clock_->now());
}

MainTask<void> BackgroundPassRunners::rowReviewFailed(ReasoningScheduler& scheduler, const RowReviewBatch& batch,
                                                      std::exception_ptr error, const std::stop_token& cancel) {
    // The task's own cancellation keeps the batch queued and says nothing.
    if (cancel.stop_requested()) co_return;
    scheduler.noteRowReviewFailed();
    if (!co_await recover(error)) {
        if (const auto viewModel = viewModel_.lock()) viewModel->reportBackgroundError(error);
    }
    log(appSubsystem, category, LogLevel::error, "Row review call failed for error type {}", {failureTypeName(error)});
    if (!scheduler.passesOver(rowReviewItemKey(batch.rows.front()), error)) co_return;
    if (const auto viewModel = viewModel_.lock()) viewModel->consumeRowReviewBatch(rowIDs(batch.consumedIDs), clock_->now());
}

}  // namespace tarvik
