// The quit signals are read away from the main thread: each one asks for the quit, and a quit
// that has not ended the process within its bound is ended by the watch.

#include "quit_signal_watch.hpp"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/signalfd.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <thread>

namespace tarvik {
namespace {

using namespace std::chrono_literals;

// SIGUSR2 stands in for the quit signals: blocked in this thread, and so in the watch's, it
// reaches only the descriptor.
class QuitSignalWatchTest : public ::testing::Test {
protected:
    void SetUp() override {
        sigemptyset(&signals);
        sigaddset(&signals, SIGUSR2);
        pthread_sigmask(SIG_BLOCK, &signals, &previous);
        descriptor = signalfd(-1, &signals, SFD_CLOEXEC | SFD_NONBLOCK);
        ASSERT_GE(descriptor, 0);
    }
    void TearDown() override {
        ::close(descriptor);
        pthread_sigmask(SIG_SETMASK, &previous, nullptr);
    }

    static bool within(std::chrono::milliseconds limit, const std::function<bool()>& done) {
        const auto until = std::chrono::steady_clock::now() + limit;
        while (!done()) {
            if (std::chrono::steady_clock::now() > until) return false;
            std::this_thread::sleep_for(5ms);
        }
        return true;
    }

    sigset_t signals{};
    sigset_t previous{};
    int descriptor = -1;
    std::atomic<int> asked{0};
    std::atomic<int> overdue{0};
};

TEST_F(QuitSignalWatchTest, EachSignalAsksForTheQuitAndAQuitThatEndsInTimeIsLeftAlone) {
    {
        const QuitSignalWatch watch(descriptor, 200ms, [this] { ++asked; }, [this] { ++overdue; });
        EXPECT_EQ(asked, 0);
        ::kill(::getpid(), SIGUSR2);
        ASSERT_TRUE(within(10s, [this] { return asked == 1; }));
        ::kill(::getpid(), SIGUSR2);
        ASSERT_TRUE(within(10s, [this] { return asked == 2; }));
        // The quit ended before its bound: the watch goes with it.
    }
    std::this_thread::sleep_for(300ms);
    EXPECT_EQ(overdue, 0);
}

TEST_F(QuitSignalWatchTest, AQuitStillRunningAtItsBoundIsEnded) {
    std::chrono::steady_clock::time_point askedAt;
    std::atomic<std::chrono::steady_clock::rep> overdueAfter{0};
    const QuitSignalWatch watch(
        descriptor, 200ms, [&] { askedAt = std::chrono::steady_clock::now(); ++asked; },
        [&] {
            overdueAfter = (std::chrono::steady_clock::now() - askedAt).count();
            ++overdue;
        });
    // No quit asked: nothing is overdue, however long the main thread works.
    std::this_thread::sleep_for(300ms);
    EXPECT_EQ(overdue, 0);
    ::kill(::getpid(), SIGUSR2);
    ASSERT_TRUE(within(10s, [this] { return overdue == 1; }));
    EXPECT_EQ(asked, 1);
    EXPECT_GE(std::chrono::steady_clock::duration(overdueAfter.load()), 200ms);
}

}  // namespace
}  // namespace tarvik
