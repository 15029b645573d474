#include "worklog/account_backfill.hpp"

#include <algorithm>
#include <condition_variable>
#include <deque>

#include "backends/anthropic_transport.hpp"
#include "backends/codex_brain_error.hpp"
#include "backends/openrouter_transport.hpp"
#include "foundation/log.hpp"
#include "model/tarvik_state.hpp"
#include "worklog/account_rollup.hpp"
#include "worklog/account_writer.hpp"

namespace tarvik {
namespace {

constexpr std::string_view category = "accounts";
// Year 1 and year 4001: before and after anything stored.
constexpr Date distantPast{-62135596800.0};

void note(std::string_view format, std::initializer_list<LogArgument> arguments = {}) {
    log(storageSubsystem, category, LogLevel::notice, format, arguments);
}

// The state with the person's blocked applications as they stand now.
BrainStateSnapshot withCurrentBlockedApplications(const AccountBackfill::Run& run) {
    if (!run.currentBlockedApplications) return run.state;
    auto state = std::make_shared<TarvikState>(run.state ? *run.state : TarvikState{});
    state->preferences.blockedApplications = run.currentBlockedApplications();
    return state;
}

}  // namespace

AccountBackfill::AccountBackfill(size_t writers) : writers_(std::max<size_t>(writers, 1)) {}

std::vector<Date> AccountBackfill::pendingWindowStarts(const std::vector<Date>& captureTimes,
                                                       const std::set<Date>& accountedWindowStarts, Date before,
                                                       const AccountScheduler& scheduler) {
    std::set<Date> starts;
    for (const Date time : captureTimes) {
        const Date start = scheduler.windowStart(time);
        if (start < before && !accountedWindowStarts.contains(start)) starts.insert(start);
    }
    return {starts.begin(), starts.end()};
}

bool AccountBackfill::isServiceStop(const std::exception_ptr& error, bool cancelled) {
    if (cancelled) return true;
    try {
        std::rethrow_exception(error);
    } catch (const CodexBrainError& codex) {
        switch (codex.kind()) {
            case CodexBrainError::Case::launchFailed:
            case CodexBrainError::Case::commandFailed:
            case CodexBrainError::Case::executableNotFound:
            case CodexBrainError::Case::canceled:
            case CodexBrainError::Case::timedOut:
                return true;
            case CodexBrainError::Case::invalidResponse:
            case CodexBrainError::Case::promptTooLarge:
            case CodexBrainError::Case::missingResponse:
                return false;
        }
    } catch (const AnthropicError& anthropic) {
        return anthropic.kind() != AnthropicError::Case::requestTooLarge;
    } catch (const OpenRouterError&) {
        return true;
    } catch (...) {
    }
    return false;
}

AccountBackfill::Refill AccountBackfill::refill(const Run& run, Date now) const {
    const Date cutoff = run.scheduler.windowStart(now);
    const std::vector<Date> captureTimes = run.store.observationCaptureTimes(distantPast, cutoff);
    const std::vector<Date> accountedList = run.store.accountWindowStarts(AccountTier::window, distantPast, cutoff);
    const std::set<Date> accounted(accountedList.begin(), accountedList.end());
    const std::vector<Date> all = pendingWindowStarts(captureTimes, {}, cutoff, run.scheduler);
    Refill result{.owed = {}, .total = static_cast<int64_t>(all.size())};
    for (const Date start : all) {
        if (!accounted.contains(start) && !abandoned_.contains(start) && !writtenEmpty_.contains(start)) {
            result.owed.push_back(start);
        }
    }
    return result;
}

std::vector<AccountBackfill::WindowResult> AccountBackfill::writeBatch(const Run& run, const std::vector<Date>& batch,
                                                                       BrainStateSnapshot state,
                                                                       const std::stop_token& stop) {
    std::vector<WindowResult> results(batch.size());
    std::mutex lock;
    std::condition_variable finished;
    size_t remaining = batch.size();
    for (size_t i = 0; i < batch.size(); ++i) {
        writers_.submit([&, i] {
            WindowResult& result = results[i];
            result.start = batch[i];
            try {
                const Date writtenAt = run.now();
                const ClosedDateRange window{batch[i], batch[i].addingSeconds(run.scheduler.windowDuration())};
                const std::vector<Observation> captures = run.store.observations(window.lowerBound, window.upperBound);
                const std::vector<Observation> earlier =
                    AccountWriter::earlierObservations(captures, window.lowerBound, run.store);
                result.wroteAccount = AccountWriter::write(window, captures, earlier, run.brain, run.store, state,
                                                           writtenAt, run.timeZone, stop)
                                          .has_value();
            } catch (...) {
                result.error = std::current_exception();
            }
            std::lock_guard guard(lock);
            if (--remaining == 0) finished.notify_one();
        });
    }
    std::unique_lock guard(lock);
    finished.wait(guard, [&] { return remaining == 0; });
    return results;
}

AccountBackfill::Outcome AccountBackfill::run(const Run& run, std::stop_token stop) {
    std::lock_guard serial(runLock_);
    const size_t batchSize = static_cast<size_t>(std::max(run.concurrency, 1));
    std::deque<Date> pending;
    int64_t total = 0;
    int64_t written = 0;
    const auto report = [&](int64_t left) {
        if (run.progress) run.progress(Progress{.windowsDone = total - left, .windowsTotal = total});
    };

    while (true) {
        if (stop.stop_requested()) return Paused{static_cast<int64_t>(pending.size())};
        if (pending.empty()) {
            Refill found;
            try {
                found = refill(run, run.now());
            } catch (const std::exception&) {
                note("The account backfill could not read the windows it owes");
                return Paused{0};
            }
            total = std::max(total, found.total);
            report(static_cast<int64_t>(found.owed.size()));
            if (found.owed.empty()) return rollUp(run, written, stop);
            pending.assign(found.owed.begin(), found.owed.end());
        }

        const size_t taken = std::min(batchSize, pending.size());
        const std::vector<Date> batch(pending.begin(), pending.begin() + static_cast<std::ptrdiff_t>(taken));
        pending.erase(pending.begin(), pending.begin() + static_cast<std::ptrdiff_t>(taken));
        std::vector<WindowResult> results = writeBatch(run, batch, withCurrentBlockedApplications(run), stop);
        std::sort(results.begin(), results.end(),
                  [](const WindowResult& a, const WindowResult& b) { return a.start < b.start; });

        bool anySuccess = false;
        bool anyServiceStop = false;
        std::vector<Date> retries;
        for (const WindowResult& result : results) {
            if (!result.error) {
                anySuccess = true;
                ++written;
                attempts_.erase(result.start);
                if (!result.wroteAccount) writtenEmpty_.insert(result.start);
                continue;
            }
            anyServiceStop = anyServiceStop || isServiceStop(result.error, stop.stop_requested());
            const int count = ++attempts_[result.start];
            if (count >= attemptsPerWindow) {
                abandoned_.insert(result.start);
                note("The account backfill gave up on one window after {} attempts", {count});
            } else {
                retries.push_back(result.start);
            }
        }
        pending.insert(pending.end(), retries.begin(), retries.end());
        report(static_cast<int64_t>(pending.size()));
        if (!anySuccess && anyServiceStop) return Paused{static_cast<int64_t>(pending.size())};
    }
}

AccountBackfill::Outcome AccountBackfill::rollUp(const Run& run, int64_t written, const std::stop_token& stop) const {
    Completion completion{.windowsWritten = written, .windowsSkipped = static_cast<int64_t>(abandoned_.size())};
    std::vector<Account> windows;
    try {
        windows = run.store.accounts(AccountTier::window, distantPast, run.now());
    } catch (const std::exception&) {
        return completion;
    }
    if (windows.empty()) return completion;
    completion.windowCursor = windows.back().windowEnd;
    completion.taskPassCursor = windows.back().windowStart;

    for (const AccountTier tier : {AccountTier::fourHour, AccountTier::day, AccountTier::week}) {
        const AccountTier child = *AccountRollup::childTier(tier);
        Date spanStart = run.scheduler.spanStart(tier, windows.front().windowStart);
        while (true) {
            // A cancelled walk would hand over cursors past roll-ups it never wrote.
            if (stop.stop_requested()) return Paused{0};
            const Date now = run.now();
            const Date spanEnd = run.scheduler.spanEnd(tier, spanStart);
            if (now < spanEnd.addingSeconds(AccountScheduler::rollupGrace)) break;
            completion.rollupCursors[tier] = spanEnd;
            std::optional<int64_t> existing;
            try {
                existing = run.store.accountCount(tier, spanStart, spanEnd);
            } catch (const std::exception&) {
            }
            if (existing == 0) {
                std::vector<Account> children;
                try {
                    children = run.store.accounts(child, spanStart, spanEnd);
                } catch (const std::exception&) {
                }
                if (!children.empty()) {
                    try {
                        if (AccountWriter::write(tier, {spanStart, spanEnd}, children, run.brain, run.store, run.state,
                                                 now, run.timeZone, stop)) {
                            ++completion.rollupsWritten;
                        }
                    } catch (const std::exception&) {
                        note("The account backfill could not summarize one rolling span");
                    }
                }
            }
            spanStart = spanEnd;
        }
    }
    return completion;
}

}  // namespace tarvik
