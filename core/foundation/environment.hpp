#pragma once

#include <functional>
#include <map>
#include <string>

namespace tarvik {

// Environment variables by name, as a process sees them.
using Environment = std::map<std::string, std::string, std::less<>>;

}  // namespace tarvik
