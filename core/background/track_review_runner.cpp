// The track review after a four-hour account: the span's workstream account, the map revised
// with it (or first seeded from the work log and caught up over earlier spans), short names,
// rows filed onto workstreams (with the track changes that follow) and the rest onto areas.
// A failed step is logged and reported to the recovery hook, and the review goes on with the
// next; only a cancellation ends it early.

#include "background/background_engine_pass.hpp"
#include "background/background_pass_runners.hpp"
#include "foundation/log.hpp"
#include "taskpass/brain_response_applier.hpp"
#include "taskpass/reconciliation_candidate_selector.hpp"
#include "workstreams/area_filing.hpp"
#include "workstreams/track_map_filing.hpp"
#include "workstreams/track_short_names.hpp"
#include "workstreams/workstream_map_pipeline.hpp"

namespace tarvik {

namespace {

constexpr std::string_view category = "ScreenObservation";

}  // namespace

MainTask<void> BackgroundPassRunners::runTrackReview(ReasoningScheduler& scheduler, Account account,
                                                     std::stop_token cancel) {
    std::shared_ptr<BackgroundRunnerViewModel> viewModel = readyForModelPass(viewModel_);
    if (!viewModel) co_return;
    if (ReconciliationCandidateSelector::select(viewModel->state()).empty()) {
        log(appSubsystem, category, LogLevel::notice, "Track review skipped: no open row");
        co_return;
    }
    const std::shared_ptr<BrainServing> brain = viewModel->brain();
    viewModel.reset();
    BrainServing* brainService = brain.get();
    ObservationMemoryStoring* store = store_.get();
    const std::stop_token* stop = &cancel;

    const ClosedDateRange span{account.windowStart, account.windowEnd};
    const std::optional<WorkstreamAccount> current = co_await workstreamAccount(span, *brainService, cancel);
    if (cancel.stop_requested()) co_return;
    viewModel = viewModel_.lock();
    if (!viewModel) co_return;
    TarvikState state = viewModel->state();
    viewModel.reset();

    if (!state.workstreamMap.workstreams.empty()) {
        if (current) {
            WorkstreamMap revised = co_await revisedMap(state, *current, *brainService, cancel);
            if (cancel.stop_requested()) co_return;
            if (const auto hooks = viewModel_.lock()) hooks->replaceWorkstreamMap(std::move(revised));
        }
    } else {
        // Seeding: only the working state's map is carried over.
        TarvikState working = std::move(state);
        std::vector<Account> seedAccounts;
        std::exception_ptr failure;
        try {
            const Date end = span.upperBound;
            seedAccounts = co_await blocking([store, end] { return WorkstreamMapPipeline::seedAccounts(*store, end); });
        } catch (...) {
            failure = std::current_exception();
        }
        if (failure) {
            co_await trackReviewFailed("seeding the workstream map", failure, cancel);
            if (cancel.stop_requested()) co_return;
        } else if (!seedAccounts.empty()) {
            try {
                const BrainStateSnapshot seedState = std::make_shared<const TarvikState>(working);
                const BrainStateSnapshot* given = &seedState;
                const std::vector<Account>* accounts = &seedAccounts;
                const Date end = span.upperBound;
                WorkstreamMapPipeline::SeedResult seeded = co_await blocking(
                    [=] { return WorkstreamMapPipeline::seed(*given, *accounts, *brainService, end, *stop); });
                working.workstreamMap = std::move(seeded.map);
            } catch (...) {
                failure = std::current_exception();
            }
            if (failure) {
                co_await trackReviewFailed("seeding the workstream map", failure, cancel);
                if (cancel.stop_requested()) co_return;
            }
        }
        std::vector<ClosedDateRange> earlier;
        failure = nullptr;
        try {
            const Date start = span.lowerBound;
            // A copy: the scheduler follows the time zone between polls.
            const AccountScheduler held = scheduler.accountScheduler();
            const AccountScheduler* calendar = &held;
            earlier = co_await blocking([store, start, calendar] {
                return WorkstreamMapPipeline::spans(*store, start, *calendar, WorkstreamMapPipeline::backfillSpanLimit);
            });
        } catch (...) {
            failure = std::current_exception();
        }
        if (failure) co_await trackReviewFailed("listing the earlier spans", failure, cancel);
        for (const ClosedDateRange& earlierSpan : earlier) {
            if (cancel.stop_requested()) co_return;
            const std::optional<WorkstreamAccount> caughtUp = co_await workstreamAccount(earlierSpan, *brainService, cancel);
            if (caughtUp) working.workstreamMap = co_await revisedMap(working, *caughtUp, *brainService, cancel);
        }
        if (current) working.workstreamMap = co_await revisedMap(working, *current, *brainService, cancel);
        if (cancel.stop_requested()) co_return;
        if (const auto hooks = viewModel_.lock()) hooks->replaceWorkstreamMap(std::move(working.workstreamMap));
    }

    // Short names.
    {
        viewModel = viewModel_.lock();
        if (!viewModel) co_return;
        const BrainStateSnapshot named = std::make_shared<const TarvikState>(viewModel->state());
        viewModel.reset();
        const Date now = clock_->now();
        std::exception_ptr failure;
        std::optional<TrackShortNames::Naming> naming;
        try {
            const BrainStateSnapshot* given = &named;
            naming = co_await blocking([=] { return TrackShortNames::name(*given, *brainService, now, *stop); });
        } catch (...) {
            failure = std::current_exception();
        }
        if (failure) {
            co_await trackReviewFailed("naming the workstream map", failure, cancel);
        }
        if (cancel.stop_requested()) co_return;
        viewModel = viewModel_.lock();
        if (!viewModel) co_return;
        if (naming && naming->map != viewModel->state().workstreamMap) viewModel->replaceWorkstreamMap(std::move(naming->map));
        viewModel.reset();
    }

    // Rows onto workstreams, with the track changes that follow.
    std::set<Uuid> filed;
    {
        if (cancel.stop_requested()) co_return;
        viewModel = viewModel_.lock();
        if (!viewModel) co_return;
        const BrainStateSnapshot filingState = std::make_shared<const TarvikState>(viewModel->state());
        viewModel.reset();
        const Date now = clock_->now();
        std::exception_ptr failure;
        std::optional<TrackMapFiling::Result> result;
        try {
            const BrainStateSnapshot* given = &filingState;
            result = co_await blocking([=] {
                return TrackMapFiling::file(*given, *brainService, now, *stop, TrackMapFiling::defaultBatchSize);
            });
        } catch (...) {
            failure = std::current_exception();
        }
        if (failure) {
            co_await trackReviewFailed("filing rows into workstreams", failure, cancel);
            if (cancel.stop_requested()) co_return;
        } else {
            if (cancel.stop_requested()) co_return;
            viewModel = viewModel_.lock();
            if (!viewModel) co_return;
            if (!result->changes.empty()) {
                BrainResponse response;
                response.trackChanges = result->changes;
                BrainResponseApplier::Call call{.source = std::string(trackReviewSource),
                                                .now = now,
                                                .rowTimesFromCitedAccounts = false,
                                                .isBackgroundResponse = true,
                                                .allowsTrackChanges = true,
                                                .mismatchedReviewedIDs = {}};
                BrainResponseApplication application =
                    BrainResponseApplier{}.apply(response, viewModel->state(), call, MemoryEvidenceContext{});
                viewModel->logProvenanceDiagnostics(application.diagnostics);
                viewModel->setState(std::move(application.state));
                viewModel->invalidateUndoForAppliedChanges(application.appliedChanges);
                viewModel->persist();
            }
            viewModel->applyRowWorkstreams(result->workstreams);
            for (const auto& [row, workstream] : result->workstreams) filed.insert(row);
            viewModel.reset();
        }
    }

    // The rest onto areas.
    if (cancel.stop_requested()) co_return;
    viewModel = viewModel_.lock();
    if (!viewModel) co_return;
    const BrainStateSnapshot areaState = std::make_shared<const TarvikState>(viewModel->state());
    viewModel.reset();
    const Date now = clock_->now();
    std::exception_ptr failure;
    std::map<Uuid, std::optional<std::string>> areas;
    try {
        const BrainStateSnapshot* given = &areaState;
        const std::set<Uuid>* excluded = &filed;
        areas = co_await blocking([=] { return AreaFiling::file(*given, *excluded, *brainService, now, *stop); });
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        co_await trackReviewFailed("filing rows into areas", failure, cancel);
        co_return;
    }
    if (cancel.stop_requested()) co_return;
    if (const auto hooks = viewModel_.lock()) hooks->applyRowAreas(areas);
}

MainTask<std::optional<WorkstreamAccount>> BackgroundPassRunners::workstreamAccount(ClosedDateRange span,
                                                                                    BrainServing& brain,
                                                                                    std::stop_token cancel) {
    if (viewModel_.expired()) co_return std::nullopt;
    ObservationMemoryStoring* store = store_.get();
    std::exception_ptr failure;
    try {
        const std::vector<WorkstreamAccount> stored = co_await blocking(
            [store, span] { return store->workstreamAccounts(span.lowerBound, span.upperBound); });
        for (const WorkstreamAccount& account : stored) {
            if (account.spanStart == span.lowerBound && account.spanEnd == span.upperBound) co_return account;
        }
        std::vector<Observation> observations =
            co_await blocking([store, span] { return store->observations(span.lowerBound, span.upperBound); });
        if (cancel.stop_requested()) co_return std::nullopt;
        const std::shared_ptr<BackgroundRunnerViewModel> viewModel = viewModel_.lock();
        if (!viewModel) co_return std::nullopt;
        const BrainStateSnapshot state = std::make_shared<const TarvikState>(viewModel->state());
        const Date now = clock_->now();
        const std::vector<Observation>* captured = &observations;
        const BrainStateSnapshot* given = &state;
        BrainServing* brainService = &brain;
        const std::stop_token* stop = &cancel;
        const std::string zone = timeZone_.current();
        const std::string* timeZone = &zone;
        co_return co_await blocking([=] {
            return WorkstreamMapPipeline::writeWorkstreamAccount(span, *captured, *brainService, *store, *given, now,
                                                                 *stop, *timeZone);
        });
    } catch (...) {
        failure = std::current_exception();
    }
    co_await trackReviewFailed("writing a workstream account", failure, cancel);
    co_return std::nullopt;
}

MainTask<WorkstreamMap> BackgroundPassRunners::revisedMap(const TarvikState& state, const WorkstreamAccount& account,
                                                          BrainServing& brain, std::stop_token cancel) {
    const BrainStateSnapshot given = std::make_shared<const TarvikState>(state);
    const BrainStateSnapshot* revising = &given;
    const WorkstreamAccount* placed = &account;
    BrainServing* brainService = &brain;
    const std::stop_token* stop = &cancel;
    const Date now = clock_->now();
    std::exception_ptr failure;
    try {
        WorkstreamMapPipeline::RevisionResult revision = co_await blocking(
            [=] { return WorkstreamMapPipeline::revise(*revising, *placed, *brainService, now, *stop); });
        if (revision.outcome.rowsPlacedNothing >= 1) {
            log(appSubsystem, category, LogLevel::notice,
                "Workstream map placement left {} rows unplaced; {} named unknown ids",
                {revision.outcome.rowsPlacedNothing, revision.outcome.idsNotOnMap});
        }
        co_return std::move(revision.map);
    } catch (...) {
        failure = std::current_exception();
    }
    co_await trackReviewFailed("revising the workstream map", failure, cancel);
    co_return state.workstreamMap;
}

MainTask<void> BackgroundPassRunners::trackReviewFailed(std::string_view step, std::exception_ptr error,
                                                        const std::stop_token& cancel) {
    // The task's own cancellation is no failure of the step.
    if (cancel.stop_requested()) co_return;
    const std::string stepName(step);
    co_await recover(error);
    log(appSubsystem, category, LogLevel::error, "Track review failed {} for error type {}",
        {stepName, failureTypeName(error)});
}

}  // namespace tarvik
