#pragma once

// A bench's private desktop (X server, session and accessibility buses); none, with the reason
// given to `state`, when it cannot start. And the state of an application set up on it.

#include <benchmark/benchmark.h>

#include <memory>
#include <string>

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

}  // namespace tarvik
