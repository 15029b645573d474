#include "foundation/executor.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <typeinfo>
#include <vector>

#include "foundation/error.hpp"
#include "foundation/log.hpp"

namespace tarvik {
namespace {

TEST(ManualExecutor, RunsWorkOnlyWhenDrainedInOrderIncludingWorkPostedWhileDraining) {
    ManualExecutor main;
    std::vector<int> ran;
    main.post([&] { ran.push_back(1); });
    main.post([&] {
        ran.push_back(2);
        main.post([&] { ran.push_back(4); });
    });
    main.post([&] { ran.push_back(3); });
    EXPECT_TRUE(ran.empty());
    EXPECT_EQ(main.pending(), 3u);

    EXPECT_EQ(main.drain(), 4u);
    EXPECT_EQ(ran, (std::vector<int>{1, 2, 3, 4}));
    EXPECT_EQ(main.pending(), 0u);
    EXPECT_EQ(main.drain(), 0u);
}

TEST(ManualExecutor, InvokeOnTheMainThreadRunsAtOnce) {
    ManualExecutor main;
    EXPECT_TRUE(main.isCurrent());
    EXPECT_EQ(main.invoke([] { return 5; }), 5);
    EXPECT_EQ(main.pending(), 0u);
}

TEST(ManualExecutor, WorkerHopsToTheMainThreadAndBack) {
    ManualExecutor main;
    const std::thread::id testThread = std::this_thread::get_id();
    std::atomic<bool> workerSawMainAsCurrent{true};
    std::thread::id ranOn;
    int result = 0;

    std::thread worker([&] {
        workerSawMainAsCurrent = main.isCurrent();
        result = main.invoke([&] {
            ranOn = std::this_thread::get_id();
            return 41 + 1;
        });
    });
    EXPECT_EQ(main.drainWaiting(), 1u);
    worker.join();

    EXPECT_FALSE(workerSawMainAsCurrent);
    EXPECT_EQ(ranOn, testThread);
    EXPECT_EQ(result, 42);
}

TEST(ManualExecutor, InvokeCarriesExceptionsBackToTheWorker) {
    ManualExecutor main;
    std::string caught;
    std::thread worker([&] {
        try {
            main.invoke([]() -> int { throw std::runtime_error("state changed meanwhile"); });
        } catch (const std::runtime_error& error) {
            caught = error.what();
        }
    });
    EXPECT_EQ(main.drainWaiting(), 1u);
    worker.join();
    EXPECT_EQ(caught, "state changed meanwhile");
}

TEST(ManualExecutor, PostedWorkThatThrowsReachesTheDrainingTest) {
    ManualExecutor main;
    bool laterRan = false;
    main.post([] { throw std::logic_error("bug"); });
    main.post([&] { laterRan = true; });
    EXPECT_THROW(main.drain(), std::logic_error);
    EXPECT_EQ(main.pending(), 1u);
    EXPECT_EQ(main.drain(), 1u);
    EXPECT_TRUE(laterRan);
}

TEST(SerialQueue, RunsWorkInOrderOnOneThreadOfItsOwn) {
    SerialQueue queue;
    EXPECT_FALSE(queue.isCurrent());
    std::vector<int> ran;  // touched only on the queue
    std::thread::id firstThread;
    bool sameThread = true;
    for (int i = 0; i < 200; ++i) {
        queue.post([&, i] {
            if (i == 0) firstThread = std::this_thread::get_id();
            sameThread = sameThread && std::this_thread::get_id() == firstThread && queue.isCurrent();
            ran.push_back(i);
        });
    }
    std::vector<int> seen = queue.sync([&] { return ran; });
    ASSERT_EQ(seen.size(), 200u);
    for (int i = 0; i < 200; ++i) EXPECT_EQ(seen[i], i);
    EXPECT_TRUE(sameThread);
    EXPECT_NE(firstThread, std::this_thread::get_id());
}

TEST(SerialQueue, SyncReturnsResultsAndExceptionsAndNestsWithoutDeadlock) {
    SerialQueue queue;
    EXPECT_EQ(queue.sync([] { return std::string("done"); }), "done");
    EXPECT_THROW(queue.sync([]() -> int { throw std::out_of_range("no such row"); }), std::out_of_range);
    EXPECT_EQ(queue.sync([&] { return queue.sync([&] { return queue.isCurrent() ? 7 : -1; }) + 1; }), 8);
    queue.sync([] {});  // still alive after the throw
}

std::mutex capturedMutex;
std::vector<std::string> captured;

void captureLine(std::string_view, std::string_view, LogLevel level, std::string_view message) {
    std::lock_guard lock(capturedMutex);
    if (level == LogLevel::fault) captured.emplace_back(message);
}

TEST(SerialQueue, PostedWorkThatThrowsIsLoggedAndTheQueueGoesOn) {
    captured.clear();
    setLogSinkForTesting(captureLine);
    {
        SerialQueue queue;
        queue.post([] { throw std::runtime_error("person's note text"); });
        queue.post([] { throw 3; });
        EXPECT_EQ(queue.sync([] { return 1; }), 1);
    }
    setLogSinkForTesting(nullptr);
    ASSERT_EQ(captured.size(), 2u);
    EXPECT_NE(captured[0].find("<private>"), std::string::npos);
    // An exception's message may carry the person's data.
    EXPECT_EQ(captured[0].find("person's note text"), std::string::npos);
}

// Counts the errors that were destroyed on a thread other than the one that caught them.
struct TracedError : Error {
    TracedError(std::thread::id catcher, std::atomic<int>& elsewhere)
        : Error("traced"), catcher(catcher), elsewhere(&elsewhere) {}
    TracedError(const TracedError&) = default;
    ~TracedError() override {
        if (std::this_thread::get_id() != catcher) ++*elsewhere;
    }
    std::thread::id catcher;
    std::atomic<int>* elsewhere;
};

// The caller reads the error it caught and lets it go; the worker must not hold the last reference
// and destroy it meanwhile (a race the thread sanitizer reports on the error's vtable pointer).
TEST(SerialQueue, AnErrorThrownBySyncedWorkEndsOnTheThreadThatCaughtIt) {
    std::atomic<int> elsewhere = 0;
    const std::thread::id caller = std::this_thread::get_id();
    SerialQueue queue;
    for (int round = 0; round < 2000; ++round) {
        try {
            queue.sync([&] { throw TracedError(caller, elsewhere); });
        } catch (const std::exception& error) {
            EXPECT_NE(std::string(typeid(error).name()).find("TracedError"), std::string::npos);
        }
    }
    EXPECT_EQ(queue.sync([] { return 1; }), 1);
    EXPECT_EQ(elsewhere, 0);
}

TEST(SerialQueue, DestructionFinishesTheRunningItemDropsTheRestAndJoins) {
    auto queue = std::make_unique<SerialQueue>();
    std::promise<void> started;
    std::atomic<bool> sawStop{false};
    std::atomic<bool> firstFinished{false};
    std::atomic<bool> secondRan{false};

    queue->post([&, stop = queue->stopToken()] {
        started.set_value();
        // Blocks until destruction asks to stop: shows the item running is waited for.
        std::mutex mutex;
        std::condition_variable_any stopped;
        std::unique_lock lock(mutex);
        stopped.wait(lock, stop, [] { return false; });
        sawStop = stop.stop_requested();
        firstFinished = true;
    });
    queue->post([&] { secondRan = true; });
    auto dropped = std::make_shared<std::packaged_task<int()>>([] { return 1; });
    std::future<int> droppedResult = dropped->get_future();
    queue->post([dropped] { (*dropped)(); });
    dropped.reset();

    started.get_future().wait();
    queue.reset();

    EXPECT_TRUE(sawStop);
    EXPECT_TRUE(firstFinished);
    EXPECT_FALSE(secondRan);
    // A caller waiting in sync() on dropped work is released with an error, not left hanging.
    EXPECT_THROW(droppedResult.get(), std::future_error);
}

}  // namespace
}  // namespace tarvik
