#pragma once

// The calls of one brain in flight, by request id: every child process and outside request of a
// call starts through here, and cancelling a request stops what it started and refuses what it
// would start next. Copies of a brain share one controller.

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <stop_token>
#include <unordered_map>
#include <vector>

#include "foundation/child_process.hpp"
#include "foundation/uuid.hpp"

namespace tarvik {

class CodexProcessController {
public:
    // An outside exchange a call starts (an HTTP request): resumed once, cancellable from any thread.
    class DataTask {
    public:
        virtual ~DataTask() = default;
        virtual void resume() = 0;
        virtual void cancel() = 0;
    };

    // How long a stopped child gets between SIGTERM and SIGKILL.
    explicit CodexProcessController(double terminationGrace = 2) : terminationGrace_(terminationGrace) {}

    // Registers the request with a fresh state (replacing any under that id).
    void begin(const Uuid& requestID);

    // Starts the child when the request is registered and not cancelled; nullptr (nothing
    // started) otherwise. Throws what ChildProcess::start throws; the request is then unchanged.
    // A cancellation that arrives while the child starts stops it as soon as it runs.
    std::shared_ptr<ChildProcess> launch(const ChildProcessOptions& options, const Uuid& requestID);
    // Resumes the task when the request is registered and not cancelled; false (the task never
    // resumed) otherwise.
    bool launch(const std::shared_ptr<DataTask>& task, const Uuid& requestID);

    bool isCancellationRequested(const Uuid& requestID) const;
    // Forgets the request.
    void finish(const Uuid& requestID);

    // Marks the request cancelled and stops its child (SIGTERM, SIGKILL after the grace) and its
    // tasks. Does nothing for a request that is not registered.
    void cancel(const Uuid& requestID);
    // Cancels the most recently begun request that has not finished.
    void cancelCurrent();
    // Cancels every registered request; requests begun afterwards start fresh.
    void cancelAll();
    // For a process that is ending: cancels every registered request, kills its child at once
    // (no grace: nothing of its run is kept) and cancels its tasks; a child whose launch is under
    // way is killed as it starts.
    void endAll();

    // Cancels exactly this request when `stop` is triggered, while the returned object lives:
    // how a caller (the chat's Stop) ends its own call and no other.
    [[nodiscard]] std::unique_ptr<std::stop_callback<std::function<void()>>> cancelOnStop(std::stop_token stop,
                                                                                        const Uuid& requestID);

private:
    struct RequestState {
        bool cancellationRequested = false;
        std::shared_ptr<ChildProcess> process;
        std::vector<std::shared_ptr<DataTask>> httpTasks;
    };

    // Under the lock: marks the request and copies its state; nothing when it is not registered.
    std::optional<RequestState> markCancelled(const Uuid& requestID);
    void stop(const RequestState& state) const;

    const double terminationGrace_;
    bool ending_ = false;
    mutable std::mutex mutex_;
    std::unordered_map<Uuid, RequestState> requests_;
    std::vector<Uuid> requestOrder_;
};

}  // namespace tarvik
