// The status-line change of the Qt test windows: each SIGUSR1 a test sends (or another signal it
// asks for) is read from a signalfd on the window's own thread, so the change happens where Qt
// allows it.
#pragma once

#include <QObject>
#include <QSocketNotifier>

#include <signal.h>
#include <sys/signalfd.h>
#include <unistd.h>

#include <functional>
#include <memory>

namespace tarvik::testing {

// Blocks `signal` (SIGUSR1 unless told) and returns a descriptor that reads it. Call it before Qt
// starts its threads, so every thread leaves the signal to the descriptor.
inline int blockChangeSignal(int signal = SIGUSR1) {
    sigset_t changeSignal;
    sigemptyset(&changeSignal);
    sigaddset(&changeSignal, signal);
    pthread_sigmask(SIG_BLOCK, &changeSignal, nullptr);
    return signalfd(-1, &changeSignal, SFD_CLOEXEC | SFD_NONBLOCK);
}

// Calls `changed` with 1, 2, … for each signal read from `descriptor`, as long as the returned
// notifier lives.
inline std::unique_ptr<QSocketNotifier> onChangeSignal(int descriptor, std::function<void(int)> changed) {
    auto notifier = std::make_unique<QSocketNotifier>(descriptor, QSocketNotifier::Read);
    QObject::connect(notifier.get(), &QSocketNotifier::activated, [descriptor, changed = std::move(changed), count = 0]() mutable {
        signalfd_siginfo received{};
        while (::read(descriptor, &received, sizeof received) == sizeof received) changed(++count);
    });
    return notifier;
}

}  // namespace tarvik::testing
