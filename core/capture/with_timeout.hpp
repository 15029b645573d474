#pragma once

// The race that bounds a read by a time limit: the read runs on a bounded pool, the limit is a
// timer of the shared timer service, and the first of the two to finish answers.

#include <condition_variable>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <stop_token>

#include "foundation/timer_service.hpp"
#include "foundation/worker_pool.hpp"

namespace tarvik {

namespace detail {

// The state one time-limited run shares with its operation and its timer: the first hand-over
// wins, stops the operation and wakes the waiting caller. Shared, so a late finisher touches
// only it.
template <class T>
class FirstResultRace {
public:
    void succeed(T value) { finish(std::move(value), nullptr); }
    void fail(std::exception_ptr error) { finish(std::nullopt, std::move(error)); }

    std::stop_token operationToken() const { return operationStop_.get_token(); }

    T wait() {
        std::unique_lock lock(mutex_);
        finished_.wait(lock, [&] { return done_; });
        if (error_) std::rethrow_exception(error_);
        return std::move(*value_);
    }

private:
    void finish(std::optional<T> value, std::exception_ptr error) {
        {
            std::lock_guard lock(mutex_);
            if (done_) return;
            done_ = true;
            value_ = std::move(value);
            error_ = std::move(error);
        }
        operationStop_.request_stop();
        finished_.notify_all();
    }

    std::mutex mutex_;
    std::condition_variable finished_;
    bool done_ = false;
    std::optional<T> value_;
    std::exception_ptr error_;
    std::stop_source operationStop_;
};

}  // namespace detail

// Runs `operation` on `pool` and answers its result, or throws its exception or `timeoutError`
// once `seconds` have passed on `timers` (counted from this call), whichever comes first. The
// limit never interrupts the operation: its stop token is requested and nobody waits for it any
// longer, so the operation must own (or share) everything it touches; one still queued when the
// race is decided never starts. The caller's own cancellation does not end the wait.
template <class T, class E>
T withTimeout(double seconds, const E& timeoutError, std::function<T(std::stop_token)> operation, TimerService& timers,
              WorkerPool& pool) {
    auto race = std::make_shared<detail::FirstResultRace<T>>();
    const TimerService::TimerID limit =
        timers.schedule(seconds, [race, timeoutError] { race->fail(std::make_exception_ptr(timeoutError)); });
    pool.submit([race, operation = std::move(operation)] {
        const std::stop_token stop = race->operationToken();
        if (stop.stop_requested()) return;
        try {
            race->succeed(operation(stop));
        } catch (...) {
            race->fail(std::current_exception());
        }
    });
    struct CancelLimit {
        TimerService& timers;
        TimerService::TimerID id;
        ~CancelLimit() { timers.cancel(id); }
    } cancelLimit{timers, limit};
    return race->wait();
}

}  // namespace tarvik
