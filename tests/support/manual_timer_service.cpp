#include "support/manual_timer_service.hpp"

#include <algorithm>

namespace tarvik::testing {

TimerService::TimerID ManualTimerService::schedule(double seconds, std::function<void()> action) {
    std::lock_guard lock(mutex_);
    const TimerID id = nextID_++;
    timers_.emplace(std::make_pair(now_ + std::max(0.0, seconds), id), std::move(action));
    delays_.push_back(seconds);
    changed_.notify_all();
    return id;
}

bool ManualTimerService::cancel(TimerID id) {
    std::lock_guard lock(mutex_);
    const auto timer = std::find_if(timers_.begin(), timers_.end(), [&](const auto& entry) { return entry.first.second == id; });
    if (timer == timers_.end()) return false;
    timers_.erase(timer);
    changed_.notify_all();
    return true;
}

void ManualTimerService::advance(double seconds) {
    std::unique_lock lock(mutex_);
    now_ += seconds;
    // One at a time, so that an action may schedule or cancel timers.
    while (!timers_.empty() && timers_.begin()->first.first <= now_) {
        std::function<void()> action = std::move(timers_.begin()->second);
        timers_.erase(timers_.begin());
        changed_.notify_all();
        lock.unlock();
        action();
        lock.lock();
    }
}

void ManualTimerService::waitForScheduled(size_t count) {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] { return delays_.size() >= count; });
}

void ManualTimerService::waitForWaiting(size_t count) {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] { return timers_.size() >= count; });
}

size_t ManualTimerService::waiting() const {
    std::lock_guard lock(mutex_);
    return timers_.size();
}

std::vector<double> ManualTimerService::scheduledDelays() const {
    std::lock_guard lock(mutex_);
    return delays_;
}

}  // namespace tarvik::testing
