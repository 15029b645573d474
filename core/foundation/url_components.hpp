#pragma once

// An address split into its parts, read as an RFC 3986 URI reference. Non-ASCII letters are
// accepted where an internationalised address (RFC 3987) allows them, so an address such as
// "https://bücher.example/straße" is read as written; control, format and space characters are
// never accepted anywhere.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tarvik {

struct URLQueryItem {
    // Percent-decoded; "+" stays "+".
    std::string name;
    // Absent when the item has no "=".
    std::optional<std::string> value;

    bool operator==(const URLQueryItem&) const = default;
};

struct URLComponents {
    // As written (letter case kept).
    std::optional<std::string> scheme;
    // Percent-decoded. A "@" with nothing before it gives an empty, present user.
    std::optional<std::string> user;
    std::optional<std::string> password;
    // Percent-decoded; an IP literal without its brackets. Present and empty for "scheme:///".
    std::optional<std::string> host;
    std::optional<int> port;
    // The path as written.
    std::string percentEncodedPath;
    // As written, without the "?" or "#"; present and empty for a trailing "?" or "#".
    std::optional<std::string> query;
    std::optional<std::string> fragment;

    // The parts of `text`, or nothing when it is not a well-formed reference: a character that
    // no part allows, a bad percent escape, a port above 65535, a malformed IP literal, a host
    // whose decoded form holds a character a host may not hold, or ill-formed UTF-8.
    static std::optional<URLComponents> parse(std::string_view text);

    // The path percent-decoded; bytes that do not form UTF-8 become U+FFFD.
    std::string path() const;
    // The query split at "&" into items, each named up to its first "=". Absent without a
    // query, empty for an empty query; empty pieces ("a&&b", a trailing "&") are items too.
    std::optional<std::vector<URLQueryItem>> queryItems() const;
};

// `text` with every valid "%XX" escape decoded; bytes that do not form UTF-8 become U+FFFD.
std::string percentDecoded(std::string_view text);

// Splits query-like text at "&" into items named up to their first "=", names and values
// percent-decoded.
std::vector<URLQueryItem> parameterItems(std::string_view text);

namespace URLCharacters {

// Unicode general categories Cc and Cf (zero-width and bidirectional marks included).
bool isControl(char32_t scalar);
// Unicode general category Z, U+000A to U+000D and U+0085.
bool isWhitespaceOrNewline(char32_t scalar);
// The Unicode Hex_Digit property (which includes the full-width forms).
bool isHexDigit(char32_t scalar);

}  // namespace URLCharacters

}  // namespace tarvik
