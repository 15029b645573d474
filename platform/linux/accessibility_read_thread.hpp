#pragma once

// A named thread with a main loop of its own, on which an event source makes every
// accessibility call and receives its observers' callbacks, one block at a time in the order they
// were scheduled. Owned by its source; stopped and joined when it goes.

#include <glib.h>

#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <thread>

namespace tarvik {

class AccessibilityReadThread {
public:
    // Starts the thread; returns once its loop runs. The system sees at most the first 15
    // bytes of the name.
    explicit AccessibilityReadThread(std::string name);
    // Stops the thread (blocks scheduled before run first) and waits for it.
    ~AccessibilityReadThread();
    AccessibilityReadThread(const AccessibilityReadThread&) = delete;
    AccessibilityReadThread& operator=(const AccessibilityReadThread&) = delete;

    const std::string& name() const { return name_; }
    // The thread's main context: GDBus answers and signal subscriptions made from a block land
    // on it.
    GMainContext* context() const { return context_; }

    // Schedules a block; returns at once. A block scheduled after stop() never runs.
    void perform(std::function<void()> block);
    // Schedules the end of the thread; returns at once.
    void stop();

private:
    std::string name_;
    GMainContext* context_;
    GMainLoop* loop_;
    // Set on the thread by the stop block; later blocks see it and do nothing.
    std::shared_ptr<std::atomic<bool>> stopped_ = std::make_shared<std::atomic<bool>>(false);
    std::thread thread_;
};

}  // namespace tarvik
