#include "foundation/retry_after.hpp"

#include <charconv>
#include <cmath>
#include <string>

#include "foundation/calendar.hpp"

namespace tarvik::RetryAfter {

namespace {

// An optional sign, digits, an optional fraction and an optional exponent, nothing else.
std::optional<double> decimalNumber(std::string_view text) {
    size_t at = 0;
    const auto digits = [&] {
        const size_t start = at;
        while (at < text.size() && text[at] >= '0' && text[at] <= '9') ++at;
        return at - start;
    };
    if (at < text.size() && (text[at] == '+' || text[at] == '-')) ++at;
    size_t mantissa = digits();
    if (at < text.size() && text[at] == '.') {
        ++at;
        mantissa += digits();
    }
    if (mantissa == 0) return std::nullopt;
    if (at < text.size() && (text[at] == 'e' || text[at] == 'E')) {
        ++at;
        if (at < text.size() && (text[at] == '+' || text[at] == '-')) ++at;
        if (digits() == 0) return std::nullopt;
    }
    if (at != text.size()) return std::nullopt;
    // from_chars takes no leading '+'.
    const std::string_view unsigned_ = text.front() == '+' ? text.substr(1) : text;
    double value = 0;
    const auto [end, error] = std::from_chars(unsigned_.data(), unsigned_.data() + unsigned_.size(), value);
    if (error != std::errc() || end != unsigned_.data() + unsigned_.size() || !std::isfinite(value)) {
        return std::nullopt;
    }
    return value;
}

}  // namespace

std::optional<double> interval(std::optional<std::string_view> header, Date now) {
    if (!header) return std::nullopt;
    std::string_view text = *header;
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
    if (text.empty()) return std::nullopt;
    if (const auto seconds = decimalNumber(text)) {
        if (*seconds > 0) return seconds;
        return std::nullopt;
    }
    if (const auto date = calendar::parse(text, "EEE, dd MMM yyyy HH:mm:ss zzz", "GMT")) {
        const double seconds = date->secondsSince1970 - now.secondsSince1970;
        if (seconds > 0) return seconds;
    }
    return std::nullopt;
}

std::optional<double> interval(const HttpResponse& response, Date now) {
    const std::optional<std::string> header = response.header("Retry-After");
    if (!header) return std::nullopt;
    return interval(std::string_view(*header), now);
}

}  // namespace tarvik::RetryAfter
