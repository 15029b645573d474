#include "foundation/timer_service.hpp"

#include <gtest/gtest.h>

#include <future>
#include <memory>
#include <vector>

namespace tarvik {
namespace {

TEST(SystemTimerService, RunsDueActionsInDeadlineOrder) {
    SystemTimerService timers;
    std::mutex mutex;
    std::vector<int> order;
    std::promise<void> last;
    // The gap is far wider than the time between the two calls on a loaded or instrumented machine.
    timers.schedule(0.5, [&] {
        std::lock_guard lock(mutex);
        order.push_back(2);
        last.set_value();
    });
    timers.schedule(0, [&] {
        std::lock_guard lock(mutex);
        order.push_back(1);
    });
    last.get_future().wait();
    std::lock_guard lock(mutex);
    EXPECT_EQ(order, (std::vector<int>{1, 2}));
}

TEST(SystemTimerService, CancelledAndDroppedTimersNeverRun) {
    auto ran = std::make_shared<std::atomic<int>>(0);
    {
        SystemTimerService timers;
        // Due well after the cancel below, however slowly this thread runs.
        const auto cancelled = timers.schedule(0.5, [ran] { ++*ran; });
        EXPECT_TRUE(timers.cancel(cancelled));
        EXPECT_FALSE(timers.cancel(cancelled));
        timers.schedule(3600, [ran] { ++*ran; });  // still waiting when the service goes
        // A timer that does run proves the thread went past the cancelled one's deadline.
        std::promise<void> later;
        timers.schedule(0.6, [&] { later.set_value(); });
        later.get_future().wait();
    }
    EXPECT_EQ(*ran, 0);
}

TEST(SystemTimerService, ActionsMayScheduleMore) {
    SystemTimerService timers;
    std::promise<void> second;
    timers.schedule(0, [&] { timers.schedule(0, [&] { second.set_value(); }); });
    second.get_future().wait();
}

TEST(TimerService, SleepEndsAtItsTimeOrAtStop) {
    SystemTimerService timers;
    EXPECT_TRUE(timers.sleep(0, {}));
    EXPECT_TRUE(timers.sleep(0.01, {}));

    std::stop_source stop;
    auto sleeping = std::async(std::launch::async, [&] { return timers.sleep(3600, stop.get_token()); });
    stop.request_stop();
    EXPECT_FALSE(sleeping.get());

    std::stop_source already;
    already.request_stop();
    EXPECT_FALSE(timers.sleep(3600, already.get_token()));
}

}  // namespace
}  // namespace tarvik
