#pragma once

// The steps of the track review that ask the brain about the workstream map: writing the
// workstream account of a four-hour span, seeding the map from the work log and placing a new
// workstream account onto it. Each step is a blocking call made on a worker thread, one at a
// time; none changes the state it is given or stores the map: the caller hands the result on.
// Model errors, store errors and a missing answer are thrown (the last as
// CodexBrainError::invalidResponse with the step's own sentence).

#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

#include "brain/brain_serving.hpp"
#include "foundation/calendar.hpp"
#include "foundation/date_range.hpp"
#include "memory/memory_storing.hpp"
#include "worklog/account_scheduler.hpp"
#include "workstreams/workstream_account.hpp"
#include "workstreams/workstream_map.hpp"

namespace tarvik::WorkstreamMapPipeline {

inline constexpr std::string_view logCategory = "workstream-map";

// How many earlier spans a first track review writes accounts for.
inline constexpr int backfillSpanLimit = 18;
// The seed reads the day accounts of the last fourteen days (the store is asked from one day
// earlier, since it selects by window start) and trims them to keep its text within the limit.
inline constexpr double seedFortnight = 1209600;
inline constexpr double seedDayQueryMargin = 86400;
inline constexpr size_t seedTextLimit = 100000;

// The four-hour spans of the scheduler's calendar that hold a capture taken before `end` and
// have ended by then, oldest first: the last `limit` of them (none for a limit of 0 or less).
std::vector<ClosedDateRange> spans(ObservationMemoryStoring& store, Date end, const AccountScheduler& scheduler,
                                   int limit);

// The workstream account of the captures in [lowerBound, upperBound): the span text without the always
// blocked and the person's blocked applications, the brain's answer, recorded in the store and
// returned. Nothing (no model call, nothing stored) when no capture is left. Nothing is
// recorded unless the whole step succeeds. Dates are written in `timeZone`.
std::optional<WorkstreamAccount> writeWorkstreamAccount(const ClosedDateRange& span,
                                                        const std::vector<Observation>& observations,
                                                        BrainServing& brain, WorkstreamAccountStoring& store,
                                                        const BrainStateSnapshot& state, Date now,
                                                        std::stop_token stop,
                                                        const std::string& timeZone = calendar::currentTimeZone());

// Every week account and the day accounts that ended in the fourteen days up to `end`, oldest
// first (a day before a week starting at the same time); the oldest day accounts are left out
// while the seed text is longer than `seedTextLimit` scalars. Week accounts are never left out.
std::vector<Account> seedAccounts(AccountStoring& store, Date end);

struct SeedResult {
    WorkstreamMap map;
    WorkstreamMap::RevisionOutcome outcome;
    WorkstreamMapAnswer answer;
};
// A new map seeded from the accounts. A refused answer gives the state's map unchanged with
// the refusal in the outcome, and logs it.
SeedResult seed(const BrainStateSnapshot& state, const std::vector<Account>& accounts, BrainServing& brain, Date now,
                std::stop_token stop);

struct RevisionResult {
    WorkstreamMap map;
    WorkstreamMap::RevisionOutcome outcome;
    WorkstreamMapPlacementAnswer answer;
};
// The state's map with the account's workstreams placed on it.
RevisionResult revise(const BrainStateSnapshot& state, const WorkstreamAccount& account, BrainServing& brain,
                      Date now, std::stop_token stop);

}  // namespace tarvik::WorkstreamMapPipeline
