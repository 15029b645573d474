#pragma once

// A service's request to wait before trying again, from its Retry-After header.

#include <optional>
#include <string_view>

#include "foundation/date.hpp"
#include "foundation/http.hpp"

namespace tarvik::RetryAfter {

// Seconds to wait (always above 0), or nothing. The header is a decimal number of seconds (a
// fraction kept) or an HTTP date ("Sun, 13 Dec 2026 09:30:00 GMT"), spaces and tabs around it
// ignored; a missing, unreadable, zero, negative or past value gives nothing. No upper bound:
// callers bound their own waits.
std::optional<double> interval(std::optional<std::string_view> header, Date now);
std::optional<double> interval(const HttpResponse& response, Date now);

}  // namespace tarvik::RetryAfter
