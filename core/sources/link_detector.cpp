#include "sources/link_detector.hpp"

#include <array>
#include <optional>

#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include "foundation/byte_words.hpp"
#include "sources/url_components.hpp"

namespace tarvik {

namespace {

bool isAsciiAlpha(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
bool isAsciiDigit(char c) { return c >= '0' && c <= '9'; }
bool isAsciiAlphanumeric(char c) { return isAsciiAlpha(c) || isAsciiDigit(c); }
bool isSchemeCharacter(char c) { return isAsciiAlphanumeric(c) || c == '+' || c == '-' || c == '.'; }
bool isMailLocalCharacter(char c) {
    return isAsciiAlphanumeric(c) || c == '.' || c == '_' || c == '%' || c == '+' || c == '-';
}
bool isDomainCharacter(char c) { return isAsciiAlphanumeric(c) || c == '-' || c == '.'; }

std::string asciiLowercased(std::string_view text) {
    std::string result(text);
    for (char& c : result) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return result;
}

bool startsWithIgnoringCase(std::string_view text, size_t at, std::string_view prefix) {
    if (text.size() - at < prefix.size()) return false;
    return asciiLowercased(text.substr(at, prefix.size())) == prefix;
}

bool endsLink(UChar32 scalar) {
    if (scalar < 0) return true;
    auto value = static_cast<char32_t>(scalar);
    if (URLCharacters::isControl(value) || URLCharacters::isWhitespaceOrNewline(value)) return true;
    if (scalar < 0x80) {
        switch (scalar) {
        case '"': case '<': case '>': case '\\': case '^': case '`': case '{': case '|': case '}':
            return true;
        default:
            return false;
        }
    }
    return u_ispunct(scalar);
}

// The end of the link body that starts at `start`: up to the first scalar that ends a link, then
// back over trailing punctuation and closing brackets that have no opening one in the link.
size_t bodyEnd(std::string_view text, size_t linkStart, size_t start) {
    auto length = static_cast<int32_t>(text.size());
    auto offset = static_cast<int32_t>(start);
    while (offset < length) {
        int32_t next = offset;
        UChar32 scalar;
        U8_NEXT(text.data(), next, length, scalar);
        if (endsLink(scalar)) break;
        offset = next;
    }
    size_t end = static_cast<size_t>(offset);
    // Bracket depths of the link counted once; each closing bracket dropped from the end raises
    // its depth by one, so a long run of them costs no more than the link's length.
    long parentheses = 0;
    long squareBrackets = 0;
    for (size_t i = linkStart; i < end; ++i) {
        switch (text[i]) {
            case '(': ++parentheses; break;
            case ')': --parentheses; break;
            case '[': ++squareBrackets; break;
            case ']': --squareBrackets; break;
            default: break;
        }
    }
    while (end > start) {
        char last = text[end - 1];
        bool trailingPunctuation = last == '.' || last == ',' || last == ';' || last == ':' || last == '!' ||
                                   last == '?' || last == '\'' || last == '*';
        if (last == ')' && parentheses < 0) {
            ++parentheses;
        } else if (last == ']' && squareBrackets < 0) {
            ++squareBrackets;
        } else if (!trailingPunctuation) {
            break;
        }
        --end;
    }
    return end;
}

struct Candidate {
    size_t start = 0;
    size_t end = 0;
    std::string scheme;
};

// "scheme://…" with the "://" at `separator`; the scheme is the run of scheme characters before it,
// from its first letter on.
std::optional<Candidate> schemeLinkAt(std::string_view text, size_t separator, size_t floor) {
    size_t start = separator;
    while (start > floor && isSchemeCharacter(text[start - 1])) --start;
    while (start < separator && !isAsciiAlpha(text[start])) ++start;
    if (start == separator) return std::nullopt;
    size_t end = bodyEnd(text, start, separator + 3);
    if (end == separator + 3) return std::nullopt;
    return Candidate{start, end, asciiLowercased(text.substr(start, separator - start))};
}

std::optional<Candidate> wwwLinkAt(std::string_view text, size_t start, size_t floor) {
    if (!startsWithIgnoringCase(text, start, "www.")) return std::nullopt;
    if (start > floor) {
        char before = text[start - 1];
        if (isAsciiAlphanumeric(before) || before == '.' || before == '-' || before == '@' || before == '_') {
            return std::nullopt;
        }
    }
    // A host name needs a dot followed by a label after "www.". Checked before the body is
    // measured, up to the first dot only, so text full of failed "www." starts stays linear.
    const auto length = static_cast<int32_t>(text.size());
    auto offset = static_cast<int32_t>(start + 4);
    while (offset < length && text[static_cast<size_t>(offset)] != '.') {
        const char c = text[static_cast<size_t>(offset)];
        if (c == '/' || c == '?' || c == '#' || c == ':') return std::nullopt;
        UChar32 scalar;
        U8_NEXT(text.data(), offset, length, scalar);
        if (endsLink(scalar)) return std::nullopt;
    }
    const auto dot = static_cast<size_t>(offset);
    if (dot == start + 4 || dot + 1 >= text.size() || !isAsciiAlphanumeric(text[dot + 1])) return std::nullopt;
    return Candidate{start, bodyEnd(text, start, start + 4), "http"};
}

std::optional<Candidate> mailLinkAt(std::string_view text, size_t at, size_t floor) {
    size_t start = at;
    while (start > floor && isMailLocalCharacter(text[start - 1])) --start;
    while (start < at && text[start] == '.') ++start;
    if (start == at) return std::nullopt;
    size_t end = at + 1;
    while (end < text.size() && isDomainCharacter(text[end])) ++end;
    while (end > at + 1 && (text[end - 1] == '.' || text[end - 1] == '-')) --end;
    std::string_view domain = text.substr(at + 1, end - at - 1);
    auto lastDot = domain.rfind('.');
    if (lastDot == std::string_view::npos || lastDot == 0 || domain.size() - lastDot - 1 < 2) return std::nullopt;
    for (char c : domain.substr(lastDot + 1)) {
        if (!isAsciiAlpha(c)) return std::nullopt;
    }
    constexpr std::string_view mailto = "mailto:";
    if (start >= floor + mailto.size() && startsWithIgnoringCase(text, start - mailto.size(), mailto)) {
        start -= mailto.size();
    }
    return Candidate{start, end, "mailto"};
}

// The bytes a link may be found at: the colon of "://", the first letter of "www." and the "@" of
// an address.
constexpr auto opensLink = [] {
    std::array<bool, 256> table{};
    for (const unsigned char c : {':', 'w', 'W', '@'}) table[c] = true;
    return table;
}();

// Whether any of eight bytes is one a link may be found at.
constexpr bool mayOpenLink(uint64_t word) {
    return (byteWords::anyEqual(word, ':') | byteWords::anyEqual(word, 'w') | byteWords::anyEqual(word, 'W') |
            byteWords::anyEqual(word, '@')) != 0;
}

}  // namespace

std::vector<DetectedLink> LinkDetector::links(std::string_view text) {
    std::vector<DetectedLink> found;
    size_t floor = 0;
    size_t i = 0;
    while (i < text.size()) {
        // Passed over eight bytes at a time, then by table: a whole window's text is searched at
        // every capture.
        while (i + 8 <= text.size() && !mayOpenLink(byteWords::at(text, i))) i += 8;
        while (i < text.size() && !opensLink[static_cast<unsigned char>(text[i])]) ++i;
        if (i == text.size()) break;
        std::optional<Candidate> candidate;
        // The first byte alone rules out nearly every place: a compare at each would cost most
        // of the search through a long text.
        if (text[i] == ':' && text.compare(i, 3, "://") == 0) {
            candidate = schemeLinkAt(text, i, floor);
        } else if (text[i] == 'w' || text[i] == 'W') {
            candidate = wwwLinkAt(text, i, floor);
        } else if (text[i] == '@') {
            candidate = mailLinkAt(text, i, floor);
        }
        if (candidate) {
            found.push_back(DetectedLink{candidate->start, candidate->end - candidate->start, candidate->scheme});
            floor = candidate->end;
            i = candidate->end;
        } else {
            ++i;
        }
    }
    return found;
}

}  // namespace tarvik
