#pragma once

// Unicode text over ICU. Every text in the project is UTF-8 in a std::string; counts and cuts
// are by grapheme cluster (what a person sees as one character), by Unicode scalar, or by
// UTF-8 byte, as each rule says.

#include <concepts>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tarvik::text {

// Whether every byte is below 0x80: ASCII text, well-formed and a scalar per byte.
bool isAscii(std::string_view bytes);
// Whether the byte is an ASCII space, tab, line feed, vertical tab, form feed or carriage return.
constexpr bool isAsciiWhiteSpace(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }
// trimmingWhiteSpaceAndNewlines of ASCII text, for a caller that knows it is, as a view of it: the
// only white space ASCII holds is ASCII's, and it has no ill-formed bytes to repair.
constexpr std::string_view trimmingAsciiWhiteSpace(std::string_view ascii) {
    while (!ascii.empty() && isAsciiWhiteSpace(ascii.front())) ascii.remove_prefix(1);
    while (!ascii.empty() && isAsciiWhiteSpace(ascii.back())) ascii.remove_suffix(1);
    return ascii;
}
// Whether the bytes are well-formed UTF-8.
bool isValidUtf8(std::string_view bytes);
// The bytes with every ill-formed sequence replaced by U+FFFD (as the system's decoders do).
std::string replacingInvalidUtf8(std::string_view bytes);

size_t graphemeCount(std::string_view text);
// graphemeCount of ASCII text, for a caller that knows it is: a cluster a byte, but for the line
// feed of a CR LF pair.
size_t asciiGraphemeCount(std::string_view ascii);
size_t scalarCount(std::string_view text);

// The first `limit` grapheme clusters (the whole text when it has no more).
std::string prefixGraphemes(std::string_view text, size_t limit);
// The last `limit` grapheme clusters.
std::string suffixGraphemes(std::string_view text, size_t limit);
// The byte offset at which the last `limit` grapheme clusters of the well-formed UTF-8 `text`
// begin (0 when it has no more). Found walking back from the end, so the work follows `limit`,
// not the length of the text.
size_t suffixGraphemesOffset(std::string_view validText, size_t limit);
// The first `limit` Unicode scalars; never splits a scalar.
std::string prefixScalars(std::string_view text, size_t limit);
// The longest prefix of at most `limit` bytes that ends on a grapheme-cluster boundary
// (so neither a scalar nor a cluster is split).
std::string prefixUtf8Bytes(std::string_view text, size_t limit);
// The text split into grapheme clusters.
std::vector<std::string> graphemes(std::string_view text);

// Unicode canonical equivalence: equal after NFC normalisation.
bool canonicallyEqual(std::string_view a, std::string_view b);
// While one lives on a thread, canonicallyEqual on that thread compares bytes exactly, so the
// records' own equality tells whether their texts are still the same bytes (the state file's
// writer reuses a row's text only then).
class ExactTextComparison {
public:
    ExactTextComparison();
    ~ExactTextComparison();
    ExactTextComparison(const ExactTextComparison&) = delete;
    ExactTextComparison& operator=(const ExactTextComparison&) = delete;
};
// Both absent, or both present and canonically equal.
template <std::same_as<std::string> T>
bool canonicallyEqual(const std::optional<T>& a, const std::optional<T>& b) {
    return a.has_value() == b.has_value() && (!a || canonicallyEqual(*a, *b));
}
// The same length and canonically equal element by element.
template <std::same_as<std::string> T>
bool canonicallyEqual(const std::vector<T>& a, const std::vector<T>& b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        if (!canonicallyEqual(std::string_view(a[i]), std::string_view(b[i]))) return false;
    }
    return true;
}
std::string nfc(std::string_view text);

// Full Unicode case mapping in the root locale ("ß" uppercases to "SS", a final sigma lowercases
// to "ς").
std::string lowercased(std::string_view text);
std::string uppercased(std::string_view text);
// Case folding for case-insensitive comparison.
std::string caseFolded(std::string_view text);

// Unicode White_Space property of one scalar.
bool isWhiteSpace(char32_t scalar);
// Without leading and trailing White_Space scalars other than line breaks (U+000A to U+000D,
// U+0085, U+2028, U+2029), which are kept.
std::string trimmingWhiteSpace(std::string_view text);
// Without leading and trailing White_Space scalars and line breaks (newlines are White_Space).
std::string trimmingWhiteSpaceAndNewlines(std::string_view text);
// The same, without a copy where the text is ASCII: a view into `text` then, else into `repaired`,
// which holds the trimmed text with its ill-formed bytes repaired.
std::string_view trimmingWhiteSpaceAndNewlines(std::string_view text, std::string& repaired);
// Lines split at LF, CR, CR LF (one break), U+0085, U+2028 and U+2029; the breaks are not kept.
// An empty text gives one empty line; a trailing break gives a last empty line.
std::vector<std::string> lines(std::string_view text);
// Views of the text's pieces between "\n" characters only (the stored form of capture lines);
// an empty text gives one empty piece, a trailing "\n" a last empty one.
std::vector<std::string_view> splitAtNewlines(std::string_view text);
// How many pieces splitAtNewlines gives, without making them.
size_t newlinePieceCount(std::string_view text);
// Runs of White_Space collapsed to one space and the ends trimmed.
std::string collapsingWhiteSpace(std::string_view text);
// The lower-cased runs of letters, marks and digits (of every script) joined by single
// spaces: texts that differ only in case, punctuation, symbols or spacing compare equal.
std::string comparisonForm(std::string_view text);

// Every function above reads ill-formed UTF-8 as if replacingInvalidUtf8 had been applied first.

// Decodes the scalars (ill-formed sequences read as U+FFFD).
std::u32string scalars(std::string_view text);
// Encodes scalars as UTF-8; a surrogate or a value past U+10FFFF is written as U+FFFD.
std::string fromScalars(std::u32string_view scalars);

}  // namespace tarvik::text
