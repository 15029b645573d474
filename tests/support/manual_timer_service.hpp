#pragma once

#include <condition_variable>
#include <map>
#include <mutex>
#include <vector>

#include "foundation/timer_service.hpp"

namespace tarvik::testing {

// A timer service whose time moves only when the test advances it. Due actions run on the
// advancing thread, in the order of their deadlines (timers due together in the order they were
// scheduled), outside the service's lock.
class ManualTimerService final : public TimerService {
public:
    TimerID schedule(double seconds, std::function<void()> action) override;
    bool cancel(TimerID id) override;

    // Moves the time forward and runs every action due by then (0 runs the ones due now).
    void advance(double seconds);
    // Blocks until at least `count` timers have been scheduled in all.
    void waitForScheduled(size_t count);
    // Blocks until at least `count` timers are waiting.
    void waitForWaiting(size_t count);
    size_t waiting() const;
    // The duration of every timer scheduled, in order.
    std::vector<double> scheduledDelays() const;

private:
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    double now_ = 0;
    TimerID nextID_ = 1;
    // By (deadline, id): the order they run in.
    std::map<std::pair<double, TimerID>, std::function<void()>> timers_;
    std::vector<double> delays_;
};

}  // namespace tarvik::testing
