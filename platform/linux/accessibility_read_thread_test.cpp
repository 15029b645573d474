#include "platform/linux/accessibility_read_thread.hpp"

#include <gtest/gtest.h>

#include <future>
#include <mutex>
#include <vector>

namespace tarvik {
namespace {

TEST(AccessibilityReadThreadTest, RunsBlocksInOrderOnItsOwnThread) {
    AccessibilityReadThread reads("Tarvik focused window reads");
    std::mutex mutex;
    std::vector<int> order;
    std::promise<std::thread::id> ranOn;
    for (int index = 0; index < 50; ++index) {
        reads.perform([&, index] {
            std::lock_guard lock(mutex);
            order.push_back(index);
        });
    }
    reads.perform([&] { ranOn.set_value(std::this_thread::get_id()); });
    EXPECT_NE(ranOn.get_future().get(), std::this_thread::get_id());
    std::lock_guard lock(mutex);
    ASSERT_EQ(order.size(), 50U);
    for (int index = 0; index < 50; ++index) EXPECT_EQ(order[index], index);
}

TEST(AccessibilityReadThreadTest, BlocksAfterStopNeverRun) {
    bool ranLate = false;
    {
        AccessibilityReadThread reads("Tarvik input activity reads");
        reads.perform([&] {
            reads.stop();
            reads.perform([&] { ranLate = true; });
        });
    }
    EXPECT_FALSE(ranLate);
}

}  // namespace
}  // namespace tarvik
