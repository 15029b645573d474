#include "foundation/url_components.hpp"

#include <arpa/inet.h>

#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include "foundation/text.hpp"

namespace tarvik {

namespace URLCharacters {

bool isControl(char32_t scalar) {
    auto type = u_charType(static_cast<UChar32>(scalar));
    return type == U_CONTROL_CHAR || type == U_FORMAT_CHAR;
}

bool isWhitespaceOrNewline(char32_t scalar) {
    if ((scalar >= 0x0A && scalar <= 0x0D) || scalar == 0x85) return true;
    auto type = u_charType(static_cast<UChar32>(scalar));
    return type == U_SPACE_SEPARATOR || type == U_LINE_SEPARATOR || type == U_PARAGRAPH_SEPARATOR;
}

bool isHexDigit(char32_t scalar) { return u_hasBinaryProperty(static_cast<UChar32>(scalar), UCHAR_HEX_DIGIT); }

}  // namespace URLCharacters

namespace {

bool isAsciiAlpha(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
bool isAsciiDigit(char c) { return c >= '0' && c <= '9'; }
bool isAsciiHex(char c) { return isAsciiDigit(c) || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f'); }
int hexValue(char c) {
    if (isAsciiDigit(c)) return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return c - 'A' + 10;
}

bool isUnreserved(char c) { return isAsciiAlpha(c) || isAsciiDigit(c) || c == '-' || c == '.' || c == '_' || c == '~'; }
bool isSubDelimiter(char c) {
    switch (c) {
    case '!': case '$': case '&': case '\'': case '(': case ')':
    case '*': case '+': case ',': case ';': case '=':
        return true;
    default:
        return false;
    }
}

enum class Component { userInfo, host, path, queryOrFragment };

bool allowedInComponent(char c, Component component) {
    if (isUnreserved(c) || isSubDelimiter(c)) return true;
    switch (component) {
    case Component::userInfo: return c == ':';
    case Component::host: return false;
    case Component::path: return c == ':' || c == '@' || c == '/';
    case Component::queryOrFragment: return c == ':' || c == '@' || c == '/' || c == '?';
    }
    return false;
}

// Every character of `text` is allowed in the component, non-ASCII characters included, and every
// "%" starts an escape of two ASCII hexadecimal digits.
bool isWellFormedComponent(std::string_view text, Component component) {
    for (size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (static_cast<unsigned char>(c) >= 0x80) continue;
        if (c == '%') {
            if (i + 2 >= text.size() || !isAsciiHex(text[i + 1]) || !isAsciiHex(text[i + 2])) return false;
            i += 2;
            continue;
        }
        if (!allowedInComponent(c, component)) return false;
    }
    return true;
}

// The raw bytes of every "%XX" escape decoded, other bytes copied.
std::string decodedBytes(std::string_view text) {
    std::string bytes;
    bytes.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '%' && i + 2 < text.size() && isAsciiHex(text[i + 1]) && isAsciiHex(text[i + 2])) {
            bytes.push_back(static_cast<char>(hexValue(text[i + 1]) * 16 + hexValue(text[i + 2])));
            i += 2;
        } else {
            bytes.push_back(text[i]);
        }
    }
    return bytes;
}

// Valid UTF-8 without control, format or space characters.
bool hasOnlyVisibleScalars(std::string_view text) {
    int32_t offset = 0;
    auto length = static_cast<int32_t>(text.size());
    while (offset < length) {
        UChar32 scalar;
        U8_NEXT(text.data(), offset, length, scalar);
        if (scalar < 0) return false;
        auto value = static_cast<char32_t>(scalar);
        if (URLCharacters::isControl(value) || URLCharacters::isWhitespaceOrNewline(value)) return false;
    }
    return true;
}

// A host read from its written form: decoded, and refused when the decoding yields a character
// that a host could not hold as written (a "/" or "@" hidden in an escape would otherwise change
// what the host appears to be when it is shown).
std::optional<std::string> decodedHost(std::string_view written) {
    if (!isWellFormedComponent(written, Component::host)) return std::nullopt;
    std::string host = decodedBytes(written);
    if (!hasOnlyVisibleScalars(host)) return std::nullopt;
    for (char c : host) {
        if (static_cast<unsigned char>(c) < 0x80 && !allowedInComponent(c, Component::host)) return std::nullopt;
    }
    return host;
}

std::optional<std::string> ipv6Literal(std::string_view inside) {
    // IPvFuture forms and zone identifiers are not accepted.
    if (inside.empty() || inside.size() > 45) return std::nullopt;
    std::string text(inside);
    in6_addr address{};
    if (inet_pton(AF_INET6, text.c_str(), &address) != 1) return std::nullopt;
    return text;
}

bool readPort(std::string_view digits, std::optional<int>& port) {
    if (digits.empty()) return true;
    long value = 0;
    for (char c : digits) {
        if (!isAsciiDigit(c)) return false;
        value = value * 10 + (c - '0');
        if (value > 65535) return false;
    }
    port = static_cast<int>(value);
    return true;
}

bool readAuthority(std::string_view authority, URLComponents& components) {
    std::string_view hostAndPort = authority;
    if (auto at = authority.find('@'); at != std::string_view::npos) {
        std::string_view userInfo = authority.substr(0, at);
        hostAndPort = authority.substr(at + 1);
        if (!isWellFormedComponent(userInfo, Component::userInfo)) return false;
        if (auto colon = userInfo.find(':'); colon != std::string_view::npos) {
            components.user = percentDecoded(userInfo.substr(0, colon));
            components.password = percentDecoded(userInfo.substr(colon + 1));
        } else {
            components.user = percentDecoded(userInfo);
        }
    }
    std::string_view portText;
    if (!hostAndPort.empty() && hostAndPort.front() == '[') {
        auto close = hostAndPort.find(']');
        if (close == std::string_view::npos) return false;
        auto literal = ipv6Literal(hostAndPort.substr(1, close - 1));
        if (!literal) return false;
        components.host = *literal;
        std::string_view after = hostAndPort.substr(close + 1);
        if (!after.empty()) {
            if (after.front() != ':') return false;
            portText = after.substr(1);
        }
    } else {
        std::string_view hostText = hostAndPort;
        if (auto colon = hostAndPort.find(':'); colon != std::string_view::npos) {
            hostText = hostAndPort.substr(0, colon);
            portText = hostAndPort.substr(colon + 1);
        }
        auto host = decodedHost(hostText);
        if (!host) return false;
        components.host = std::move(*host);
    }
    return readPort(portText, components.port);
}

bool isSchemeText(std::string_view text) {
    if (text.empty() || !isAsciiAlpha(text.front())) return false;
    for (char c : text) {
        if (!isAsciiAlpha(c) && !isAsciiDigit(c) && c != '+' && c != '-' && c != '.') return false;
    }
    return true;
}

}  // namespace

std::string percentDecoded(std::string_view text) { return text::replacingInvalidUtf8(decodedBytes(text)); }

std::vector<URLQueryItem> parameterItems(std::string_view text) {
    std::vector<URLQueryItem> items;
    size_t start = 0;
    while (true) {
        size_t end = text.find('&', start);
        std::string_view piece = text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
        URLQueryItem item;
        if (auto equals = piece.find('='); equals != std::string_view::npos) {
            item.name = percentDecoded(piece.substr(0, equals));
            item.value = percentDecoded(piece.substr(equals + 1));
        } else {
            item.name = percentDecoded(piece);
        }
        items.push_back(std::move(item));
        if (end == std::string_view::npos) break;
        start = end + 1;
    }
    return items;
}

std::optional<URLComponents> URLComponents::parse(std::string_view text) {
    if (!hasOnlyVisibleScalars(text)) return std::nullopt;

    URLComponents components;
    std::string_view rest = text;

    auto firstDelimiter = rest.find_first_of(":/?#");
    if (firstDelimiter != std::string_view::npos && rest[firstDelimiter] == ':') {
        std::string_view scheme = rest.substr(0, firstDelimiter);
        // Without a valid scheme, a colon in the first segment is not allowed (RFC 3986 path-noscheme).
        if (!isSchemeText(scheme)) return std::nullopt;
        components.scheme = std::string(scheme);
        rest = rest.substr(firstDelimiter + 1);
    }

    if (auto hash = rest.find('#'); hash != std::string_view::npos) {
        std::string_view fragment = rest.substr(hash + 1);
        if (!isWellFormedComponent(fragment, Component::queryOrFragment)) return std::nullopt;
        components.fragment = std::string(fragment);
        rest = rest.substr(0, hash);
    }
    if (auto question = rest.find('?'); question != std::string_view::npos) {
        std::string_view query = rest.substr(question + 1);
        if (!isWellFormedComponent(query, Component::queryOrFragment)) return std::nullopt;
        components.query = std::string(query);
        rest = rest.substr(0, question);
    }

    std::string_view path = rest;
    if (rest.starts_with("//")) {
        auto slash = rest.find('/', 2);
        std::string_view authority = rest.substr(2, slash == std::string_view::npos ? std::string_view::npos : slash - 2);
        path = slash == std::string_view::npos ? std::string_view() : rest.substr(slash);
        if (!readAuthority(authority, components)) return std::nullopt;
    }
    if (!isWellFormedComponent(path, Component::path)) return std::nullopt;
    components.percentEncodedPath = std::string(path);
    return components;
}

std::string URLComponents::path() const { return percentDecoded(percentEncodedPath); }

std::optional<std::vector<URLQueryItem>> URLComponents::queryItems() const {
    if (!query) return std::nullopt;
    if (query->empty()) return std::vector<URLQueryItem>{};
    return parameterItems(*query);
}

}  // namespace tarvik
