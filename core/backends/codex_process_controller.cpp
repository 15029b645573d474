#include "backends/codex_process_controller.hpp"

#include <algorithm>
#include <optional>

namespace tarvik {

void CodexProcessController::begin(const Uuid& requestID) {
    std::lock_guard lock(mutex_);
    requests_[requestID] = RequestState{};
    requestOrder_.push_back(requestID);
}

std::shared_ptr<ChildProcess> CodexProcessController::launch(const ChildProcessOptions& options,
                                                             const Uuid& requestID) {
    {
        std::lock_guard lock(mutex_);
        const auto found = requests_.find(requestID);
        if (found == requests_.end() || found->second.cancellationRequested) return nullptr;
    }
    // Started outside the lock, which the main thread takes to cancel; a cancellation that falls
    // in between is caught below, so the child is either never started or stopped.
    std::shared_ptr<ChildProcess> child = ChildProcess::start(options);
    bool stopNow = true;
    bool ending = false;
    {
        std::lock_guard lock(mutex_);
        const auto found = requests_.find(requestID);
        if (found != requests_.end()) {
            found->second.process = child;
            stopNow = found->second.cancellationRequested;
        }
        ending = ending_;
    }
    if (ending) {
        child->kill();
    } else if (stopNow) {
        child->terminateEventually(terminationGrace_);
    }
    return child;
}

bool CodexProcessController::launch(const std::shared_ptr<DataTask>& task, const Uuid& requestID) {
    std::lock_guard lock(mutex_);
    const auto found = requests_.find(requestID);
    if (found == requests_.end() || found->second.cancellationRequested) return false;
    found->second.httpTasks.push_back(task);
    task->resume();
    return true;
}

bool CodexProcessController::isCancellationRequested(const Uuid& requestID) const {
    std::lock_guard lock(mutex_);
    const auto found = requests_.find(requestID);
    return found != requests_.end() && found->second.cancellationRequested;
}

void CodexProcessController::finish(const Uuid& requestID) {
    // Released after the lock: the last reference to a child ends it, which may wait for it.
    RequestState removed;
    std::lock_guard lock(mutex_);
    if (const auto found = requests_.find(requestID); found != requests_.end()) {
        removed = std::move(found->second);
        requests_.erase(found);
    }
    std::erase(requestOrder_, requestID);
}

void CodexProcessController::cancel(const Uuid& requestID) {
    std::optional<RequestState> copy;
    {
        std::lock_guard lock(mutex_);
        copy = markCancelled(requestID);
    }
    if (copy) stop(*copy);
}

void CodexProcessController::cancelCurrent() {
    std::optional<RequestState> copy;
    {
        std::lock_guard lock(mutex_);
        if (!requestOrder_.empty()) copy = markCancelled(requestOrder_.back());
    }
    if (copy) stop(*copy);
}

std::optional<CodexProcessController::RequestState> CodexProcessController::markCancelled(const Uuid& requestID) {
    const auto found = requests_.find(requestID);
    if (found == requests_.end()) return std::nullopt;
    found->second.cancellationRequested = true;
    return found->second;
}

void CodexProcessController::cancelAll() {
    std::vector<RequestState> copies;
    {
        std::lock_guard lock(mutex_);
        for (auto& [id, state] : requests_) {
            state.cancellationRequested = true;
            copies.push_back(state);
        }
    }
    for (const RequestState& state : copies) stop(state);
}

void CodexProcessController::endAll() {
    std::vector<RequestState> copies;
    {
        std::lock_guard lock(mutex_);
        ending_ = true;
        for (auto& [id, state] : requests_) {
            state.cancellationRequested = true;
            copies.push_back(state);
        }
    }
    for (const RequestState& state : copies) {
        if (state.process) state.process->kill();
        for (const std::shared_ptr<DataTask>& task : state.httpTasks) task->cancel();
    }
}

std::unique_ptr<std::stop_callback<std::function<void()>>> CodexProcessController::cancelOnStop(
    std::stop_token stop, const Uuid& requestID) {
    return std::make_unique<std::stop_callback<std::function<void()>>>(
        std::move(stop), std::function<void()>([this, requestID] { cancel(requestID); }));
}

void CodexProcessController::stop(const RequestState& state) const {
    // After the lock is released: signals and task cancellation never run under it.
    if (state.process) state.process->terminateEventually(terminationGrace_);
    for (const std::shared_ptr<DataTask>& task : state.httpTasks) task->cancel();
}

}  // namespace tarvik
