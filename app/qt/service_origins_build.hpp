#pragma once

// Where the assistant's HTTP services are reached. The program people run always uses each
// service's own origin; the copy the application tests start takes loopback origins from its
// environment, so a key check or a brain call reaches a stand-in on this computer.

#include <string>

#include "foundation/environment.hpp"

namespace tarvik::ServiceOriginsBuild {

// Empty: the service's own origin.
std::string openRouter(const Environment& environment);
std::string anthropic(const Environment& environment);

}  // namespace tarvik::ServiceOriginsBuild
