#pragma once

// The catch-up of the work log after a gap: writes every owed ten-minute account (a few at a
// time, through the account writer), then the four-hour, day and week roll-ups of the spans
// those accounts cover, and hands back the cursors the ordinary writing continues from. One
// instance lives as long as the application; a run may pause and a later run goes on, with the
// per-window attempt counts and give-ups kept in between.

#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <stop_token>
#include <string>
#include <variant>
#include <vector>

#include "brain/brain_serving.hpp"
#include "foundation/date.hpp"
#include "foundation/worker_pool.hpp"
#include "memory/memory_storing.hpp"
#include "model/tarvik_preferences.hpp"
#include "worklog/account_backfill_progress.hpp"
#include "worklog/account_scheduler.hpp"

namespace tarvik {

class AccountBackfill {
public:
    // Windows written at once.
    static constexpr int concurrentWrites = 4;
    // A window is given up at its third failed attempt.
    static constexpr int attemptsPerWindow = 3;

    using Progress = AccountBackfillProgress;

    struct Completion {
        // Windows this run wrote, those whose write found nothing to write included.
        int64_t windowsWritten = 0;
        // Windows given up on so far.
        int64_t windowsSkipped = 0;
        // Roll-up accounts this run stored.
        int64_t rollupsWritten = 0;
        // The end and the start of the newest stored ten-minute account.
        std::optional<Date> windowCursor{};
        // For each roll-up tier, the end of the last complete span walked.
        std::map<AccountTier, Date> rollupCursors{};
        std::optional<Date> taskPassCursor{};

        bool operator==(const Completion&) const = default;
    };

    struct Paused {
        // The windows the run still held when it stopped.
        int64_t windowsRemaining = 0;
        bool operator==(const Paused&) const = default;
    };

    using Outcome = std::variant<Completion, Paused>;

    // What one run is given.
    struct Run {
        ObservationMemoryStoring& store;
        BrainServing& brain;
        // Used unchanged for every brain call, except for its blocked applications (below).
        BrainStateSnapshot state;
        // The current time; called from the run's thread and from the writing threads.
        std::function<Date()> now;
        const AccountScheduler& scheduler;
        // Windows written at once; below 1 counts as 1.
        int concurrency = concurrentWrites;
        // The zone for clock times in account inputs.
        std::string timeZone;
        // Called on the run's thread after each refill and each batch.
        std::function<void(const Progress&)> progress;
        // The person's blocked applications as they stand now, read before each batch so that
        // an application blocked during a long catch-up is never shown to the brain. Without
        // it the state's list holds for the whole run.
        std::function<std::vector<BlockedApplication>()> currentBlockedApplications{};
    };

    // `writers` threads write a batch's windows; they start with the first batch.
    explicit AccountBackfill(size_t writers = concurrentWrites);

    // The windows holding a capture time, earlier than `before` and not accounted, ascending,
    // each once.
    static std::vector<Date> pendingWindowStarts(const std::vector<Date>& captureTimes,
                                                 const std::set<Date>& accountedWindowStarts, Date before,
                                                 const AccountScheduler& scheduler);

    // Writes owed windows batch by batch until none is owed, then the roll-ups; never throws.
    // Pauses when cancelled, when the owed windows cannot be read, or when a whole batch failed
    // and a failure says the brain cannot be used at the moment. One run at a time.
    Outcome run(const Run& run, std::stop_token stop);

    // Whether a failed write says the brain cannot be used at the moment rather than that the
    // window's own request is at fault.
    static bool isServiceStop(const std::exception_ptr& error, bool cancelled);

private:
    struct Refill {
        std::vector<Date> owed;
        int64_t total = 0;
    };
    struct WindowResult {
        Date start{};
        std::exception_ptr error{};
        bool wroteAccount = false;
    };

    Refill refill(const Run& run, Date now) const;
    std::vector<WindowResult> writeBatch(const Run& run, const std::vector<Date>& batch, BrainStateSnapshot state,
                                         const std::stop_token& stop);
    Outcome rollUp(const Run& run, int64_t written, const std::stop_token& stop) const;

    std::mutex runLock_;
    std::map<Date, int> attempts_;
    std::set<Date> abandoned_;
    // Windows whose captures gave nothing to write (all from excluded applications, or gone):
    // written with no account, and not owed again while the application runs.
    std::set<Date> writtenEmpty_;
    WorkerPool writers_;
};

}  // namespace tarvik
