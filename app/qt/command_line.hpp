#pragma once

// What the program's own arguments ask for, read before anything starts: "--help" and
// "--version" are answered on the terminal, an option the program does not know is refused with
// the usage, and only then does the application start. No Qt: nothing is set up to answer them.

#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

namespace tarvik::CommandLine {

// The argument an autostart entry starts the program with: a quiet launch, no window.
inline constexpr std::string_view autostartOption = "--autostart";

// The options and the environment variables the program reads. `namesAnalyticsHost`: the build
// sends product analytics, so the variable that redirects them is one of them.
std::string usage(bool namesAnalyticsHost);

// Answers the arguments after the program name, left to right: "--help" or "-h" prints the usage
// to `out`, "--version" prints "Tarvik <version> (<build>)" to `out` (the build number the
// General tab shows; without one, "Tarvik <version>"), both ending with status 0; any other
// argument than "--autostart" prints what was wrong and the usage to `error` and ends with 2.
// None: the application starts.
std::optional<int> answer(const std::vector<std::string_view>& arguments, std::string_view version,
                          const std::optional<std::string>& build, bool namesAnalyticsHost, std::ostream& out,
                          std::ostream& error);

}  // namespace tarvik::CommandLine
