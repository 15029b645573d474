#pragma once

// Waiting for the capture engine's time limits, on a clock tests can drive, and the race that
// bounds a read by such a limit.

#include <condition_variable>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <stop_token>
#include <thread>

namespace tarvik {

class CaptureTimer {
public:
    virtual ~CaptureTimer() = default;
    // Waits `seconds`; answers true when the time passed, false as soon as `stop` is requested.
    virtual bool sleep(double seconds, std::stop_token stop) = 0;
};

// Waits on the system's steady clock.
class SystemCaptureTimer final : public CaptureTimer {
public:
    bool sleep(double seconds, std::stop_token stop) override;
};

namespace detail {

// The state one time-limited run shares with its operation and its timer: the first hand-over
// wins, stops both, and wakes the waiting caller. Shared, so a late finisher touches only it.
template <class T>
class FirstResultRace {
public:
    void succeed(T value) { finish(std::move(value), nullptr); }
    void fail(std::exception_ptr error) { finish(std::nullopt, std::move(error)); }

    std::stop_token operationToken() const { return operationStop_.get_token(); }
    std::stop_token timerToken() const { return timerStop_.get_token(); }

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
        timerStop_.request_stop();
        finished_.notify_all();
    }

    std::mutex mutex_;
    std::condition_variable finished_;
    bool done_ = false;
    std::optional<T> value_;
    std::exception_ptr error_;
    std::stop_source operationStop_;
    std::stop_source timerStop_;
};

}  // namespace detail

// Runs `operation` on a thread of its own and answers its result, or throws its exception or
// `timeoutError` once `seconds` have passed on `timer`, whichever comes first. The limit never
// interrupts the operation: its stop token is requested and nobody waits for it any longer, so
// the operation must own (or share) everything it touches. The caller's own cancellation does
// not end the wait.
template <class T, class E>
T withTimeout(double seconds, const E& timeoutError, std::function<T(std::stop_token)> operation,
              std::shared_ptr<CaptureTimer> timer) {
    auto race = std::make_shared<detail::FirstResultRace<T>>();
    std::thread([race, operation = std::move(operation)] {
        try {
            race->succeed(operation(race->operationToken()));
        } catch (...) {
            race->fail(std::current_exception());
        }
    }).detach();
    std::thread([race, timer = std::move(timer), seconds, timeoutError] {
        try {
            if (timer->sleep(seconds, race->timerToken())) race->fail(std::make_exception_ptr(timeoutError));
        } catch (...) {
            race->fail(std::current_exception());
        }
    }).detach();
    return race->wait();
}

}  // namespace tarvik
