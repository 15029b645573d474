#pragma once

// The sanitizer settings a sanitizer build's tests run with (their suppressions among them),
// carried into a bare environment a test hands a program: the programs it starts in turn are
// checked by the same rules, whatever environment the test is about.

#include <cstdlib>

#include "foundation/environment.hpp"

namespace tarvik::testing {

inline Environment withSanitizerOptions(Environment environment) {
    for (const char* name : {"ASAN_OPTIONS", "LSAN_OPTIONS", "UBSAN_OPTIONS", "TSAN_OPTIONS"}) {
        if (const char* value = std::getenv(name); value && !environment.contains(name)) environment.emplace(name, value);
    }
    return environment;
}

}  // namespace tarvik::testing
