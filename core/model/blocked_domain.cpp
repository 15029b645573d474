#include "model/blocked_domain.hpp"

#include <arpa/inet.h>

#include <array>
#include <vector>

#include "foundation/text.hpp"
#include "foundation/url_components.hpp"

namespace tarvik {

namespace {

constexpr std::string_view exampleDomain = "example.com";

constexpr std::array<std::string_view, 3> wrapperSchemes = {"blob", "view-source", "filesystem"};
constexpr std::array<std::string_view, 6> schemesKeptAsTyped = {"file", "about", "data", "blob", "view-source",
                                                                "filesystem"};

template <size_t N>
bool isOneOf(std::string_view value, const std::array<std::string_view, N>& values) {
    for (std::string_view candidate : values) {
        if (candidate == value) return true;
    }
    return false;
}

bool isAsciiDigit(char c) { return c >= '0' && c <= '9'; }

int hexValue(char c) {
    if (isAsciiDigit(c)) return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

std::string asciiLowercased(std::string_view text) {
    std::string result(text);
    for (char& c : result) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return result;
}

std::vector<std::string_view> split(std::string_view text, char separator) {
    std::vector<std::string_view> parts;
    size_t start = 0;
    while (true) {
        const size_t end = text.find(separator, start);
        if (end == std::string_view::npos) {
            parts.push_back(text.substr(start));
            return parts;
        }
        parts.push_back(text.substr(start, end - start));
        start = end + 1;
    }
}

bool isCanonicalDecimalOctet(std::string_view part) {
    if (part.empty() || part.size() > 3) return false;
    for (char c : part) {
        if (!isAsciiDigit(c)) return false;
    }
    if (part.size() > 1 && part.front() == '0') return false;
    int value = 0;
    for (char c : part) value = value * 10 + (c - '0');
    return value <= 255;
}

// The address printed back by the system, or nothing when the text is no IP address. A dotted
// quad must be written canonically (no leading zeros, four parts), so the numeric shorthands
// of IPv4 are not taken for addresses.
std::optional<std::string> canonicalIP(std::string_view text) {
    if (text.empty() || text.find('\0') != std::string_view::npos) return std::nullopt;
    const std::string copy(text);
    char printed[46] = {};
    if (text.find(':') == std::string_view::npos) {
        const auto parts = split(text, '.');
        if (parts.size() != 4) return std::nullopt;
        for (std::string_view part : parts) {
            if (!isCanonicalDecimalOctet(part)) return std::nullopt;
        }
        in_addr address{};
        if (inet_pton(AF_INET, copy.c_str(), &address) != 1) return std::nullopt;
        if (!inet_ntop(AF_INET, &address, printed, sizeof printed)) return std::nullopt;
    } else {
        in6_addr address{};
        if (inet_pton(AF_INET6, copy.c_str(), &address) != 1) return std::nullopt;
        if (!inet_ntop(AF_INET6, &address, printed, sizeof printed)) return std::nullopt;
    }
    return std::string(printed);
}

bool isLabel(std::string_view label) {
    if (label.empty() || label.size() > 63 || label.front() == '-' || label.back() == '-') return false;
    for (char c : label) {
        if (!((c >= 'a' && c <= 'z') || isAsciiDigit(c) || c == '-')) return false;
    }
    return true;
}

// A part that, alone or with its siblings, would read as a numeric form of an IPv4 address.
bool looksNumeric(std::string_view part) {
    if (part.empty() || part.starts_with("0x")) return true;
    for (char c : part) {
        if (!isAsciiDigit(c)) return false;
    }
    return true;
}

BlockedDomain::CaptureAddress classifyHost(std::string_view written) {
    std::string host = text::lowercased(written);
    if (host.size() >= 2 && host.front() == '[' && host.back() == ']') host = host.substr(1, host.size() - 2);
    if (!host.empty() && host.back() == '.') host.pop_back();

    if (const auto ip = canonicalIP(host)) {
        if (*ip == "::1" || ip->starts_with("127.")) return BlockedDomain::Local{};
        return BlockedDomain::Remote{*ip, true};
    }
    if (host.find(':') != std::string::npos) return BlockedDomain::Unknown{};

    const auto labels = split(host, '.');
    bool allNumeric = true;
    for (std::string_view label : labels) allNumeric = allNumeric && looksNumeric(label);
    if (allNumeric) return BlockedDomain::Unknown{};
    if (host.size() > 253) return BlockedDomain::Unknown{};
    for (std::string_view label : labels) {
        if (!isLabel(label)) return BlockedDomain::Unknown{};
    }
    if (host == "localhost" || host.ends_with(".localhost")) return BlockedDomain::Local{};
    return BlockedDomain::Remote{std::move(host), false};
}

bool hasControlCharacter(std::string_view text) {
    for (char32_t scalar : text::scalars(text)) {
        if (URLCharacters::isControl(scalar)) return true;
    }
    return false;
}

bool hasWhiteSpace(std::string_view text) {
    for (char32_t scalar : text::scalars(text)) {
        if (text::isWhiteSpace(scalar) || URLCharacters::isWhitespaceOrNewline(scalar)) return true;
    }
    return false;
}

// Every "%" starts an escape of two hexadecimal digits and the decoded bytes are UTF-8.
bool percentEscapesDecode(std::string_view text) {
    std::string bytes;
    bytes.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '%') {
            bytes.push_back(text[i]);
            continue;
        }
        if (i + 2 >= text.size() || hexValue(text[i + 1]) < 0 || hexValue(text[i + 2]) < 0) return false;
        bytes.push_back(static_cast<char>(hexValue(text[i + 1]) * 16 + hexValue(text[i + 2])));
        i += 2;
    }
    return text::isValidUtf8(bytes);
}

// The host exactly as written between "://" and the path, without user info, port or one
// trailing dot; a percent-escaped address must not pass for a dotted quad.
std::optional<std::string_view> literalHost(std::string_view address) {
    const size_t marker = address.find("://");
    if (marker == std::string_view::npos) return std::nullopt;
    std::string_view authority = address.substr(marker + 3);
    authority = authority.substr(0, authority.find_first_of("/?#"));
    if (const size_t at = authority.rfind('@'); at != std::string_view::npos) authority = authority.substr(at + 1);
    authority = authority.substr(0, authority.find(':'));
    if (!authority.empty() && authority.back() == '.') authority.remove_suffix(1);
    return authority;
}

}  // namespace

std::string refusalSentence(BlockedDomainRefusal refusal, std::string_view host) {
    switch (refusal) {
        case BlockedDomainRefusal::empty:
        case BlockedDomainRefusal::invalidAddress:
            return "Enter a domain or URL, such as " + std::string(exampleDomain) + ".";
        case BlockedDomainRefusal::tooBroad:
            return "Enter a specific domain, such as " + std::string(exampleDomain) + ".";
        case BlockedDomainRefusal::localAddress:
            return "Local pages are not blocked.";
        case BlockedDomainRefusal::alreadyBlocked:
            return std::string(host) + " is already blocked.";
    }
    return {};
}

BlockedDomain::CaptureAddress BlockedDomain::classify(std::optional<std::string_view> address) {
    std::string_view text = address.value_or(std::string_view());
    while (true) {
        if (text.empty() || hasControlCharacter(text) || !percentEscapesDecode(text)) return Unknown{};
        const auto components = URLComponents::parse(text);
        if (!components || !components->scheme) return Unknown{};
        const std::string scheme = asciiLowercased(*components->scheme);

        if (isOneOf(scheme, wrapperSchemes)) {
            // Peel every wrapper ("view-source:blob:…") and classify what they wrap.
            const size_t before = text.size();
            size_t colon = text.find(':');
            while (colon != std::string_view::npos && isOneOf(asciiLowercased(text.substr(0, colon)), wrapperSchemes)) {
                text = text.substr(colon + 1);
                colon = text.find(':');
            }
            if (text.size() == before) return Unknown{};
            continue;
        }
        if (scheme != "data" && scheme != "file" && hasWhiteSpace(text)) return Unknown{};
        if (scheme != "http" && scheme != "https") return Local{};

        if (!components->host || components->host->empty()) return Unknown{};
        const std::string& host = *components->host;
        const bool isIPv4 = host.find(':') == std::string::npos && canonicalIP(host).has_value();
        if (!isIPv4) return classifyHost(host);
        if (literalHost(text) != std::optional<std::string_view>(host)) return Unknown{};
        return classifyHost(host);
    }
}

BlockedDomain BlockedDomain::parse(std::string_view typed) {
    const std::string trimmed = text::trimmingWhiteSpaceAndNewlines(typed);
    if (trimmed.empty()) throw BlockedDomainError(BlockedDomainRefusal::empty);
    if (hasControlCharacter(trimmed) || hasWhiteSpace(trimmed)) throw BlockedDomainError(BlockedDomainRefusal::invalidAddress);

    CaptureAddress address;
    if (canonicalIP(trimmed)) {
        address = classifyHost(trimmed);
    } else {
        std::string web = trimmed;
        const auto components = URLComponents::parse(trimmed);
        const std::string scheme = components && components->scheme ? asciiLowercased(*components->scheme) : "";
        if (trimmed.find("://") == std::string::npos && !isOneOf(scheme, schemesKeptAsTyped)) web = "https://" + trimmed;
        address = classify(web);
    }

    if (std::holds_alternative<Local>(address)) throw BlockedDomainError(BlockedDomainRefusal::localAddress);
    if (std::holds_alternative<Unknown>(address)) throw BlockedDomainError(BlockedDomainRefusal::invalidAddress);
    Remote& remote = std::get<Remote>(address);
    if (!remote.isIP && remote.host.find('.') == std::string::npos) throw BlockedDomainError(BlockedDomainRefusal::tooBroad);
    return {std::move(remote.host), remote.isIP};
}

}  // namespace tarvik
