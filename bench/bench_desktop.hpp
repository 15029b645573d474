#pragma once

// A bench's private desktop (X server, session and accessibility buses); none, with the reason
// given to `state`, when it cannot start. And the state of an application set up on it, and the
// machine's load that every figure is read against.

#include <benchmark/benchmark.h>

#include <dirent.h>
#include <sys/types.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "model/tarvik_state.hpp"
#include "support/test_desktop.hpp"

namespace tarvik {

inline std::unique_ptr<testing::TestDesktop> startBenchDesktop(benchmark::State& state) {
    std::string whyNot;
    std::unique_ptr<testing::TestDesktop> desktop = testing::TestDesktop::start({}, whyNot);
    if (!desktop) state.SkipWithError(("no desktop: " + whyNot).c_str());
    return desktop;
}

// A state as after setup: screen reading consented and an assistant that has worked.
inline TarvikState setUpState() {
    TarvikState state;
    state.preferences.screenAwarenessConsented = true;
    state.preferences.assistantHasWorked = true;
    state.preferences.onboardingCompletedVersion = 4;
    return state;
}

// The machine's load average over the last minute.
inline double loadAverage() {
    std::ifstream in("/proc/loadavg");
    double load = 0;
    in >> load;
    return load;
}

// The processes `root` started, and those they started, with `root` itself: a window's program
// with its helpers (WebKit's web process), or this bench with its desktop's servers.
inline std::vector<pid_t> processFamily(pid_t root) {
    std::multimap<pid_t, pid_t> children;
    if (DIR* directory = ::opendir("/proc")) {
        while (const dirent* entry = ::readdir(directory)) {
            const pid_t process = static_cast<pid_t>(std::atol(entry->d_name));
            if (process <= 0) continue;
            std::ifstream stat("/proc/" + std::string(entry->d_name) + "/stat");
            const std::string text((std::istreambuf_iterator<char>(stat)), {});
            const size_t close = text.rfind(')');
            if (close == std::string::npos) continue;
            std::istringstream fields(text.substr(close + 2));
            std::string state;
            pid_t parent = 0;
            fields >> state >> parent;
            children.emplace(parent, process);
        }
        ::closedir(directory);
    }
    std::vector<pid_t> family{root};
    for (size_t index = 0; index < family.size(); ++index) {
        const auto [first, last] = children.equal_range(family[index]);
        for (auto child = first; child != last; ++child) family.push_back(child->second);
    }
    return family;
}

}  // namespace tarvik
