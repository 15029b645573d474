// A crash-report file's text from fuzz input (an earlier run writes it; anything may have replaced
// it since) through its reader and into the event it becomes: a report or none, never a crash,
// and every report encodes.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "analytics/crash_reports.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace tarvik;
    const std::optional<CrashReports::Report> report =
        CrashReports::parse(std::string_view(reinterpret_cast<const char*>(data), size));
    if (!report) return 0;
    for (const auto& [name, value] : CrashReports::exceptionProperties(*report)) {
        if (name.empty() || value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace).empty()) std::abort();
    }
    return 0;
}
