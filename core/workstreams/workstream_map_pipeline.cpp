#include "workstreams/workstream_map_pipeline.hpp"

#include <algorithm>

#include "backends/codex_brain_error.hpp"
#include "capture/capture_privacy.hpp"
#include "foundation/list_limits.hpp"
#include "foundation/log.hpp"
#include "foundation/text.hpp"
#include "model/tarvik_state.hpp"
#include "prompts/brain_prompt_builder.hpp"
#include "workstreams/workstream_span.hpp"

namespace tarvik::WorkstreamMapPipeline {
namespace {

constexpr Date distantPast{-62135596800};
constexpr Date distantFuture{64092211200};

size_t seedTextSize(const std::vector<Account>& accounts, const PromptDates& dates) {
    return text::scalarCount(BrainPromptBuilder::workstreamMapSeedBlock(accounts, dates));
}

}  // namespace

std::vector<ClosedDateRange> spans(ObservationMemoryStoring& store, Date end, const AccountScheduler& scheduler,
                                   int limit) {
    if (limit <= 0) return {};
    std::vector<Date> starts;
    for (Date captured : store.observationCaptureTimes(distantPast, end)) {
        const Date start = scheduler.spanStart(AccountTier::fourHour, captured);
        if (starts.empty() || starts.back() != start) starts.push_back(start);
    }
    std::vector<ClosedDateRange> ended;
    for (Date start : starts) {
        const Date spanEnd = scheduler.spanEnd(AccountTier::fourHour, start);
        if (spanEnd <= end) ended.push_back({start, spanEnd});
    }
    keepLast(ended, static_cast<size_t>(limit));
    return ended;
}

std::optional<WorkstreamAccount> writeWorkstreamAccount(const ClosedDateRange& range,
                                                        const std::vector<Observation>& observations,
                                                        BrainServing& brain, WorkstreamAccountStoring& store,
                                                        const BrainStateSnapshot& state, Date now,
                                                        std::stop_token stop, const std::string& timeZone) {
    std::vector<BlockedApplication> excluded = CapturePrivacy::alwaysBlockedApplications();
    const auto& blocked = state->preferences.blockedApplications;
    excluded.insert(excluded.end(), blocked.begin(), blocked.end());
    std::optional<WorkstreamSpanInput> span =
        WorkstreamSpan::assemble(observations, range.lowerBound, range.upperBound, excluded, PromptDates(timeZone));
    if (!span) return std::nullopt;

    BrainRequest request;
    request.purpose = BrainPurpose::workstreamAccount;
    request.workstreamSpan = *span;
    const BrainResponse response = brain.reason(request, state, now, std::move(stop));
    if (!response.workstreamAccountAnswer) {
        throw CodexBrainError::invalidResponse("the workstream account writer returned no workstreams");
    }
    WorkstreamAccount account = WorkstreamAccount::make(*span, *response.workstreamAccountAnswer, now, timeZone);
    store.recordWorkstreamAccount(account);
    return account;
}

std::vector<Account> seedAccounts(AccountStoring& store, Date end) {
    std::vector<Account> accounts = store.accounts(AccountTier::week, distantPast, distantFuture);
    const Date fortnightStart = end.addingSeconds(-seedFortnight);
    for (Account& day : store.accounts(AccountTier::day, fortnightStart.addingSeconds(-seedDayQueryMargin), end)) {
        if (fortnightStart < day.windowEnd && day.windowEnd <= end) accounts.push_back(std::move(day));
    }
    std::stable_sort(accounts.begin(), accounts.end(), [](const Account& left, const Account& right) {
        if (left.windowStart != right.windowStart) return left.windowStart < right.windowStart;
        return rawValue(left.tier) < rawValue(right.tier);
    });

    // The prompt builder writes every date at the same length in any zone, so the size measured
    // here is the size sent.
    const PromptDates dates(calendar::currentTimeZone());
    while (seedTextSize(accounts, dates) > seedTextLimit) {
        auto oldestDay = std::find_if(accounts.begin(), accounts.end(),
                                      [](const Account& account) { return account.tier == AccountTier::day; });
        if (oldestDay == accounts.end()) break;
        accounts.erase(oldestDay);
    }
    return accounts;
}

SeedResult seed(const BrainStateSnapshot& state, const std::vector<Account>& accounts, BrainServing& brain, Date now,
                std::stop_token stop) {
    BrainRequest request;
    request.purpose = BrainPurpose::workstreamMapSeed;
    request.workstreamMapSeedAccounts = accounts;
    BrainResponse response = brain.reason(request, state, now, std::move(stop));
    if (!response.workstreamMapAnswer) throw CodexBrainError::invalidResponse("the map seed returned no map");
    WorkstreamMapRevision seeded = state->workstreamMap.seeded(*response.workstreamMapAnswer, now);
    if (seeded.outcome.refusal) {
        log(storageSubsystem, logCategory, LogLevel::notice, "Kept the workstream map unchanged: {}",
            {*seeded.outcome.refusal});
    }
    return {std::move(seeded.map), std::move(seeded.outcome), std::move(*response.workstreamMapAnswer)};
}

RevisionResult revise(const BrainStateSnapshot& state, const WorkstreamAccount& account, BrainServing& brain,
                      Date now, std::stop_token stop) {
    BrainRequest request;
    request.purpose = BrainPurpose::mapRevision;
    request.revisingWorkstreamAccount = account;
    BrainResponse response = brain.reason(request, state, now, std::move(stop));
    if (!response.workstreamMapPlacementAnswer) {
        throw CodexBrainError::invalidResponse("the map revision returned no placements");
    }
    WorkstreamMapRevision revised = state->workstreamMap.revised(*response.workstreamMapPlacementAnswer, now);
    return {std::move(revised.map), std::move(revised.outcome), std::move(*response.workstreamMapPlacementAnswer)};
}

}  // namespace tarvik::WorkstreamMapPipeline
