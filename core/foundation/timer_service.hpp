#pragma once

// Time limits without a thread each: one long-lived thread runs short actions when their time
// comes (a read's limit, a deadline, the pause before a retry). The real service waits on
// CLOCK_BOOTTIME, so a limit keeps running while the machine is suspended.

#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <set>
#include <stop_token>
#include <thread>
#include <utility>

namespace tarvik {

class TimerService {
public:
    using TimerID = uint64_t;

    virtual ~TimerService() = default;

    // Runs `action` once, on the service's thread, when `seconds` have passed (at once for 0 or
    // less), unless cancelled before. Actions must be short and never block: they hand over
    // (wake a waiter, stop a read, queue work). Answers the id to cancel with.
    virtual TimerID schedule(double seconds, std::function<void()> action) = 0;
    // Drops a timer whose action has not started; answers whether it was still waiting. An
    // action that is running already finishes.
    virtual bool cancel(TimerID id) = 0;

    // Blocks the calling thread until `seconds` have passed (true) or `stop` is requested (false).
    bool sleep(double seconds, std::stop_token stop);
};

// The service on CLOCK_BOOTTIME: one thread, started with the first timer, waiting on a timerfd.
// Destruction drops the timers not yet run and joins the thread, so no action runs after it; it
// must not happen inside one of its own actions.
class SystemTimerService final : public TimerService {
public:
    SystemTimerService();
    ~SystemTimerService() override;
    SystemTimerService(const SystemTimerService&) = delete;
    SystemTimerService& operator=(const SystemTimerService&) = delete;

    TimerID schedule(double seconds, std::function<void()> action) override;
    bool cancel(TimerID id) override;

private:
    void run();
    void wake();

    std::mutex mutex_;
    // Waiting timers in the order they are due: (deadline in boot-time nanoseconds, id).
    std::set<std::pair<int64_t, TimerID>> due_;
    std::map<TimerID, std::pair<int64_t, std::function<void()>>> timers_;
    TimerID nextID_ = 1;
    bool stopping_ = false;
    int timerDescriptor_ = -1;
    int wakeDescriptor_ = -1;
    std::thread thread_;
};

}  // namespace tarvik
