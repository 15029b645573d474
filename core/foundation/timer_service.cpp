#include "foundation/timer_service.hpp"

#include <poll.h>
#include <sys/eventfd.h>
#include <sys/timerfd.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <condition_variable>
#include <memory>
#include <system_error>
#include <vector>

#include "foundation/log.hpp"

namespace tarvik {

namespace {

int64_t bootTimeNanoseconds() {
    timespec now{};
    clock_gettime(CLOCK_BOOTTIME, &now);
    return static_cast<int64_t>(now.tv_sec) * 1'000'000'000 + now.tv_nsec;
}

int64_t nanoseconds(double seconds) {
    if (!(seconds > 0)) return 0;
    // About 292 years: beyond that a limit means "never" anyway.
    constexpr double longest = 9.2e9;
    return static_cast<int64_t>(std::min(seconds, longest) * 1e9);
}

void drain(int descriptor) {
    uint64_t count = 0;
    while (::read(descriptor, &count, sizeof count) > 0) {
    }
}

}  // namespace

bool TimerService::sleep(double seconds, std::stop_token stop) {
    struct Wake {
        std::mutex mutex;
        std::condition_variable_any changed;
        bool fired = false;
    };
    auto wake = std::make_shared<Wake>();
    const TimerID id = schedule(seconds, [wake] {
        {
            std::lock_guard lock(wake->mutex);
            wake->fired = true;
        }
        wake->changed.notify_all();
    });
    std::unique_lock lock(wake->mutex);
    const bool fired = wake->changed.wait(lock, stop, [&] { return wake->fired; });
    lock.unlock();
    if (!fired) cancel(id);
    return fired;
}

SystemTimerService::SystemTimerService()
    : timerDescriptor_(timerfd_create(CLOCK_BOOTTIME, TFD_CLOEXEC | TFD_NONBLOCK)),
      wakeDescriptor_(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {
    if (timerDescriptor_ < 0 || wakeDescriptor_ < 0) {
        const int error = errno;
        if (timerDescriptor_ >= 0) ::close(timerDescriptor_);
        if (wakeDescriptor_ >= 0) ::close(wakeDescriptor_);
        throw std::system_error(error, std::generic_category(), "timer service");
    }
}

SystemTimerService::~SystemTimerService() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
        due_.clear();
        timers_.clear();
    }
    wake();
    if (thread_.joinable()) thread_.join();
    ::close(timerDescriptor_);
    ::close(wakeDescriptor_);
}

TimerService::TimerID SystemTimerService::schedule(double seconds, std::function<void()> action) {
    const int64_t deadline = bootTimeNanoseconds() + nanoseconds(seconds);
    TimerID id = 0;
    {
        std::lock_guard lock(mutex_);
        id = nextID_++;
        if (stopping_) return id;
        due_.emplace(deadline, id);
        timers_.emplace(id, std::make_pair(deadline, std::move(action)));
        if (!thread_.joinable()) thread_ = std::thread([this] { run(); });
    }
    wake();
    return id;
}

bool SystemTimerService::cancel(TimerID id) {
    std::lock_guard lock(mutex_);
    const auto timer = timers_.find(id);
    if (timer == timers_.end()) return false;
    due_.erase({timer->second.first, id});
    timers_.erase(timer);
    return true;
}

void SystemTimerService::wake() {
    const uint64_t one = 1;
    // Fails only when the counter is about to overflow, and then the thread wakes anyway.
    (void)!::write(wakeDescriptor_, &one, sizeof one);
}

void SystemTimerService::run() {
    for (;;) {
        std::vector<std::function<void()>> actions;
        itimerspec arm{};
        {
            std::lock_guard lock(mutex_);
            if (stopping_) return;
            const int64_t now = bootTimeNanoseconds();
            while (!due_.empty() && due_.begin()->first <= now) {
                const auto timer = timers_.find(due_.begin()->second);
                actions.push_back(std::move(timer->second.second));
                timers_.erase(timer);
                due_.erase(due_.begin());
            }
            if (actions.empty() && !due_.empty()) {
                const int64_t next = due_.begin()->first;
                arm.it_value.tv_sec = static_cast<time_t>(next / 1'000'000'000);
                arm.it_value.tv_nsec = static_cast<long>(next % 1'000'000'000);
            }
        }
        if (!actions.empty()) {
            for (std::function<void()>& action : actions) {
                try {
                    action();
                } catch (const std::exception& error) {
                    log(appSubsystem, "Timers", LogLevel::error, "A timer's action failed: {}", {Private{error.what()}});
                } catch (...) {
                    log(appSubsystem, "Timers", LogLevel::error, "A timer's action failed");
                }
            }
            continue;
        }
        // An absolute deadline on the boot-time clock; all zero disarms while nothing waits.
        timerfd_settime(timerDescriptor_, TFD_TIMER_ABSTIME, &arm, nullptr);
        pollfd descriptors[] = {{timerDescriptor_, POLLIN, 0}, {wakeDescriptor_, POLLIN, 0}};
        if (::poll(descriptors, 2, -1) < 0 && errno != EINTR) {
            log(appSubsystem, "Timers", LogLevel::fault, "Waiting for timers failed: {}", {std::to_string(errno)});
        }
        drain(timerDescriptor_);
        drain(wakeDescriptor_);
    }
}

}  // namespace tarvik
