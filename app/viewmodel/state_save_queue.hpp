#pragma once

// Writes of state.json made away from the main thread, for changes whose caller need not wait
// for the disk: one write at a time, each tried twice in a row. A state queued while another is
// being written waits, and a newer one takes its place: the file needs only the newest. Each
// write's outcome comes back on the main thread.

#include <cstdint>
#include <exception>
#include <functional>
#include <memory>

#include "foundation/executor.hpp"
#include "foundation/main_task.hpp"
#include "model/local_state_store.hpp"

namespace tarvik {

// Saves with one immediate retry after the log line "Local state save failed; retrying once for
// error type ..."; rethrows the second error.
void saveStateWithRetry(const LocalStateStore& store, const TarvikState& state);

class StateSaveQueue {
public:
    struct Outcome {
        // The state the write carried, and the newest ticket among the saves it stands for.
        std::shared_ptr<const TarvikState> state{};
        uint64_t ticket = 0;
        // The second try's error; null when the state is on disk.
        std::exception_ptr error{};
    };

    // `runner` runs each write's blocking work; one that runs it at once keeps the writes and
    // their outcomes on the calling thread. It must not be the main thread's own queue, which
    // quiesce() would wait on. `written` is called on the main thread.
    StateSaveQueue(MainExecutor& main, BlockingWorkRunner runner, std::shared_ptr<LocalStateStore> store,
                   std::function<void(const Outcome&)> written);
    ~StateSaveQueue();
    StateSaveQueue(const StateSaveQueue&) = delete;
    StateSaveQueue& operator=(const StateSaveQueue&) = delete;

    // Queues a write of `state` standing for the saves up to `ticket`; returns at once.
    void save(std::shared_ptr<const TarvikState> state, uint64_t ticket);
    // Before the main thread writes the file itself: waits for the running write to end (its
    // outcome is handed over first) and drops the waiting one, which that direct write
    // supersedes. Answers the dropped write's ticket, 0 when none waited.
    uint64_t quiesce();
    // Nothing is being written and nothing waits.
    bool idle() const;
    // Calls `then` on the main thread once idle (at once when idle now).
    void whenIdle(std::function<void()> then);

private:
    struct Shared;
    struct Running;
    static void start(const std::shared_ptr<Shared>& shared);
    static void finish(const std::shared_ptr<Shared>& shared, const std::shared_ptr<Running>& running);

    std::shared_ptr<Shared> shared_;
};

}  // namespace tarvik
