#include "support/manual_capture_timer.hpp"

namespace tarvik::testing {

bool ManualCaptureTimer::sleep(double seconds, std::stop_token stop) {
    std::unique_lock lock(mutex_);
    // A sleep stopped before it began (the timer of a race already decided) leaves no trace;
    // checked under the lock, so a count taken after the stop never includes it.
    if (stop.stop_requested()) return false;
    requested_.push_back(seconds);
    const double deadline = now_ + seconds;
    ++sleepers_;
    changed_.notify_all();
    const bool reached = changed_.wait(lock, stop, [&] { return now_ >= deadline; });
    --sleepers_;
    changed_.notify_all();
    return reached;
}

void ManualCaptureTimer::advance(double seconds) {
    std::lock_guard lock(mutex_);
    now_ += seconds;
    changed_.notify_all();
}

void ManualCaptureTimer::waitForSleepers(size_t count) {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] { return sleepers_ >= count; });
}

void ManualCaptureTimer::waitForRequests(size_t count) {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] { return requested_.size() >= count; });
}

size_t ManualCaptureTimer::sleepers() const {
    std::lock_guard lock(mutex_);
    return sleepers_;
}

std::vector<double> ManualCaptureTimer::requestedSleeps() const {
    std::lock_guard lock(mutex_);
    return requested_;
}

}  // namespace tarvik::testing
