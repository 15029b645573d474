#include "background/work_log_runners.hpp"

#include "analytics/analytics_engine_outcome.hpp"
#include "background/background_engine_pass.hpp"
#include "foundation/log.hpp"
#include "worklog/account_rollup.hpp"
#include "worklog/account_writer.hpp"

namespace tarvik {

namespace {

constexpr std::string_view category = "ScreenObservation";

}  // namespace

WorkLogRunners::WorkLogRunners(WorkLogRunnerDependencies dependencies)
    : viewModel_(std::move(dependencies.viewModel)),
      store_(std::move(dependencies.store)),
      clock_(std::move(dependencies.clock)),
      monotonic_(std::move(dependencies.monotonic)),
      main_(dependencies.main),
      runBlocking_(std::move(dependencies.runBlocking)),
      timeZone_(std::move(dependencies.timeZone)),
      others_(std::move(dependencies.others)) {}

void WorkLogRunners::recordWindowPass(double startedAt, AnalyticsEngineOutcome outcome) {
    const std::shared_ptr<ReasoningSchedulerViewModel> viewModel = viewModel_.lock();
    if (!viewModel) return;
    const std::shared_ptr<AnalyticsSink> sink = viewModel->analytics();
    recordEnginePass(sink.get(), viewModel->state().preferences, AnalyticsEnginePass::thinkingRound,
                     monotonic_->seconds() - startedAt, 0, outcome);
}

MainTask<void> WorkLogRunners::writeAccount(ReasoningScheduler& scheduler, ClosedDateRange window,
                                            std::stop_token cancel) {
    std::shared_ptr<ReasoningSchedulerViewModel> viewModel = readyForModelPass(viewModel_);
    if (!viewModel) co_return;
    const std::shared_ptr<BrainServing> brain = viewModel->brain();
    viewModel.reset();

    std::vector<Observation> observations;
    std::vector<Observation> earlier;
    std::optional<Account> written;
    std::exception_ptr failure;
    ObservationMemoryStoring* store = store_.get();
    try {
        observations = co_await blocking(
            [store, window] { return store->observations(window.lowerBound, window.upperBound); });
        const std::vector<Observation>* loaded = &observations;
        earlier = co_await blocking(
            [store, loaded, window] { return AccountWriter::earlierObservations(*loaded, window.lowerBound, *store); });
    } catch (...) {
        failure = std::current_exception();
    }
    if (!failure) {
        if (cancel.stop_requested()) co_return;
        viewModel = viewModel_.lock();
        if (!viewModel) co_return;
        const BrainStateSnapshot state = std::make_shared<const TarvikState>(viewModel->state());
        viewModel.reset();
        const Date now = clock_->now();
        const std::vector<Observation>* loaded = &observations;
        const std::vector<Observation>* before = &earlier;
        BrainServing* brainService = brain.get();
        const BrainStateSnapshot* snapshot = &state;
        const std::string zone = timeZone_.current();
        const std::string* timeZone = &zone;
        const std::stop_token* stop = &cancel;
        const double startedAt = monotonic_->seconds();
        try {
            written = co_await blocking([=] {
                return AccountWriter::write(window, *loaded, *before, *brainService, *store, *snapshot, now, *timeZone,
                                            *stop);
            });
        } catch (...) {
            failure = std::current_exception();
        }
        if (failure) recordWindowPass(startedAt, analyticsEngineOutcome(failure));
        // A window that held nothing to write made no model call.
        else if (written) recordWindowPass(startedAt, AnalyticsEngineOutcome::ok);
    }
    if (failure) {
        MainTask<bool> recovery = recoverAfterBackgroundFailure(viewModel_, failure, clock_->now());
        co_await recovery;
        log(appSubsystem, category, LogLevel::error, "Writing a ten-minute account failed for error type {}",
            {failureTypeName(failure)});
        if (!scheduler.passesOver(ReasoningScheduler::windowItemKey(window), failure)) co_return;
        viewModel = viewModel_.lock();
        if (!viewModel) co_return;
        viewModel->markAccounted(AccountTier::window, window.upperBound);
        viewModel.reset();
        co_await acknowledgeAccountedEvidence(window, observations);
        log(appSubsystem, category, LogLevel::error,
            "Passed over a ten-minute window that failed for its own request {} times",
            {ReasoningScheduler::ownRequestFailureLimit(failure)});
        co_return;
    }
    viewModel = viewModel_.lock();
    if (!viewModel) co_return;
    if (written) viewModel->noteBackgroundReasoningSucceeded();
    // A cancelled write keeps the cursor: the window comes due again.
    if (cancel.stop_requested()) co_return;
    viewModel->markAccounted(AccountTier::window, window.upperBound);
    viewModel.reset();
    co_await acknowledgeAccountedEvidence(window, observations);
    co_await scheduler.scheduleTaskPass(clock_->now());
}

MainTask<void> WorkLogRunners::acknowledgeAccountedEvidence(ClosedDateRange window,
                                                            const std::vector<Observation>& observations) {
    std::optional<EvidenceRequestBoundary> boundary;
    if (const auto viewModel = viewModel_.lock()) boundary = viewModel->evidenceRequestBoundary();
    if (!boundary) co_return;
    ObservationMemoryStoring* store = store_.get();
    std::vector<ActivityEvent> events;
    try {
        events = co_await blocking([store, window] {
            return store->activityEvents(window.lowerBound, window.upperBound.addingSeconds(-0.001), 1000);
        });
    } catch (...) {
        events.clear();
    }
    EvidenceApplicationReceipt receipt;
    receipt.id = Uuid::random();
    receipt.boundary = *boundary;
    for (const Observation& observation : observations) receipt.observationIDs.push_back(observation.id);
    for (const ActivityEvent& event : events) receipt.actionEventIDs.push_back(event.id);
    receipt.appliedAt = clock_->now();
    const EvidenceApplicationReceipt* sent = &receipt;
    try {
        co_await blocking([store, sent] { store->acknowledgeEvidenceDelivery(*sent); });
    } catch (...) {
        // The cursor has already moved; nothing is retried.
        log(appSubsystem, category, LogLevel::notice, "Acknowledging an accounted window's evidence failed");
    }
}

MainTask<void> WorkLogRunners::writeAccountRollup(ReasoningScheduler& scheduler, AccountTier tier,
                                                  ClosedDateRange span, std::stop_token cancel) {
    std::shared_ptr<ReasoningSchedulerViewModel> viewModel = readyForModelPass(viewModel_);
    const std::optional<AccountTier> child = AccountRollup::childTier(tier);
    if (!viewModel || !child) co_return;
    const std::shared_ptr<BrainServing> brain = viewModel->brain();
    viewModel.reset();

    ObservationMemoryStoring* store = store_.get();
    std::optional<Account> written;
    std::exception_ptr failure;
    try {
        const AccountTier childTier = *child;
        std::vector<Account> children =
            co_await blocking([store, childTier, span] { return store->accounts(childTier, span.lowerBound, span.upperBound); });
        if (cancel.stop_requested()) co_return;
        viewModel = viewModel_.lock();
        if (!viewModel) co_return;
        const BrainStateSnapshot state = std::make_shared<const TarvikState>(viewModel->state());
        viewModel.reset();
        const Date now = clock_->now();
        const std::vector<Account>* given = &children;
        BrainServing* brainService = brain.get();
        const BrainStateSnapshot* snapshot = &state;
        const std::string zone = timeZone_.current();
        const std::string* timeZone = &zone;
        const std::stop_token* stop = &cancel;
        written = co_await blocking([=] {
            return AccountWriter::write(tier, span, *given, *brainService, *store, *snapshot, now, *timeZone, *stop);
        });
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        MainTask<bool> recovery = recoverAfterBackgroundFailure(viewModel_, failure, clock_->now());
        co_await recovery;
        log(appSubsystem, category, LogLevel::error, "Writing a rolling account failed for error type {}",
            {failureTypeName(failure)});
        if (!scheduler.passesOver(ReasoningScheduler::rollupItemKey(tier, span), failure)) co_return;
        if (const auto current = viewModel_.lock()) current->markAccounted(tier, span.upperBound);
        log(appSubsystem, category, LogLevel::error,
            "Passed over a rolling account that failed for its own request {} times",
            {ReasoningScheduler::ownRequestFailureLimit(failure)});
        co_return;
    }
    if (cancel.stop_requested()) co_return;
    viewModel = viewModel_.lock();
    if (!viewModel) co_return;
    viewModel->markAccounted(tier, span.upperBound);
    if (!written) co_return;
    viewModel->noteBackgroundReasoningSucceeded();
    if (tier == AccountTier::fourHour) scheduler.dueTrackReviewAccount = std::move(*written);
}

MainTask<void> WorkLogRunners::runTaskPass(ReasoningScheduler& scheduler, Account account, Date now,
                                           std::stop_token cancel) {
    if (others_) co_await others_->runTaskPass(scheduler, std::move(account), now, std::move(cancel));
}

MainTask<void> WorkLogRunners::runTrackReview(ReasoningScheduler& scheduler, Account account, std::stop_token cancel) {
    if (others_) co_await others_->runTrackReview(scheduler, std::move(account), std::move(cancel));
}

MainTask<void> WorkLogRunners::runRowReview(ReasoningScheduler& scheduler, RowReviewBatch batch, Date now,
                                            std::stop_token cancel) {
    if (others_) co_await others_->runRowReview(scheduler, std::move(batch), now, std::move(cancel));
}

}  // namespace tarvik
