#pragma once

// Crash reports: a handler for the fatal signals writes a minimal report (the signal, the program
// counter and where the program was loaded, the build) to a file in the data folder, using only
// async-signal-safe calls, then lets the signal end the process as it would have. The next launch
// turns the report into one "$exception" event, which leaves through the same outgoing filter as
// every other event.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "analytics/analytics_event.hpp"
#include "foundation/environment.hpp"

namespace tarvik {

namespace CrashReports {

inline constexpr std::string_view fileName = "crash-report.txt";

// Installs the handler for this process; later calls change nothing. The path and the build are
// fixed now, since the handler may not allocate.
void install(const std::filesystem::path& dataFolder, const std::string& build);

struct Report {
    int signal = 0;
    uint64_t programCounter = 0;
    // Where the program was loaded; the counter minus this finds the code in the program file.
    uint64_t imageAddress = 0;
    std::string build;
    std::string program;
    bool operator==(const Report&) const = default;
};
// Reads and removes a report an earlier run left; none when there is none or it is unreadable.
std::optional<Report> takePending(const std::filesystem::path& dataFolder);
// A report's text: "key value" lines, of which "signal" must be there; none when it is not one.
std::optional<Report> parse(std::string_view text);
// The "$exception" event's properties for a report.
AnalyticsWireProperties exceptionProperties(const Report& report);

}  // namespace CrashReports

namespace QACrash {
// Whether the environment asks for the test crash: TARVIK_QA_CRASH exactly "1", and only in a copy
// on a custom data folder.
bool isAsked(const Environment& environment);
// Stops the process with a trap, as a crash would.
[[noreturn]] void crashOnPurpose();
}  // namespace QACrash

}  // namespace tarvik
