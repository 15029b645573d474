#pragma once

// How long application tests let the built application's quit take to end its process.

namespace tarvik::testing {

// Its flush waits at most 5 seconds; a sanitizer build, which takes its views apart before its
// leak check, took longer than 5 s under a loaded run.
inline constexpr double quitSeconds = 10;

}  // namespace tarvik::testing
