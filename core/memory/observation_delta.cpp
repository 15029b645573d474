#include "memory/observation_delta.hpp"

#include <vector>

#include "foundation/text.hpp"

namespace tarvik::ObservationDelta {

namespace {

// Byte-equal lines are equal; lines that differ only in normalisation form are too.
bool linesEqual(std::string_view a, std::string_view b) {
    if (a == b) return true;
    if (text::isAscii(a) && text::isAscii(b)) return false;
    return text::canonicallyEqual(a, b);
}

int64_t lineCount(std::string_view text) { return static_cast<int64_t>(text::newlinePieceCount(text)); }

}  // namespace

std::optional<Encoded> encode(std::string_view text, std::string_view base) {
    if (base.empty() || text.empty()) return std::nullopt;
    const std::vector<std::string_view> baseLines = text::splitAtNewlines(base);
    const std::vector<std::string_view> lines = text::splitAtNewlines(text);
    const size_t n = baseLines.size();
    const size_t m = lines.size();

    size_t prefix = 0;
    while (prefix < n && prefix < m && linesEqual(baseLines[prefix], lines[prefix])) ++prefix;

    size_t suffix = 0;
    if (prefix != n) {
        while (suffix < m - prefix && suffix < n - prefix &&
               linesEqual(baseLines[n - 1 - suffix], lines[m - 1 - suffix])) {
            ++suffix;
        }
    }

    Encoded encoded;
    encoded.prefixLines = static_cast<int64_t>(prefix);
    encoded.suffixLines = static_cast<int64_t>(suffix);
    encoded.changedLines = static_cast<int64_t>(m - suffix - prefix);
    for (size_t i = prefix; i < m - suffix; ++i) {
        if (i > prefix) encoded.changedText += '\n';
        encoded.changedText += lines[i];
    }
    const double changed = static_cast<double>(text::graphemeCount(encoded.changedText));
    if (changed > minimumSaving * static_cast<double>(text::graphemeCount(text))) return std::nullopt;
    return encoded;
}

std::optional<std::string> decode(const Encoded& encoded, std::string_view base) {
    // The kept lines are two runs of the base, so they are copied as two byte ranges.
    const int64_t n = lineCount(base);
    if (encoded.prefixLines < 0 || encoded.suffixLines < 0 || encoded.changedLines < 0) return std::nullopt;
    if (encoded.prefixLines > n || encoded.suffixLines > n - encoded.prefixLines) return std::nullopt;
    if (encoded.changedLines != 0 && lineCount(encoded.changedText) != encoded.changedLines) return std::nullopt;

    // Where line `index` of the base starts, or base.size() + 1 past its last line.
    size_t position = 0;
    int64_t line = 0;
    const auto lineStart = [&](int64_t index) {
        while (line < index) {
            const size_t newline = base.find('\n', position);
            position = newline == std::string_view::npos ? base.size() + 1 : newline + 1;
            ++line;
        }
        return position;
    };
    const size_t prefixEnd = lineStart(encoded.prefixLines) - (encoded.prefixLines > 0 ? 1 : 0);
    const size_t suffixStart = lineStart(n - encoded.suffixLines);

    std::string text;
    text.reserve(base.size() + encoded.changedText.size());
    bool first = true;
    const auto join = [&](std::string_view lines) {
        if (!first) text += '\n';
        text += lines;
        first = false;
    };
    if (encoded.prefixLines > 0) join(base.substr(0, prefixEnd));
    if (encoded.changedLines > 0) join(encoded.changedText);
    if (encoded.suffixLines > 0) join(base.substr(suffixStart));
    return text;
}

}  // namespace tarvik::ObservationDelta
