#pragma once

#include <functional>
#include <map>
#include <string>
#include <string_view>

namespace tarvik {

// Environment variables by name, as a process sees them.
using Environment = std::map<std::string, std::string, std::less<>>;

// The variable's value; empty when it is not set.
inline std::string environmentValue(const Environment& environment, std::string_view name) {
    const auto found = environment.find(name);
    return found == environment.end() ? std::string() : found->second;
}

}  // namespace tarvik
