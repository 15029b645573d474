#pragma once

#include <unistd.h>

#include <functional>
#include <map>
#include <string>
#include <string_view>

namespace tarvik {

// Environment variables by name, as a process sees them.
using Environment = std::map<std::string, std::string, std::less<>>;

// The variables of this process.
inline Environment currentEnvironment() {
    Environment environment;
    for (char** entry = environ; entry && *entry; ++entry) {
        const std::string_view text(*entry);
        const size_t equals = text.find('=');
        if (equals == std::string_view::npos) continue;
        environment.emplace(std::string(text.substr(0, equals)), std::string(text.substr(equals + 1)));
    }
    return environment;
}

// The variable's value; empty when it is not set.
inline std::string environmentValue(const Environment& environment, std::string_view name) {
    const auto found = environment.find(name);
    return found == environment.end() ? std::string() : found->second;
}

}  // namespace tarvik
