#include "qt_main_executor.hpp"

#include <QElapsedTimer>
#include <QGuiApplication>

#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "support/gui_application.hpp"

namespace tarvik {
namespace {

// Tells the thread its holder ends on.
struct EndsOn {
    std::thread::id* thread;
    ~EndsOn() { *thread = std::this_thread::get_id(); }
};

// What each posting thread wrote before posting is there for the work, each thread's work runs in
// its order on the main thread, and the work with what it holds ends there.
TEST(QtMainExecutorTest, WorkFromOtherThreadsRunsInOrderOnTheMainThreadAndEndsThere) {
    testing::guiApplication();
    QtMainExecutor main;
    constexpr int threads = 2;
    constexpr int items = 1000;
    struct Item {
        int thread = 0;
        int index = 0;
    };
    std::vector<Item> ran;
    std::vector<std::thread::id> endedOn(threads * items);
    bool onlyMain = true;
    std::vector<std::thread> posters;
    for (int thread = 0; thread < threads; ++thread) {
        posters.emplace_back([&, thread] {
            for (int index = 0; index < items; ++index) {
                auto written = std::make_shared<Item>();
                written->thread = thread;
                written->index = index;
                // Only the work holds it.
                auto holder = std::make_unique<EndsOn>(EndsOn{&endedOn[thread * items + index]});
                main.post([&, written, holder = std::shared_ptr<EndsOn>(std::move(holder))] {
                    onlyMain = onlyMain && main.isCurrent();
                    ran.push_back(*written);
                });
            }
        });
    }
    // Run while they post: a join before would order everything they wrote before the work.
    QElapsedTimer elapsed;
    elapsed.start();
    while (ran.size() < static_cast<size_t>(threads * items) && elapsed.elapsed() < 20'000) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    }
    for (std::thread& poster : posters) poster.join();

    ASSERT_EQ(ran.size(), static_cast<size_t>(threads * items));
    EXPECT_TRUE(onlyMain);
    std::vector<int> next(threads, 0);
    for (const Item& item : ran) EXPECT_EQ(item.index, next[item.thread]++) << "thread " << item.thread;
    for (const std::thread::id& thread : endedOn) EXPECT_EQ(thread, std::this_thread::get_id());
}

}  // namespace
}  // namespace tarvik
