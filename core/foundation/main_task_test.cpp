#include "foundation/main_task.hpp"

#include <gtest/gtest.h>

#include <stdexcept>
#include <vector>

#include "support/fake_capture_loop.hpp"

namespace tarvik {
namespace {

using testing::ManualLoopTimer;
using testing::runOn;

MainTask<int> doubled(const BlockingWorkRunner& runner, MainExecutor& main, int value) {
    const int result = co_await runBlocking(runner, main, [value] { return value * 2; });
    co_return result;
}

MainTask<void> collect(const BlockingWorkRunner& runner, MainExecutor& main, std::vector<std::string>& steps) {
    steps.push_back("before");
    steps.push_back(std::to_string(co_await doubled(runner, main, 21)));
    try {
        co_await runBlocking(runner, main, [] { throw std::runtime_error("no disk"); });
    } catch (const std::runtime_error& error) {
        steps.push_back(error.what());
    }
}

TEST(MainTask, BlockingWorkResumesOnTheExecutorWithItsResultOrError) {
    ManualExecutor main;
    const BlockingWorkRunner runner = runOn(main);
    std::vector<std::string> steps;
    collect(runner, main, steps).detach();
    // Suspended at the first hand-over: the caller goes on at once.
    EXPECT_EQ(steps, std::vector<std::string>{"before"});
    main.drain();
    EXPECT_EQ(steps, (std::vector<std::string>{"before", "42", "no disk"}));
}

MainTask<void> sleepThen(TimerService& timer, MainExecutor& main, double seconds, std::stop_token stop,
                         std::optional<bool>& fired) {
    fired = co_await sleepOnMain(timer, main, seconds, stop);
}

TEST(MainTask, SleepEndsWhenTheTimeComesOrWhenStopped) {
    ManualExecutor main;
    auto clock = std::make_shared<ManualClock>();
    ManualLoopTimer timer(clock);

    std::optional<bool> fired;
    sleepThen(timer, main, 15, {}, fired).detach();
    timer.advance(14);
    main.drain();
    EXPECT_FALSE(fired);
    timer.advance(1);
    main.drain();
    EXPECT_EQ(fired, true);

    std::stop_source stop;
    sleepThen(timer, main, 15, stop.get_token(), fired = std::nullopt).detach();
    stop.request_stop();
    main.drain();
    EXPECT_EQ(fired, false);
    EXPECT_EQ(timer.waiting(), 0u);

    sleepThen(timer, main, 15, stop.get_token(), fired = std::nullopt).detach();
    EXPECT_EQ(fired, false);
}

}  // namespace
}  // namespace tarvik
