#pragma once

// The one queue through which every memory-database write made for the view model passes:
// writes run one at a time, away from the main thread, in the order they were queued; a write
// that stores the whole of something takes the place of the one of its name still waiting, so
// the queue stays bounded however often the view model saves. Each is tried twice in a row; a
// write that fails both times is held and queued again by the next retry rather than dropped.

#include <cstdint>
#include <deque>
#include <exception>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "foundation/executor.hpp"
#include "foundation/main_task.hpp"
#include "foundation/timer_service.hpp"
#include "memory/conversation_storing.hpp"

namespace tarvik {

// The full type name of a thrown error, for logs that must not carry its text; "unknown" for
// what is no std::exception.
std::string thrownTypeName(const std::exception_ptr& error);

struct MemoryWrite {
    // Writes that store the whole of something ("memories") name it: a newer write of the same
    // name makes a held older one pointless, so that one is dropped, and gives its content to
    // one still waiting to run. Empty for writes that add.
    std::string replaces{};
    // Blocking; runs away from the main thread; may throw.
    std::function<void(TarvikMemoryStoring&)> run{};
};

// Resumes on the main executor once `subscribe` calls the function it is given, or after
// `seconds` on `timer`, whichever comes first; the later of the two does nothing.
// `subscribe` must stay alive until the task ends.
MainTask<void> firstOf(MainExecutor& main, TimerService& timer, double seconds,
                       const std::function<void(std::function<void()>)>& subscribe);

class MemoryWriteQueue {
public:
    // The most failed writes held for a retry; beyond it the oldest are dropped (and logged).
    static constexpr size_t heldLimit = 500;

    // `runner` runs each write's blocking work; `heldChanged` is called on the main thread when
    // the held writes change. Everything else is called on the main thread.
    MemoryWriteQueue(MainExecutor& main, BlockingWorkRunner runner, std::shared_ptr<TarvikMemoryStoring> store,
                     std::function<void()> heldChanged);
    ~MemoryWriteQueue();
    MemoryWriteQueue(const MemoryWriteQueue&) = delete;
    MemoryWriteQueue& operator=(const MemoryWriteQueue&) = delete;

    // Queues a write; returns at once. Dropped while the queue does not accept writes.
    void enqueue(MemoryWrite write);
    // Queues the held writes again, oldest first, ahead of anything queued later.
    void retryHeld();
    // Writes that failed twice and have not been written since, queued again or not.
    size_t heldCount() const;

    // While not accepting (a data reset), new writes are dropped and queued writes end without
    // running when their turn comes.
    void setAccepting(bool accepting);
    // Forgets the held writes and the queue's tail (after a data reset).
    void discardHeld();

    // Calls `then` on the main thread once the write queued last (when this was called) has
    // ended; at once when none is left.
    void whenTailEnded(std::function<void()> then);
    // Resumes once the write queued last (when this was called) has ended; at once when none.
    MainTask<void> waitForTail();
    // The same, but resumes after `seconds` on `timer` at the latest.
    MainTask<void> flush(TimerService& timer, double seconds);

    // Writes queued or running.
    size_t pendingCount() const;

private:
    struct Shared;
    static void pump(const std::shared_ptr<Shared>& shared);

    std::shared_ptr<Shared> shared_;
};

}  // namespace tarvik
