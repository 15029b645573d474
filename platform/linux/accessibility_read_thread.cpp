#include "platform/linux/accessibility_read_thread.hpp"

#include <pthread.h>

#include <atomic>
#include <future>
#include <memory>

#include "foundation/hand_over.hpp"

namespace tarvik {

namespace {

struct Block {
    std::function<void()> work;
    std::shared_ptr<std::atomic<bool>> stopped;
};

gboolean runBlock(gpointer data) {
    handOverReceived(data);
    auto* block = static_cast<Block*>(data);
    // Blocks the loop meets after the stop block in the same turn are dropped too.
    if (!block->stopped->load()) block->work();
    return G_SOURCE_REMOVE;
}

// A block that never ran is freed on whichever thread drops its source.
void deleteBlock(gpointer data) {
    handOverReceived(data);
    delete static_cast<Block*>(data);
}

}  // namespace

AccessibilityReadThread::AccessibilityReadThread(std::string name)
    : name_(std::move(name)), context_(g_main_context_new()), loop_(g_main_loop_new(context_, FALSE)) {
    std::promise<void> running;
    std::future<void> started = running.get_future();
    thread_ = std::thread([this, &running] {
        pthread_setname_np(pthread_self(), name_.substr(0, 15).c_str());
        g_main_context_push_thread_default(context_);
        // The first block run by the loop tells the constructor that the loop is there.
        GSource* ready = g_idle_source_new();
        g_source_set_callback(
            ready, [](gpointer data) -> gboolean { static_cast<std::promise<void>*>(data)->set_value(); return G_SOURCE_REMOVE; },
            &running, nullptr);
        g_source_attach(ready, context_);
        g_source_unref(ready);
        g_main_loop_run(loop_);
        g_main_context_pop_thread_default(context_);
    });
    started.wait();
}

AccessibilityReadThread::~AccessibilityReadThread() {
    stop();
    if (thread_.joinable()) thread_.join();
    g_main_loop_unref(loop_);
    g_main_context_unref(context_);
}

void AccessibilityReadThread::perform(std::function<void()> block) {
    GSource* source = g_idle_source_new();
    g_source_set_priority(source, G_PRIORITY_DEFAULT);
    auto* handed = new Block{std::move(block), stopped_};
    g_source_set_callback(source, runBlock, handed, deleteBlock);
    handOverSent(handed);
    g_source_attach(source, context_);
    g_source_unref(source);
}

void AccessibilityReadThread::stop() {
    perform([loop = loop_, stopped = stopped_] {
        stopped->store(true);
        g_main_loop_quit(loop);
    });
}

}  // namespace tarvik
