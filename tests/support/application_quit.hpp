#pragma once

// How long application tests let the built application's quit take to end its process, and
// whether a process that is not the test's child has ended.

#include <sys/types.h>

#include <fstream>
#include <string>

namespace tarvik::testing {

// Its flush waits at most 5 seconds; a sanitizer build, which takes its views apart before its
// leak check, took longer than 5 s under a loaded run.
inline constexpr double quitSeconds = 10;

// A process that is gone or only waits to be reaped: a copy the application started again is
// nobody's child in the test.
inline bool ended(pid_t process) {
    std::ifstream stat("/proc/" + std::to_string(process) + "/stat");
    std::string line;
    if (!std::getline(stat, line)) return true;
    const size_t close = line.rfind(')');
    return close != std::string::npos && close + 2 < line.size() && line[close + 2] == 'Z';
}

}  // namespace tarvik::testing
