#pragma once

// Waiting for the main thread from a worker, in a way the quit can end.

#include <condition_variable>
#include <exception>
#include <memory>
#include <mutex>
#include <optional>
#include <stop_token>
#include <type_traits>
#include <utility>

#include "foundation/executor.hpp"

namespace tarvik {

// Like MainExecutor::invoke() for work that gives a value, but a stop of `stop` ends the wait at
// once and gives none; work that has not begun by then never runs. Work that refers to the
// caller's frame needs `stop` requested on the executor's own thread, so it cannot begin meanwhile.
template <class F>
auto invokeUnlessStopped(MainExecutor& main, F&& work, std::stop_token stop)
    -> std::optional<std::invoke_result_t<F>> {
    using R = std::invoke_result_t<F>;
    if (stop.stop_requested()) return std::nullopt;
    if (main.isCurrent()) return std::forward<F>(work)();
    struct Wait {
        std::mutex mutex;
        std::condition_variable_any done;
        std::optional<R> value;
        std::exception_ptr error;
        bool finished = false;
    };
    const auto wait = std::make_shared<Wait>();
    main.post([wait, stop, work = std::forward<F>(work)]() mutable {
        if (stop.stop_requested()) return;
        std::optional<R> value;
        std::exception_ptr error;
        try {
            value.emplace(work());
        } catch (...) {
            error = std::current_exception();
        }
        std::lock_guard lock(wait->mutex);
        wait->value = std::move(value);
        wait->error = error;
        wait->finished = true;
        wait->done.notify_all();
    });
    std::unique_lock lock(wait->mutex);
    wait->done.wait(lock, stop, [&wait] { return wait->finished; });
    if (!wait->finished) return std::nullopt;
    if (wait->error) std::rethrow_exception(wait->error);
    return std::move(wait->value);
}

}  // namespace tarvik
