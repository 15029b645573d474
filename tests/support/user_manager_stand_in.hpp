#pragma once

// A stand-in for the systemd user manager on a test desktop's session bus: it owns
// "org.freedesktop.systemd1" and exports the manager's Environment, the variables the desktop
// imported into it, served on a thread of its own.

#include <memory>
#include <string>
#include <vector>

#include "support/bus_service.hpp"

namespace tarvik::testing {

class UserManagerStandIn {
public:
    // `environment` holds "NAME=value" entries. Throws std::runtime_error when the bus refuses
    // the connection or the name.
    UserManagerStandIn(const std::string& busAddress, std::vector<std::string> environment);
    UserManagerStandIn(const UserManagerStandIn&) = delete;
    UserManagerStandIn& operator=(const UserManagerStandIn&) = delete;

private:
    const std::vector<std::string> environment_;
    // Last: it goes first, before the values its answers read.
    std::unique_ptr<BusService> service_;
};

}  // namespace tarvik::testing
