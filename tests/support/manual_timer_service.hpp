#pragma once

#include <condition_variable>
#include <mutex>
#include <vector>

#include "capture/capture_timer.hpp"

namespace tarvik::testing {

// A capture timer whose time moves only when the test advances it. Sleepers wake once the time
// reaches their deadline, or when their stop is requested.
class ManualCaptureTimer final : public CaptureTimer {
public:
    bool sleep(double seconds, std::stop_token stop) override;

    void advance(double seconds);
    // Blocks until at least `count` sleepers are waiting.
    void waitForSleepers(size_t count);
    // Blocks until `count` sleeps have been asked for in all (each has its deadline by then;
    // sleeps stopped before they began are not counted).
    void waitForRequests(size_t count);
    size_t sleepers() const;
    // Every duration asked for, in order (sleeps stopped before they began are not counted).
    std::vector<double> requestedSleeps() const;

private:
    mutable std::mutex mutex_;
    std::condition_variable_any changed_;
    double now_ = 0;
    size_t sleepers_ = 0;
    std::vector<double> requested_;
};

}  // namespace tarvik::testing
