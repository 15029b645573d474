#include "viewmodel/state_save_queue.hpp"

#include <condition_variable>
#include <mutex>
#include <optional>
#include <utility>
#include <vector>

#include "foundation/log.hpp"
#include "viewmodel/memory_write_queue.hpp"

namespace tarvik {

void saveStateWithRetry(const LocalStateStore& store, const TarvikState& state) {
    try {
        store.save(state);
    } catch (...) {
        log(appSubsystem, "CompanionRecovery", LogLevel::notice,
            "Local state save failed; retrying once for error type {}", {thrownTypeName(std::current_exception())});
        store.save(state);
    }
}

struct StateSaveQueue::Running {
    Outcome outcome;
    std::mutex mutex;
    std::condition_variable ended;
    bool done = false;
    // The outcome has been handed to `written`; main thread only.
    bool handed = false;
};

struct StateSaveQueue::Shared {
    MainExecutor& main;
    BlockingWorkRunner runner;
    std::shared_ptr<LocalStateStore> store;
    std::function<void(const Outcome&)> written;

    std::shared_ptr<Running> running{};
    std::optional<Outcome> waiting{};
    std::vector<std::function<void()>> idleWaiters{};

    bool idle() const { return !running && !waiting; }

    void wakeIfIdle() {
        if (!idle()) return;
        std::vector<std::function<void()>> due = std::exchange(idleWaiters, {});
        for (auto& then : due) then();
    }
};

StateSaveQueue::StateSaveQueue(MainExecutor& main, BlockingWorkRunner runner, std::shared_ptr<LocalStateStore> store,
                               std::function<void(const Outcome&)> written)
    : shared_(std::make_shared<Shared>(Shared{main, std::move(runner), std::move(store), std::move(written)})) {}

StateSaveQueue::~StateSaveQueue() = default;

void StateSaveQueue::save(std::shared_ptr<const TarvikState> state, uint64_t ticket) {
    shared_->waiting = Outcome{std::move(state), ticket, nullptr};
    start(shared_);
}

void StateSaveQueue::start(const std::shared_ptr<Shared>& shared) {
    if (shared->running || !shared->waiting) return;
    auto running = std::make_shared<Running>();
    running->outcome = std::move(*shared->waiting);
    shared->waiting.reset();
    shared->running = running;
    std::weak_ptr<Shared> weak = shared;
    MainExecutor* main = &shared->main;
    shared->runner([weak, main, running, store = shared->store] {
        std::exception_ptr error;
        try {
            saveStateWithRetry(*store, *running->outcome.state);
        } catch (...) {
            error = std::current_exception();
        }
        {
            const std::lock_guard lock(running->mutex);
            running->outcome.error = error;
            running->done = true;
        }
        running->ended.notify_all();
        main->post([weak, running] {
            if (const std::shared_ptr<Shared> alive = weak.lock()) finish(alive, running);
        });
    });
    // A runner that ran the write at once hands its outcome over at once too.
    bool done = false;
    {
        const std::lock_guard lock(running->mutex);
        done = running->done;
    }
    if (done) finish(shared, running);
}

void StateSaveQueue::finish(const std::shared_ptr<Shared>& shared, const std::shared_ptr<Running>& running) {
    if (running->handed) return;
    running->handed = true;
    if (shared->running == running) shared->running.reset();
    shared->written(running->outcome);
    start(shared);
    shared->wakeIfIdle();
}

uint64_t StateSaveQueue::quiesce() {
    const std::optional<Outcome> dropped = std::exchange(shared_->waiting, std::nullopt);
    if (const std::shared_ptr<Running> running = shared_->running) {
        {
            std::unique_lock lock(running->mutex);
            running->ended.wait(lock, [&] { return running->done; });
        }
        finish(shared_, running);
    }
    shared_->wakeIfIdle();
    return dropped ? dropped->ticket : 0;
}

bool StateSaveQueue::idle() const { return shared_->idle(); }

void StateSaveQueue::whenIdle(std::function<void()> then) {
    if (shared_->idle()) {
        then();
        return;
    }
    shared_->idleWaiters.push_back(std::move(then));
}

}  // namespace tarvik
