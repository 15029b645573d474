#include "quit_signal_watch.hpp"

#include <poll.h>
#include <sys/eventfd.h>
#include <sys/signalfd.h>
#include <unistd.h>

#include <cerrno>
#include <optional>
#include <system_error>

namespace tarvik {

QuitSignalWatch::QuitSignalWatch(int signalDescriptor, std::chrono::milliseconds bound, std::function<void()> asked,
                                 std::function<void()> overdue)
    : bound_(bound), asked_(std::move(asked)), overdue_(std::move(overdue)) {
    stopDescriptor_ = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (stopDescriptor_ < 0) throw std::system_error(errno, std::generic_category(), "eventfd for the quit signal watch");
    thread_ = std::thread([this, signalDescriptor] { watch(signalDescriptor); });
}

QuitSignalWatch::~QuitSignalWatch() {
    const uint64_t one = 1;
    while (::write(stopDescriptor_, &one, sizeof one) < 0 && errno == EINTR) {
    }
    thread_.join();
    ::close(stopDescriptor_);
}

void QuitSignalWatch::watch(int signalDescriptor) {
    using Clock = std::chrono::steady_clock;
    std::optional<Clock::time_point> deadline;
    while (true) {
        int timeout = -1;
        if (deadline) {
            const auto left = std::chrono::ceil<std::chrono::milliseconds>(*deadline - Clock::now());
            if (left.count() <= 0) {
                overdue_();
                return;
            }
            timeout = static_cast<int>(left.count());
        }
        pollfd descriptors[2] = {{stopDescriptor_, POLLIN, 0}, {signalDescriptor, POLLIN, 0}};
        const int ready = ::poll(descriptors, 2, timeout);
        if (ready < 0 && errno == EINTR) continue;
        if (ready < 0 || (descriptors[0].revents & POLLIN)) return;
        if (!(descriptors[1].revents & POLLIN)) continue;
        signalfd_siginfo information{};
        bool read = false;
        while (::read(signalDescriptor, &information, sizeof information) == sizeof information) read = true;
        if (!read) continue;
        // The first signal starts the bound; a second one asks again, as a person pressing Ctrl+C
        // twice expects, without moving it.
        if (!deadline) deadline = Clock::now() + bound_;
        asked_();
    }
}

}  // namespace tarvik
