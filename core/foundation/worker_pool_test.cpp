#include "foundation/worker_pool.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <stdexcept>

namespace tarvik {
namespace {

TEST(WorkerPool, RunsEveryJobOnAtMostItsThreads) {
    std::atomic<int> running = 0;
    std::atomic<int> most = 0;
    std::atomic<int> done = 0;
    std::promise<void> finished;
    {
        WorkerPool pool(3);
        EXPECT_EQ(pool.threadCount(), 3u);
        for (int i = 0; i < 50; ++i) {
            pool.submit([&] {
                const int now = ++running;
                int seen = most.load();
                while (now > seen && !most.compare_exchange_weak(seen, now)) {
                }
                --running;
                if (++done == 50) finished.set_value();
            });
        }
        finished.get_future().wait();
    }
    EXPECT_EQ(done, 50);
    EXPECT_LE(most, 3);
    EXPECT_EQ(WorkerPool(0).threadCount(), 1u);
}

TEST(WorkerPool, AFailingJobLeavesThePoolWorking) {
    WorkerPool pool(1);
    pool.submit([] { throw std::runtime_error("failed"); });
    std::promise<int> next;
    pool.submit([&] { next.set_value(7); });
    EXPECT_EQ(next.get_future().get(), 7);
}

TEST(WorkerPool, DestructionWaitsForRunningJobs) {
    std::atomic<bool> finished = false;
    std::promise<void> started;
    std::promise<void> release;
    auto pool = std::make_unique<WorkerPool>(1);
    pool->submit([&] {
        started.set_value();
        release.get_future().wait();
        finished = true;
    });
    started.get_future().wait();
    auto destroying = std::async(std::launch::async, [&] { pool.reset(); });
    release.set_value();
    destroying.get();
    EXPECT_TRUE(finished);
}

TEST(WorkerPool, AClosedPoolWaitsForItsRunningJobAndDropsLaterOnes) {
    std::atomic<int> ran = 0;
    std::promise<void> started;
    std::promise<void> release;
    WorkerPool pool(1);
    pool.submit([&] {
        started.set_value();
        release.get_future().wait();
        ++ran;
    });
    started.get_future().wait();
    auto closing = std::async(std::launch::async, [&] { pool.close(); });
    release.set_value();
    closing.get();
    EXPECT_EQ(ran, 1) << "the close waited for the running job";
    // Work handed over after the close, by a user the owner could not stop first, goes nowhere.
    pool.submit([&] { ++ran; });
    pool.close();
    EXPECT_EQ(ran, 1);
}

}  // namespace
}  // namespace tarvik
