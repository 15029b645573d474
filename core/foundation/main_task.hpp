#pragma once

// Coroutines that run on the main executor: a main-thread operation that has to wait (for a
// read, a store, a timer) suspends instead of blocking, hands the blocking part to a worker,
// and resumes on the main executor when it is done, so other main-thread work runs meanwhile.

#include <atomic>
#include <coroutine>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <stop_token>
#include <type_traits>
#include <utility>

#include "foundation/executor.hpp"
#include "foundation/timer_service.hpp"

namespace tarvik {

template <class T = void>
class MainTask;

namespace detail {

struct MainTaskPromiseBase {
    std::coroutine_handle<> continuation;
    std::exception_ptr error;
    bool detached = false;

    std::suspend_always initial_suspend() noexcept { return {}; }

    struct FinalAwaiter {
        bool await_ready() noexcept { return false; }
        template <class Promise>
        std::coroutine_handle<> await_suspend(std::coroutine_handle<Promise> handle) noexcept {
            MainTaskPromiseBase& promise = handle.promise();
            if (promise.continuation) return promise.continuation;
            if (promise.detached) handle.destroy();
            return std::noop_coroutine();
        }
        void await_resume() noexcept {}
    };
    FinalAwaiter final_suspend() noexcept { return {}; }
    void unhandled_exception() noexcept { error = std::current_exception(); }
};

template <class T>
struct MainTaskPromise : MainTaskPromiseBase {
    std::optional<T> value;
    MainTask<T> get_return_object() noexcept;
    template <class U>
    void return_value(U&& result) {
        value.emplace(std::forward<U>(result));
    }
    T take() {
        if (error) std::rethrow_exception(error);
        return std::move(*value);
    }
};

template <>
struct MainTaskPromise<void> : MainTaskPromiseBase {
    MainTask<void> get_return_object() noexcept;
    void return_void() noexcept {}
    void take() {
        if (error) std::rethrow_exception(error);
    }
};

}  // namespace detail

// A lazy coroutine: nothing runs until it is awaited (the awaiting coroutine resumes when it
// ends, with its result or its exception) or detached.
template <class T>
class [[nodiscard]] MainTask {
public:
    using promise_type = detail::MainTaskPromise<T>;
    using Handle = std::coroutine_handle<promise_type>;

    explicit MainTask(Handle handle) noexcept : handle_(handle) {}
    MainTask(MainTask&& other) noexcept : handle_(std::exchange(other.handle_, {})) {}
    MainTask& operator=(MainTask&& other) noexcept {
        if (this != &other) {
            if (handle_) handle_.destroy();
            handle_ = std::exchange(other.handle_, {});
        }
        return *this;
    }
    MainTask(const MainTask&) = delete;
    MainTask& operator=(const MainTask&) = delete;
    ~MainTask() {
        if (handle_) handle_.destroy();
    }

    bool await_ready() const noexcept { return false; }
    std::coroutine_handle<> await_suspend(std::coroutine_handle<> awaiting) noexcept {
        handle_.promise().continuation = awaiting;
        return handle_;
    }
    T await_resume() { return handle_.promise().take(); }

    // Runs the task now, on the calling thread, up to its first suspension; it then goes on by
    // itself and frees itself when it ends. An exception it ends with is lost: detach only
    // tasks that handle their own failures.
    void detach() && {
        Handle handle = std::exchange(handle_, {});
        handle.promise().detached = true;
        handle.resume();
    }

private:
    Handle handle_;
};

namespace detail {

template <class T>
MainTask<T> MainTaskPromise<T>::get_return_object() noexcept {
    return MainTask<T>(std::coroutine_handle<MainTaskPromise<T>>::from_promise(*this));
}

inline MainTask<void> MainTaskPromise<void>::get_return_object() noexcept {
    return MainTask<void>(std::coroutine_handle<MainTaskPromise<void>>::from_promise(*this));
}

}  // namespace detail

// Runs a job away from the main thread (a worker pool's submit, or the test's executor).
using BlockingWorkRunner = std::function<void(std::function<void()>)>;

// Awaits `work()` run by `runner`, resuming on `main` with its result or exception. What the
// work captures by reference must live in the awaiting coroutine's frame, which stays
// suspended until the work has finished. Capture only pointers, references and plain values:
// GCC 12 can destroy a temporary in a co_await expression twice, which breaks a captured
// shared_ptr; keep owners in named locals of the coroutine instead.
template <class F>
auto runBlocking(const BlockingWorkRunner& runner, MainExecutor& main, F work) {
    using R = std::invoke_result_t<F&>;
    struct Awaiter {
        const BlockingWorkRunner& runner;
        MainExecutor& main;
        F work;
        std::conditional_t<std::is_void_v<R>, bool, std::optional<R>> result{};
        std::exception_ptr error{};

        bool await_ready() const noexcept { return false; }
        void await_suspend(std::coroutine_handle<> handle) {
            runner([this, handle] {
                try {
                    if constexpr (std::is_void_v<R>) {
                        work();
                        result = true;
                    } else {
                        result.emplace(work());
                    }
                } catch (...) {
                    error = std::current_exception();
                }
                main.post([handle] { handle.resume(); });
            });
        }
        R await_resume() {
            if (error) std::rethrow_exception(error);
            if constexpr (!std::is_void_v<R>) return std::move(*result);
        }
    };
    return Awaiter{runner, main, std::move(work)};
}

// Awaits `seconds` on `timer` and resumes on `main`: true when the time passed, false when
// `stop` was requested first (at once when it already was).
inline auto sleepOnMain(TimerService& timer, MainExecutor& main, double seconds, std::stop_token stop) {
    struct Shared {
        std::atomic<bool> finished = false;
        bool fired = false;
    };
    struct Awaiter {
        TimerService& timer;
        MainExecutor& main;
        double seconds;
        std::stop_token stop;
        std::shared_ptr<Shared> shared = std::make_shared<Shared>();
        std::optional<std::stop_callback<std::function<void()>>> onStop{};
        TimerService::TimerID timerID = 0;

        bool await_ready() const noexcept { return stop.stop_requested(); }
        void await_suspend(std::coroutine_handle<> handle) {
            MainExecutor* executor = &main;
            timerID = timer.schedule(seconds, [shared = shared, executor, handle] {
                if (shared->finished.exchange(true)) return;
                shared->fired = true;
                executor->post([handle] { handle.resume(); });
            });
            onStop.emplace(stop, std::function<void()>([shared = shared, executor, handle] {
                if (shared->finished.exchange(true)) return;
                executor->post([handle] { handle.resume(); });
            }));
        }
        bool await_resume() {
            onStop.reset();
            if (!shared->fired && timerID != 0) timer.cancel(timerID);
            return shared->fired;
        }
    };
    return Awaiter{timer, main, seconds, std::move(stop)};
}

}  // namespace tarvik
