// The task pass over one ten-minute account: its inputs and request, the prompt shrunk to its
// cap, the brain's answer held against the evidence boundary taken before the call, the
// durable application through the view model, then the watches, the digest, the evidence
// acknowledgement, the verdicts and the cursor. An answer is dropped whole when the state moved
// while the brain was answering; the account then comes due again.

#include "analytics/analytics_engine_outcome.hpp"
#include "background/background_engine_pass.hpp"
#include "background/background_pass_runners.hpp"
#include "foundation/log.hpp"
#include "taskpass/stale_row_cues.hpp"
#include "taskpass/task_pass_inputs.hpp"

namespace tarvik {

namespace {

constexpr std::string_view category = "ScreenObservation";

void logDiscardedTaskPass(std::string_view reason, const BrainResponse& response) {
    log(appSubsystem, category, LogLevel::notice, "Task pass discarded: {}; audits={} changes={}",
        {std::string(reason), static_cast<int64_t>(response.decisionAudits.size()),
         static_cast<int64_t>(response.threadChanges.size())});
}

}  // namespace

MainTask<void> BackgroundPassRunners::runTaskPass(ReasoningScheduler& scheduler, Account account, Date now,
                                                  std::stop_token cancel) {
    std::shared_ptr<BackgroundRunnerViewModel> viewModel = readyForModelPass(viewModel_);
    if (!viewModel) co_return;
    const std::optional<std::string> generation = viewModel->evidenceDeliveryGeneration();
    if (!generation) co_return;
    const std::shared_ptr<BrainServing> brain = viewModel->brain();
    const TarvikState gatherState = viewModel->state();
    viewModel.reset();

    ObservationMemoryStoring* store = store_.get();
    TaskPassInputs inputs;
    std::exception_ptr failure;
    try {
        const Account* given = &account;
        const TarvikState* state = &gatherState;
        inputs = co_await blocking([given, state, store, now] { return TaskPassInputs::gather(*given, *state, *store, now); });
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        co_await taskPassFailed(scheduler, account, failure);
        co_return;
    }

    viewModel = viewModel_.lock();
    if (!viewModel) co_return;
    const std::vector<BackgroundChangeDigestEntry> digest =
        backgroundWindows_ ? backgroundWindows_->backgroundChangeDigest() : std::vector<BackgroundChangeDigestEntry>{};
    const std::vector<WatchVerdictFact> verdicts = viewModel->state().watchVerdicts;
    std::vector<DestinationRevisionBaseline> baselines;
    for (const PendingThread& row : viewModel->state().pendingThreads) {
        baselines.push_back(DestinationRevisionBaseline::of(row));
    }
    BrainRequest request = inputs.request(digest, verdicts);
    const BrainStateSnapshot reasoningState =
        std::make_shared<const TarvikState>(viewModel->prepareStateForReasoning(request, now));
    // Read after the preparation, whose own save is not a change of the state.
    const std::optional<EvidenceRequestBoundary> boundary = viewModel->evidenceRequestBoundary();
    viewModel.reset();
    if (!boundary) co_return;

    BrainServing* brainService = brain.get();
    const BrainStateSnapshot* state = &reasoningState;
    const std::stop_token* stop = &cancel;
    const BrainRequest* asked = &request;
    const double startedAt = monotonic_->seconds();
    std::optional<AnalyticsPromptSize> promptSize;
    BrainResponse response;
    try {
        PreparedBrainRequest prepared =
            co_await blocking([=] { return brainService->prepare(*asked, *state, now, *stop); });
        // The first preparation's size, so reports show how often the full inputs overflow.
        if (const std::optional<size_t> bytes = prepared.promptByteCount()) {
            promptSize = AnalyticsPromptSize{static_cast<int64_t>(*bytes), static_cast<int64_t>(taskPassPromptCap)};
        }
        while (prepared.promptByteCount() && *prepared.promptByteCount() > taskPassPromptCap) {
            std::optional<TaskPassInputs> fewer = inputs.leavingOutOneMore(*reasoningState);
            // Nothing more can go: the oversized request is sent and the service judges it.
            if (!fewer) break;
            inputs = std::move(*fewer);
            request = inputs.request(digest, verdicts);
            prepared = co_await blocking([=] { return brainService->prepare(*asked, *state, now, *stop); });
        }
        if (inputs.leftOut) {
            log(appSubsystem, category, LogLevel::notice,
                "A task pass left out {} destination candidates and {} rows to fit its size cap",
                {inputs.leftOut->destinationCandidates, inputs.leftOut->rows});
        }
        const PreparedBrainRequest* sent = &prepared;
        response = co_await blocking([=] { return brainService->reason(*sent, *stop); });
    } catch (...) {
        failure = std::current_exception();
    }
    const int64_t rows = static_cast<int64_t>(inputs.openRowIDs.size());
    if (failure) {
        recordPass(AnalyticsEnginePass::taskPass, startedAt, rows, analyticsEngineOutcome(failure), promptSize);
        co_await taskPassFailed(scheduler, account, failure);
        co_return;
    }
    recordPass(AnalyticsEnginePass::taskPass, startedAt, rows, AnalyticsEngineOutcome::ok, promptSize);

    EvidenceDeliveryBatch batch;
    batch.accounts = StaleRowCues::evidenceAccounts(inputs.accounts, inputs.staleRowCues);
    auto boundaryHolds = [this, &boundary] {
        const std::shared_ptr<BackgroundRunnerViewModel> current = viewModel_.lock();
        const std::optional<EvidenceRequestBoundary> held = current ? current->evidenceRequestBoundary() : std::nullopt;
        return held && *held == *boundary;
    };
    if (cancel.stop_requested()) co_return;
    if (!boundaryHolds()) {
        logDiscardedTaskPass("state changed during the call (boundary moved)", response);
        co_return;
    }
    if (const auto current = viewModel_.lock()) current->noteBackgroundReasoningSucceeded();
    if (cancel.stop_requested()) co_return;
    if (!boundaryHolds()) {
        logDiscardedTaskPass("state changed while the recall outcome was recorded (boundary moved)", response);
        co_return;
    }
    bool deliverable = false;
    try {
        const EvidenceDeliveryBatch* offered = &batch;
        const std::string* token = &*generation;
        deliverable = co_await blocking([store, offered, token] { return store->validateEvidenceDelivery(*offered, *token); });
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        co_await taskPassFailed(scheduler, account, failure);
        co_return;
    }
    if (!deliverable) {
        logDiscardedTaskPass("evidence delivery no longer valid", response);
        co_return;
    }
    if (!boundaryHolds()) {
        logDiscardedTaskPass("state changed before the answer was applied (boundary moved)", response);
        co_return;
    }

    viewModel = viewModel_.lock();
    if (!viewModel) co_return;
    DurableBackgroundResponse answer{
        .response = response,
        .boundary = *boundary,
        .batch = batch,
        .source = std::string(taskPassSource),
        .now = now,
        .rowTimesFromCitedAccounts = true,
        .memoryEvidenceRecurrences = {},
        .destinationCandidates = inputs.destinationCandidates,
        .destinationRevisionBaselines = baselines,
        .modelVersion = brain->modelVersion(BrainPurpose::threadDiscovery),
        .reconciliationCandidateIDs = inputs.openRowIDs,
        .deferEvidenceAcknowledgement = false,
        .reconciliationPromptVersion = std::string(taskPassPromptVersion),
        .reconciliationSchemaVersion = std::string(taskPassSchemaVersion),
    };
    const std::optional<EvidenceApplicationReceipt> receipt = viewModel->applyDurableBackgroundResponse(answer);
    viewModel.reset();
    if (!receipt) co_return;
    if (backgroundWindows_) {
        backgroundWindows_->applyBackgroundActions(response, digest, now);
        std::set<std::string> shown;
        for (const BackgroundChangeDigestEntry& entry : digest) shown.insert(entry.id);
        backgroundWindows_->consumeBackgroundChanges(shown);
    }
    try {
        const EvidenceApplicationReceipt* applied = &*receipt;
        co_await blocking([store, applied] { store->acknowledgeEvidenceDelivery(*applied); });
    } catch (...) {
        failure = std::current_exception();
    }
    // The receipt stays in the state, so the next run's receipt recovery acknowledges it.
    if (failure) {
        co_await taskPassFailed(scheduler, account, failure);
        co_return;
    }
    viewModel = viewModel_.lock();
    if (!viewModel) co_return;
    std::set<Uuid> shownVerdicts;
    for (const WatchVerdictFact& verdict : verdicts) shownVerdicts.insert(verdict.id);
    viewModel->consumeWatchVerdicts(shownVerdicts);
    viewModel->markTaskPassed(account.windowEnd);
}

MainTask<void> BackgroundPassRunners::taskPassFailed(ReasoningScheduler& scheduler, const Account& account,
                                                     std::exception_ptr error) {
    if (!co_await recover(error)) {
        if (const auto viewModel = viewModel_.lock()) viewModel->reportBackgroundError(error);
    }
    if (!scheduler.passesOver(taskPassItemKey(account), error)) co_return;
    if (const auto viewModel = viewModel_.lock()) viewModel->markTaskPassed(account.windowEnd);
    log(appSubsystem, category, LogLevel::error, "Passed over a task pass that failed for its own request {} times",
        {ReasoningScheduler::ownRequestFailureLimit(error)});
}

}  // namespace tarvik
