#pragma once

// A stand-in for logind on a test desktop's bus (which stands in for the system bus there): it
// owns "org.freedesktop.login1" and exports the members the product uses, the manager's
// GetSessionByPID and PrepareForSleep, and one session's LockedHint and Active (announced through
// PropertiesChanged when they change) and its Lock and Unlock signals, served on a thread of its
// own.

#include <atomic>
#include <memory>
#include <string>

#include "support/bus_service.hpp"

namespace tarvik::testing {

class LoginSessionStandIn {
public:
    // Throws std::runtime_error when the bus refuses the connection or the name.
    explicit LoginSessionStandIn(const std::string& busAddress);
    LoginSessionStandIn(const LoginSessionStandIn&) = delete;
    LoginSessionStandIn& operator=(const LoginSessionStandIn&) = delete;

    // Each announces the new value, as logind does.
    void setLocked(bool locked);
    void setActive(bool active);
    // The session's Lock and Unlock signals (logind's requests to the screen locker).
    void sendLock();
    void sendUnlock();
    // PrepareForSleep(true), then PrepareForSleep(false): the machine slept and woke.
    void sleepAndWake();

private:
    std::atomic<bool> locked_{false};
    std::atomic<bool> active_{true};
    // Last: it goes first, before the values its answers read.
    std::unique_ptr<BusService> service_;
};

}  // namespace tarvik::testing
