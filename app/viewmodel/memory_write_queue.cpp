#include "viewmodel/memory_write_queue.hpp"

#include <algorithm>
#include <coroutine>
#include <utility>

#include "backup/backup_manifest.hpp"
#include "foundation/log.hpp"

namespace tarvik {
namespace {

constexpr std::string_view logCategory = "CompanionRecovery";

struct Entry {
    uint64_t sequence = 0;
    MemoryWrite write;
    // Queued again after failing; counts as held until it has run.
    bool retried = false;
};

// The write, and at once a second time when the first throws; whether the second threw too. The
// error stays on the thread that caught it: the main thread needs only the outcome.
bool failsTwice(TarvikMemoryStoring& store, const MemoryWrite& write) {
    try {
        write.run(store);
        return false;
    } catch (...) {
        log(appSubsystem, logCategory, LogLevel::notice,
            "Serialized persistence operation failed; retrying once for error type {}",
            {thrownTypeName(std::current_exception())});
    }
    try {
        write.run(store);
        return false;
    } catch (...) {
        return true;
    }
}

}  // namespace

std::string thrownTypeName(const std::exception_ptr& error) {
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& thrown) {
        return errorTypeName(thrown);
    } catch (...) {
        return "unknown";
    }
}

struct MemoryWriteQueue::Shared {
    MainExecutor& main;
    BlockingWorkRunner runner;
    std::shared_ptr<TarvikMemoryStoring> store;
    std::function<void()> heldChanged;

    std::deque<Entry> queue{};
    // The sequence number of the write running now; 0 when none runs.
    uint64_t running = 0;
    bool accepting = true;
    uint64_t queued = 0;
    std::vector<MemoryWrite> held{};
    // Held writes queued again that have not ended yet.
    size_t retrying = 0;
    std::vector<std::pair<uint64_t, std::function<void()>>> waiters{};

    void append(MemoryWrite write) { queue.push_back({++queued, std::move(write)}); }

    // The sequence number of the write queued last that has not ended; 0 when none is left.
    uint64_t tail() const {
        if (!queue.empty()) return queue.back().sequence;
        return running;
    }

    bool pending(uint64_t sequence) const {
        if (running == sequence) return true;
        return std::any_of(queue.begin(), queue.end(), [&](const Entry& entry) { return entry.sequence == sequence; });
    }

    void hold(MemoryWrite write) {
        held.push_back(std::move(write));
        if (held.size() > heldLimit) {
            held.erase(held.begin());
            log(appSubsystem, logCategory, LogLevel::error, "Dropped the oldest held database write");
        }
    }

    void dropHeldReplacedBy(const std::string& name) {
        if (name.empty()) return;
        const auto removed = std::erase_if(held, [&](const MemoryWrite& write) { return write.replaces == name; });
        if (removed > 0 && heldChanged) heldChanged();
    }

    void whenTailEnded(std::function<void()> then) {
        const uint64_t last = tail();
        if (last == 0 || !pending(last)) {
            then();
            return;
        }
        waiters.emplace_back(last, std::move(then));
    }

    // Resumes the waits whose write has ended.
    void wakeWaiters() {
        std::vector<std::function<void()>> due;
        std::erase_if(waiters, [&](auto& waiter) {
            if (pending(waiter.first)) return false;
            due.push_back(std::move(waiter.second));
            return true;
        });
        for (auto& resume : due) resume();
    }
};

MemoryWriteQueue::MemoryWriteQueue(MainExecutor& main, BlockingWorkRunner runner,
                                   std::shared_ptr<TarvikMemoryStoring> store, std::function<void()> heldChanged)
    : shared_(std::make_shared<Shared>(Shared{main, std::move(runner), std::move(store), std::move(heldChanged)})) {}

MemoryWriteQueue::~MemoryWriteQueue() = default;

void MemoryWriteQueue::enqueue(MemoryWrite write) {
    if (!shared_->accepting) return;
    shared_->dropHeldReplacedBy(write.replaces);
    // A whole write still waiting for its turn takes the newer content in its place, so saves
    // that come faster than the database writes queue one write of each name, not one a save.
    // Its place stands: whoever waits for it gets the newer content at the same point.
    if (!write.replaces.empty()) {
        const auto waiting = std::find_if(shared_->queue.begin(), shared_->queue.end(),
                                          [&](const Entry& entry) { return entry.write.replaces == write.replaces; });
        if (waiting != shared_->queue.end()) {
            waiting->write = std::move(write);
            return;
        }
    }
    shared_->append(std::move(write));
    pump(shared_);
}

void MemoryWriteQueue::retryHeld() {
    if (!shared_->accepting || shared_->held.empty()) return;
    std::vector<MemoryWrite> held = std::exchange(shared_->held, {});
    // Held writes ran before everything queued now, so they go first.
    for (auto write = held.rbegin(); write != held.rend(); ++write) {
        shared_->queue.push_front({++shared_->queued, std::move(*write), true});
        ++shared_->retrying;
    }
    pump(shared_);
}

size_t MemoryWriteQueue::heldCount() const { return shared_->held.size() + shared_->retrying; }

size_t MemoryWriteQueue::pendingCount() const { return shared_->queue.size() + (shared_->running != 0 ? 1 : 0); }

void MemoryWriteQueue::setAccepting(bool accepting) {
    shared_->accepting = accepting;
    if (accepting) pump(shared_);
}

void MemoryWriteQueue::discardHeld() {
    if (shared_->held.empty()) return;
    shared_->held.clear();  // retried ones still queued end without running during the reset
    if (shared_->heldChanged) shared_->heldChanged();
}

void MemoryWriteQueue::pump(const std::shared_ptr<Shared>& shared) {
    while (shared->running == 0 && !shared->queue.empty()) {
        Entry entry = std::move(shared->queue.front());
        shared->queue.pop_front();
        if (!shared->accepting) {
            if (entry.retried) {
                --shared->retrying;
                if (shared->heldChanged) shared->heldChanged();
            }
            shared->wakeWaiters();
            continue;
        }
        shared->running = entry.sequence;
        std::weak_ptr<Shared> weak = shared;
        MainExecutor* main = &shared->main;
        std::shared_ptr<TarvikMemoryStoring> store = shared->store;
        shared->runner([weak, main, store, entry = std::move(entry)]() mutable {
            const bool failed = failsTwice(*store, entry.write);
            main->post([weak, failed, entry = std::move(entry)]() mutable {
                const std::shared_ptr<Shared> alive = weak.lock();
                if (!alive) return;
                alive->running = 0;
                if (entry.retried) --alive->retrying;
                if (failed) alive->hold(std::move(entry.write));
                if ((failed || entry.retried) && alive->heldChanged) alive->heldChanged();
                alive->wakeWaiters();
                pump(alive);
            });
        });
    }
}

namespace {

// Resumes a suspended coroutine once, on the main executor, whichever caller comes first.
struct SingleResume {
    std::coroutine_handle<> handle{};
    bool resumed = false;
    MainExecutor* main = nullptr;

    void resume() {
        if (resumed || !handle) return;
        resumed = true;
        main->post([handle = handle] { handle.resume(); });
    }
};

}  // namespace

void MemoryWriteQueue::whenTailEnded(std::function<void()> then) { shared_->whenTailEnded(std::move(then)); }

MainTask<void> MemoryWriteQueue::waitForTail() {
    const std::shared_ptr<Shared> shared = shared_;
    const uint64_t tail = shared->tail();
    if (tail == 0) co_return;
    struct Awaiter {
        Shared* shared;
        uint64_t tail;
        bool await_ready() const noexcept { return !shared->pending(tail); }
        void await_suspend(std::coroutine_handle<> handle) {
            MainExecutor* main = &shared->main;
            shared->waiters.emplace_back(tail, [main, handle] { main->post([handle] { handle.resume(); }); });
        }
        void await_resume() const noexcept {}
    };
    co_await Awaiter{shared.get(), tail};
}

MainTask<void> MemoryWriteQueue::flush(TimerService& timer, double seconds) {
    const std::shared_ptr<Shared> shared = shared_;
    if (shared->tail() == 0 || !shared->pending(shared->tail())) co_return;
    const std::function<void(std::function<void()>)> subscribe = [shared](std::function<void()> done) {
        shared->whenTailEnded(std::move(done));
    };
    co_await firstOf(shared->main, timer, seconds, subscribe);
}

MainTask<void> firstOf(MainExecutor& main, TimerService& timer, double seconds,
                       const std::function<void(std::function<void()>)>& subscribe) {
    // Plain pointers only: what the awaiter holds lives in this frame or beyond it.
    struct Awaiter {
        MainExecutor* main;
        TimerService* timer;
        double seconds;
        const std::function<void(std::function<void()>)>* subscribe;
        bool await_ready() const noexcept { return false; }
        void await_suspend(std::coroutine_handle<> handle) {
            auto once = std::make_shared<SingleResume>(SingleResume{handle, false, main});
            MainExecutor* executor = main;
            timer->schedule(seconds, [once, executor] { executor->post([once] { once->resume(); }); });
            (*subscribe)([once] { once->resume(); });
        }
        void await_resume() const noexcept {}
    };
    co_await Awaiter{&main, &timer, seconds, &subscribe};
}

}  // namespace tarvik
