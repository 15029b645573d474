#include "capture/observation_text.hpp"

#include <array>
#include <cstdint>
#include <memory>
#include <optional>

#include "foundation/text.hpp"

#include <unicode/brkiter.h>
#include <unicode/uchar.h>
#include <unicode/utext.h>
#include <unicode/utf8.h>

namespace tarvik::ObservationText {

namespace {

void appendScalar(std::string& out, UChar32 scalar) {
    char buffer[U8_MAX_LENGTH];
    int32_t length = 0;
    U8_APPEND_UNSAFE(buffer, length, scalar);
    out.append(buffer, static_cast<size_t>(length));
}

// Full lower-case mapping without context: the only unconditional special casing that lowers
// to more than one scalar is U+0130; every other scalar follows its simple mapping.
std::string lowercasedByScalar(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    const auto* bytes = reinterpret_cast<const uint8_t*>(text.data());
    const auto length = static_cast<int32_t>(text.size());
    int32_t offset = 0;
    while (offset < length) {
        if (bytes[offset] < 0x80) {
            const char c = static_cast<char>(bytes[offset++]);
            out += (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
            continue;
        }
        UChar32 scalar = 0;
        U8_NEXT(bytes, offset, length, scalar);
        if (scalar < 0) scalar = 0xFFFD;
        if (scalar == 0x130) {
            out += "i\xCC\x87";
        } else {
            appendScalar(out, u_tolower(scalar));
        }
    }
    return out;
}

void appendPiece(std::string& out, std::string_view piece) {
    if (piece.empty()) return;
    if (!out.empty()) out += ' ';
    out += piece;
}

std::string joinAsciiWords(std::string_view text) {
    std::string out;
    size_t start = 0;
    for (size_t i = 0; i <= text.size(); ++i) {
        if (i == text.size() || text::isAsciiWhiteSpace(text[i])) {
            appendPiece(out, text.substr(start, i - start));
            start = i + 1;
        }
    }
    return out;
}

// Per byte, what normalizing ASCII text makes of it: the byte lowered, or one of two marks above
// every ASCII byte, so the walk asks one table once a byte.
constexpr uint8_t whiteSpaceMark = 0x80;
constexpr uint8_t nonAsciiMark = 0xFF;
constexpr auto asciiNormalizedBytes = [] {
    std::array<uint8_t, 256> table{};
    for (size_t b = 0; b < table.size(); ++b) {
        const auto c = static_cast<char>(b);
        if (b >= 0x80) {
            table[b] = nonAsciiMark;
        } else if (text::isAsciiWhiteSpace(c)) {
            table[b] = whiteSpaceMark;
        } else {
            table[b] = static_cast<uint8_t>((c >= 'A' && c <= 'Z') ? c - 'A' + 'a' : c);
        }
    }
    return table;
}();

// Lowered and its words joined in one pass, as the two steps would give for ASCII text, each byte
// of the result given to `sink` in order: a whole window's text is normalized at every capture,
// written out or only hashed. Answers whether any byte was given; nothing, part given, when the
// text is not ASCII.
template <class Sink>
std::optional<bool> walkAsciiNormalized(std::string_view text, Sink&& sink) {
    bool any = false;
    size_t i = 0;
    while (i < text.size()) {
        // White space between words becomes one space; before the first word and after the last,
        // none. Then the word, a byte at a time without a question about spaces.
        const size_t spaceStart = i;
        uint8_t normalized = 0;
        while (i < text.size() && (normalized = asciiNormalizedBytes[static_cast<uint8_t>(text[i])]) >= whiteSpaceMark) {
            if (normalized == nonAsciiMark) return std::nullopt;
            ++i;
        }
        if (i == text.size()) break;
        if (any && i > spaceStart) sink(' ');
        any = true;
        // Eight bytes a round while the text has them, without a question about its end.
        while (i + 8 <= text.size()) {
            const char* const bytes = text.data() + i;
            size_t word = 0;
#pragma GCC unroll 8
            for (; word < 8; ++word) {
                normalized = asciiNormalizedBytes[static_cast<uint8_t>(bytes[word])];
                if (normalized >= whiteSpaceMark) break;
                sink(static_cast<char>(normalized));
            }
            i += word;
            if (word < 8) break;
        }
        if (i + 8 <= text.size()) continue;
        for (; i < text.size(); ++i) {
            normalized = asciiNormalizedBytes[static_cast<uint8_t>(text[i])];
            if (normalized >= whiteSpaceMark) break;
            sink(static_cast<char>(normalized));
        }
    }
    return any;
}

// Nothing when the text is not ASCII.
std::optional<std::string> normalizedAscii(std::string_view text) {
    std::string out(text.size(), '\0');
    char* next = out.data();
    if (!walkAsciiNormalized(text, [&](char c) { *next++ = c; })) return std::nullopt;
    out.resize(static_cast<size_t>(next - out.data()));
    return out;
}

// A grapheme cluster is white space when its first scalar is, so combining marks after a space
// go with the space and a prepended mark keeps a following space inside its word.
std::string joinWords(std::string_view text) {
    thread_local std::unique_ptr<icu::BreakIterator> characters = [] {
        UErrorCode status = U_ZERO_ERROR;
        return std::unique_ptr<icu::BreakIterator>(icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
    }();
    UErrorCode status = U_ZERO_ERROR;
    UText* utext = utext_openUTF8(nullptr, text.data(), static_cast<int64_t>(text.size()), &status);
    if (U_FAILURE(status) || !characters) {
        utext_close(utext);
        return joinAsciiWords(text);
    }
    characters->setText(utext, status);
    std::string out;
    size_t wordStart = 0;
    int32_t clusterStart = characters->first();
    for (int32_t clusterEnd = characters->next(); clusterEnd != icu::BreakIterator::DONE;
         clusterStart = clusterEnd, clusterEnd = characters->next()) {
        UChar32 first = 0;
        int32_t offset = clusterStart;
        U8_NEXT(reinterpret_cast<const uint8_t*>(text.data()), offset, static_cast<int32_t>(text.size()), first);
        if (first >= 0 && u_hasBinaryProperty(first, UCHAR_WHITE_SPACE)) {
            appendPiece(out, text.substr(wordStart, static_cast<size_t>(clusterStart) - wordStart));
            wordStart = static_cast<size_t>(clusterEnd);
        }
    }
    appendPiece(out, text.substr(wordStart));
    characters->setText(icu::UnicodeString());
    utext_close(utext);
    return out;
}

}  // namespace

std::string normalize(std::string_view text) {
    if (std::optional<std::string> ascii = normalizedAscii(text)) return std::move(*ascii);
    const std::string lowered = lowercasedByScalar(text);
    return text::isAscii(lowered) ? joinAsciiWords(lowered) : joinWords(lowered);
}

namespace {

constexpr uint64_t hashBasis = 0xcbf29ce484222325ULL;

uint64_t hashingByte(uint64_t state, char c) { return (state ^ static_cast<uint8_t>(c)) * 0x100000001b3ULL; }

uint64_t hashing(uint64_t state, std::string_view text) {
    for (const char c : text) state = hashingByte(state, c);
    return state;
}

// The hash of normalize(text), its bytes hashed as they come, never written; nothing when the
// text is not ASCII.
std::optional<NormalizedHash> hashedAsciiNormalized(std::string_view text) {
    uint64_t state = hashBasis;
    const std::optional<bool> any = walkAsciiNormalized(text, [&](char c) { state = hashingByte(state, c); });
    if (!any) return std::nullopt;
    return NormalizedHash{static_cast<int64_t>(state), !*any};
}

}  // namespace

int64_t hash(std::string_view text) { return static_cast<int64_t>(hashing(hashBasis, text)); }

NormalizedHash normalizedHash(std::string_view text, std::string_view suffix) {
    if (std::optional<NormalizedHash> ascii = hashedAsciiNormalized(text)) {
        ascii->hash = static_cast<int64_t>(hashing(static_cast<uint64_t>(ascii->hash), suffix));
        return *ascii;
    }
    const std::string normalized = normalize(text);
    return NormalizedHash{static_cast<int64_t>(hashing(hashing(hashBasis, normalized), suffix)), normalized.empty()};
}

std::string contextKey(std::string_view appName, std::string_view windowName) {
    std::string key = normalize(appName);
    key += '\x1f';
    key += normalize(windowName);
    return key;
}

std::string keepingNewest(std::string_view text, int64_t limit) {
    if (limit <= 0) return {};
    if (static_cast<int64_t>(text.size()) <= limit) return std::string(text);  // bytes bound characters
    // Walk back from the end only as far as the limit needs: element texts can be megabytes long.
    std::string repaired;
    std::string_view valid = text;
    if (!text::isValidUtf8(text)) {
        repaired = text::replacingInvalidUtf8(text);
        valid = repaired;
    }
    const size_t tailStart = text::suffixGraphemesOffset(valid, static_cast<size_t>(limit));
    if (tailStart == 0) return std::string(text);  // no more characters than the limit
    // A line feed is a character of its own, except as the second half of a CR LF pair.
    const auto isLineFeedAt = [&](size_t offset) {
        return valid[offset] == '\n' && (offset == 0 || valid[offset - 1] != '\r');
    };
    if (isLineFeedAt(tailStart - 1)) return std::string(valid.substr(tailStart));
    for (size_t offset = valid.find('\n', tailStart); offset != std::string_view::npos;
         offset = valid.find('\n', offset + 1)) {
        // The tail starts on a character boundary, so a CR before its first byte is not its pair.
        if (offset == tailStart || isLineFeedAt(offset)) return std::string(valid.substr(offset + 1));
    }
    return std::string(valid.substr(tailStart));
}

}  // namespace tarvik::ObservationText
