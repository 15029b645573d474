#pragma once

// A bench's private desktop (X server, session and accessibility buses); none, with the reason
// given to `state`, when it cannot start.

#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "support/test_desktop.hpp"

namespace tarvik {

inline std::unique_ptr<testing::TestDesktop> startBenchDesktop(benchmark::State& state) {
    std::string whyNot;
    std::unique_ptr<testing::TestDesktop> desktop = testing::TestDesktop::start({}, whyNot);
    if (!desktop) state.SkipWithError(("no desktop: " + whyNot).c_str());
    return desktop;
}

}  // namespace tarvik
