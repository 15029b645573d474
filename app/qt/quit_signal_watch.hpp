#pragma once

// The quit signals, read on a thread of their own. The main thread can be busy for a long time
// (laying out a title of many megabytes that a state file held), and a quit asked for then is
// still honoured within its bound.

#include <chrono>
#include <functional>
#include <thread>

namespace tarvik {

class QuitSignalWatch {
public:
    // Reads `signalDescriptor` (a signalfd of signals every thread blocks; the watch does not own
    // it). Each signal read calls `asked` on the watch's thread, which must hand the quit to the
    // main thread. Once asked, a process still running `bound` later is ended by `overdue`, called on
    // the watch's thread; it is expected not to return.
    QuitSignalWatch(int signalDescriptor, std::chrono::milliseconds bound, std::function<void()> asked,
                    std::function<void()> overdue);
    // Stops watching: neither callback runs after it returns.
    ~QuitSignalWatch();

    QuitSignalWatch(const QuitSignalWatch&) = delete;
    QuitSignalWatch& operator=(const QuitSignalWatch&) = delete;

private:
    void watch(int signalDescriptor);

    const std::chrono::milliseconds bound_;
    const std::function<void()> asked_;
    const std::function<void()> overdue_;
    int stopDescriptor_ = -1;
    std::thread thread_;
};

}  // namespace tarvik
