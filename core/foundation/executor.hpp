#pragma once

// The main thread and the serial queues of the project's actors.

#include <condition_variable>
#include <deque>
#include <exception>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <optional>
#include <stop_token>
#include <thread>
#include <type_traits>
#include <utility>

namespace tarvik {

namespace detail {

// The answer of work run on another thread, for the one thread that waits for it. A future's
// shared state keeps a thrown exception until its last holder lets go, often the worker after
// the caller has read it; the standard library counts an exception's holders where
// ThreadSanitizer cannot see, so that late release looks like a race. Here the exception moves to
// the waiting thread under the lock and is released there.
template <class R>
class Handoff {
public:
    template <class F>
    void run(F& work) {
        std::optional<Stored> value;
        std::exception_ptr error;
        try {
            if constexpr (std::is_void_v<R>) {
                work();
                value.emplace();
            } else {
                value.emplace(work());
            }
        } catch (...) {
            error = std::current_exception();
        }
        finish(std::move(value), std::move(error));
    }

    // The work will never run: the waiting thread gets a broken promise. Nothing once it ran.
    void abandon() { finish(std::nullopt, std::make_exception_ptr(std::future_error(std::future_errc::broken_promise))); }

    R take() {
        std::unique_lock lock(mutex_);
        ready_.wait(lock, [this] { return done_; });
        if (error_) {
            std::exception_ptr error = std::exchange(error_, nullptr);
            lock.unlock();
            std::rethrow_exception(std::move(error));
        }
        if constexpr (!std::is_void_v<R>) return static_cast<R>(std::move(*value_));
    }

private:
    struct Nothing {};
    using Stored = std::conditional_t<std::is_void_v<R>, Nothing,
                                      std::conditional_t<std::is_reference_v<R>,
                                                         std::reference_wrapper<std::remove_reference_t<R>>, R>>;

    void finish(std::optional<Stored> value, std::exception_ptr error) {
        {
            std::lock_guard lock(mutex_);
            if (done_) return;
            done_ = true;
            value_ = std::move(value);
            error_ = std::move(error);
        }
        ready_.notify_all();
    }

    std::mutex mutex_;
    std::condition_variable ready_;
    bool done_ = false;
    std::optional<Stored> value_;
    std::exception_ptr error_;
};

// Posts `work` through `post` and waits for its result (exceptions included); work dropped
// without running reports std::future_error (broken promise).
template <class F, class Post>
auto postAndWait(F&& work, Post&& post) -> std::invoke_result_t<F> {
    using R = std::invoke_result_t<F>;
    struct Job {
        explicit Job(F&& given) : work(std::forward<F>(given)) {}
        ~Job() { handoff->abandon(); }
        std::decay_t<F> work;
        std::shared_ptr<Handoff<R>> handoff = std::make_shared<Handoff<R>>();
    };
    auto job = std::make_shared<Job>(std::forward<F>(work));
    std::shared_ptr<Handoff<R>> handoff = job->handoff;
    post([job = std::move(job)] { job->handoff->run(job->work); });
    return handoff->take();
}

}  // namespace detail

// Runs work on one thread: the main (GUI) thread in the application.
class MainExecutor {
public:
    virtual ~MainExecutor() = default;
    // Queues `work` to run later on the executor's thread; returns at once.
    virtual void post(std::function<void()> work) = 0;
    // Whether the calling thread is the executor's thread.
    virtual bool isCurrent() const = 0;

    // Runs `work` on the executor's thread and waits for its result (exceptions included).
    // Called on the executor's own thread it runs `work` at once.
    template <class F>
    auto invoke(F&& work) -> std::invoke_result_t<F> {
        if (isCurrent()) return std::forward<F>(work)();
        return detail::postAndWait<F>(std::forward<F>(work), [this](std::function<void()> job) { post(std::move(job)); });
    }
};

// A main executor for tests: work runs only when the test drains it, on the test's thread.
// The thread that creates it is its "main" thread.
class ManualExecutor final : public MainExecutor {
public:
    ManualExecutor();
    void post(std::function<void()> work) override;
    bool isCurrent() const override;

    // Runs queued work, including work queued while running, until none is left.
    // Returns how many items ran. A throw from posted work reaches the caller; the rest stays queued.
    size_t drain();
    // Waits (up to `timeoutSeconds`) until work is queued, then drains. Returns items run.
    size_t drainWaiting(double timeoutSeconds = 5);
    size_t pending() const;

private:
    std::thread::id owner_;
    mutable std::mutex mutex_;
    std::condition_variable queued_;
    std::deque<std::function<void()>> queue_;
};

// One worker thread running work in the order it was queued: the home of an actor's state.
// Destruction requests stop, finishes the item running, drops the rest, and joins; it must not
// happen on the queue's own thread.
class SerialQueue {
public:
    SerialQueue();
    ~SerialQueue();
    SerialQueue(const SerialQueue&) = delete;
    SerialQueue& operator=(const SerialQueue&) = delete;

    // Queues `work` to run after everything queued before it. A throw from `work` is logged and
    // the queue goes on. Work posted once destruction has begun is dropped.
    void post(std::function<void()> work);
    bool isCurrent() const;

    // Runs `work` on the queue and waits for its result (exceptions included); on the queue
    // itself runs at once. Work dropped by destruction reports std::future_error (broken promise).
    template <class F>
    auto sync(F&& work) -> std::invoke_result_t<F> {
        if (isCurrent()) return std::forward<F>(work)();
        return detail::postAndWait<F>(std::forward<F>(work), [this](std::function<void()> job) { post(std::move(job)); });
    }

    // The token that turns stopped when the queue is being destroyed.
    std::stop_token stopToken() const { return worker_.get_stop_token(); }

private:
    void run(std::stop_token stop);

    mutable std::mutex mutex_;
    std::condition_variable_any wake_;
    std::deque<std::function<void()>> queue_;
    std::jthread worker_;
};

}  // namespace tarvik
