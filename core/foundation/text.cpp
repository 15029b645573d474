#include "foundation/text.hpp"

#include <unicode/brkiter.h>
#include <unicode/bytestream.h>
#include <unicode/casemap.h>
#include <unicode/normalizer2.h>
#include <unicode/uchar.h>
#include <unicode/utext.h>
#include <unicode/utf8.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <mutex>

#include "foundation/byte_words.hpp"
#include "foundation/error.hpp"

namespace tarvik::text {

bool isAscii(std::string_view bytes) {
    // Eight bytes at a time: nearly every text read from a window is ASCII, and this check
    // comes first in most functions here.
    size_t i = 0;
    for (; i + 8 <= bytes.size(); i += 8) {
        if ((byteWords::at(bytes, i) & byteWords::highs) != 0) return false;
    }
    for (; i < bytes.size(); ++i) {
        if (static_cast<unsigned char>(bytes[i]) >= 0x80) return false;
    }
    return true;
}

namespace {

constexpr std::string_view replacementCharacter = "\xEF\xBF\xBD";

void throwIfFailed(UErrorCode status, const char* what) {
    if (U_FAILURE(status)) {
        throw Error(std::string("ICU ") + what + " failed: " + u_errorName(status));
    }
}

// Either the given bytes (when already well-formed) or a repaired copy; every function below works on
// valid UTF-8 only, so ICU's byte offsets and the unsafe decoding macros are always meaningful.
class ValidUtf8 {
public:
    explicit ValidUtf8(std::string_view bytes) : view_(bytes) {
        if (!isValidUtf8(bytes)) {
            repaired_ = replacingInvalidUtf8(bytes);
            view_ = repaired_;
        }
    }
    ValidUtf8(const ValidUtf8&) = delete;
    ValidUtf8& operator=(const ValidUtf8&) = delete;

    std::string_view view() const { return view_; }
    std::string take() && { return repaired_.empty() ? std::string(view_) : std::move(repaired_); }

private:
    std::string repaired_;
    std::string_view view_;
};

// Creating a character break iterator loads and compiles the rules; clone one prototype per thread.
icu::BreakIterator& threadCharacterBreaks() {
    static std::mutex prototypeMutex;
    static const std::unique_ptr<icu::BreakIterator> prototype = [] {
        UErrorCode status = U_ZERO_ERROR;
        std::unique_ptr<icu::BreakIterator> made(icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
        throwIfFailed(status, "character break iterator");
        return made;
    }();
    thread_local const std::unique_ptr<icu::BreakIterator> own = [] {
        std::lock_guard lock(prototypeMutex);
        return std::unique_ptr<icu::BreakIterator>(prototype->clone());
    }();
    return *own;
}

// The thread's break iterator set over valid UTF-8 without converting it; offsets are byte offsets.
class GraphemeBreaks {
public:
    explicit GraphemeBreaks(std::string_view valid) : iterator_(threadCharacterBreaks()) {
        UErrorCode status = U_ZERO_ERROR;
        utext_openUTF8(&text_, valid.data(), static_cast<int64_t>(valid.size()), &status);
        iterator_.setText(&text_, status);
        throwIfFailed(status, "grapheme iteration");
    }
    ~GraphemeBreaks() { utext_close(&text_); }
    GraphemeBreaks(const GraphemeBreaks&) = delete;
    GraphemeBreaks& operator=(const GraphemeBreaks&) = delete;

    icu::BreakIterator* operator->() { return &iterator_; }

private:
    UText text_ = UTEXT_INITIALIZER;
    icu::BreakIterator& iterator_;
};

// In ASCII every byte is its own cluster except a CR LF pair.
size_t asciiClusterEnd(std::string_view text, size_t start) {
    if (text[start] == '\r' && start + 1 < text.size() && text[start + 1] == '\n') {
        return start + 2;
    }
    return start + 1;
}

char32_t nextScalar(std::string_view valid, size_t& offset) {
    UChar32 c;
    U8_NEXT_UNSAFE(valid.data(), offset, c);
    return static_cast<char32_t>(c);
}

char32_t previousScalar(std::string_view valid, size_t& offset) {
    UChar32 c;
    U8_PREV_UNSAFE(valid.data(), offset, c);
    return static_cast<char32_t>(c);
}

bool isLineBreak(char32_t c) {
    return (c >= 0x0A && c <= 0x0D) || c == 0x85 || c == 0x2028 || c == 0x2029;
}

template <typename Predicate>
std::string trimming(std::string_view text, Predicate shouldTrim) {
    const ValidUtf8 valid(text);
    const std::string_view v = valid.view();
    size_t start = 0;
    while (start < v.size()) {
        size_t next = start;
        if (!shouldTrim(nextScalar(v, next))) break;
        start = next;
    }
    size_t end = v.size();
    while (end > start) {
        size_t previous = end;
        if (!shouldTrim(previousScalar(v, previous))) break;
        end = previous;
    }
    return std::string(v.substr(start, end - start));
}

const icu::Normalizer2& nfcNormalizer() {
    UErrorCode status = U_ZERO_ERROR;
    const icu::Normalizer2* normalizer = icu::Normalizer2::getNFCInstance(status);
    throwIfFailed(status, "NFC normalizer");
    return *normalizer;
}

enum class CaseMapping { lower, upper, fold };

std::string mappingCase(std::string_view text, CaseMapping mapping) {
    const ValidUtf8 valid(text);
    const std::string_view v = valid.view();
    std::string out;
    if (isAscii(v)) {
        out.assign(v);
        for (char& c : out) {
            if (mapping == CaseMapping::upper) {
                if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
            } else if (c >= 'A' && c <= 'Z') {
                c = static_cast<char>(c - 'A' + 'a');
            }
        }
        return out;
    }
    out.reserve(v.size());
    icu::StringByteSink<std::string> sink(&out);
    const icu::StringPiece source(v.data(), static_cast<int32_t>(v.size()));
    UErrorCode status = U_ZERO_ERROR;
    // "" is the root locale: no Turkish or Lithuanian special cases.
    switch (mapping) {
        case CaseMapping::lower:
            icu::CaseMap::utf8ToLower("", 0, source, sink, nullptr, status);
            break;
        case CaseMapping::upper:
            icu::CaseMap::utf8ToUpper("", 0, source, sink, nullptr, status);
            break;
        case CaseMapping::fold:
            icu::CaseMap::utf8Fold(U_FOLD_CASE_DEFAULT, source, sink, nullptr, status);
            break;
    }
    throwIfFailed(status, "case mapping");
    return out;
}

}  // namespace

bool isValidUtf8(std::string_view bytes) {
    const auto* s = reinterpret_cast<const uint8_t*>(bytes.data());
    const int64_t length = static_cast<int64_t>(bytes.size());
    int64_t i = 0;
    while (i < length) {
        // ASCII, most of any text, is passed over eight bytes at a time.
        for (; i + 8 <= length; i += 8) {
            if ((byteWords::at(bytes, static_cast<size_t>(i)) & byteWords::highs) != 0) break;
        }
        if (i >= length) break;
        if (s[i] < 0x80) {
            ++i;
            continue;
        }
        UChar32 c;
        U8_NEXT(s, i, length, c);
        if (c < 0) return false;
    }
    return true;
}

std::string replacingInvalidUtf8(std::string_view bytes) {
    if (isValidUtf8(bytes)) return std::string(bytes);
    const auto* s = reinterpret_cast<const uint8_t*>(bytes.data());
    const int64_t length = static_cast<int64_t>(bytes.size());
    std::string out;
    out.reserve(bytes.size() + 8);
    int64_t i = 0;
    while (i < length) {
        const int64_t start = i;
        UChar32 c;
        // U8_NEXT consumes one maximal subpart of an ill-formed sequence, so each becomes one U+FFFD.
        U8_NEXT(s, i, length, c);
        if (c < 0) {
            out += replacementCharacter;
        } else {
            out.append(bytes.data() + start, static_cast<size_t>(i - start));
        }
    }
    return out;
}

size_t graphemeCount(std::string_view text) {
    // ASCII is valid as it is, and each byte is a cluster but for the line feed of a CR LF pair:
    // counted without the check and the walk, a window's whole text costs one pass.
    if (isAscii(text)) return asciiGraphemeCount(text);
    const ValidUtf8 valid(text);
    const std::string_view v = valid.view();
    GraphemeBreaks breaks(v);
    size_t count = 0;
    breaks->first();
    while (breaks->next() != icu::BreakIterator::DONE) ++count;
    return count;
}

size_t asciiGraphemeCount(std::string_view ascii) {
    size_t pairs = 0;
    for (size_t cr = ascii.find('\r'); cr != std::string_view::npos; cr = ascii.find('\r', cr + 1)) {
        if (cr + 1 < ascii.size() && ascii[cr + 1] == '\n') ++pairs;
    }
    return ascii.size() - pairs;
}

size_t scalarCount(std::string_view text) {
    const ValidUtf8 valid(text);
    size_t count = 0;
    for (char c : valid.view()) {
        if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) ++count;
    }
    return count;
}

std::string prefixGraphemes(std::string_view text, size_t limit) {
    ValidUtf8 valid(text);
    const std::string_view v = valid.view();
    if (limit >= v.size()) return std::move(valid).take();
    size_t end = 0;
    if (isAscii(v)) {
        for (size_t taken = 0; taken < limit && end < v.size(); ++taken) end = asciiClusterEnd(v, end);
        return std::string(v.substr(0, end));
    }
    GraphemeBreaks breaks(v);
    breaks->first();
    for (size_t taken = 0; taken < limit; ++taken) {
        const int32_t next = breaks->next();
        if (next == icu::BreakIterator::DONE) break;
        end = static_cast<size_t>(next);
    }
    return std::string(v.substr(0, end));
}

std::string suffixGraphemes(std::string_view text, size_t limit) {
    ValidUtf8 valid(text);
    const std::string_view v = valid.view();
    if (limit >= v.size()) return std::move(valid).take();
    return std::string(v.substr(suffixGraphemesOffset(v, limit)));
}

size_t suffixGraphemesOffset(std::string_view validText, size_t limit) {
    if (limit >= validText.size()) return 0;
    if (limit == 0) return validText.size();
    size_t start = validText.size();
    GraphemeBreaks breaks(validText);
    breaks->last();
    for (size_t taken = 0; taken < limit; ++taken) {
        const int32_t previous = breaks->previous();
        if (previous == icu::BreakIterator::DONE) break;
        start = static_cast<size_t>(previous);
    }
    return start;
}

std::string prefixScalars(std::string_view text, size_t limit) {
    ValidUtf8 valid(text);
    const std::string_view v = valid.view();
    if (limit >= v.size()) return std::move(valid).take();
    size_t end = 0;
    for (size_t taken = 0; taken < limit && end < v.size(); ++taken) nextScalar(v, end);
    return std::string(v.substr(0, end));
}

std::string prefixUtf8Bytes(std::string_view text, size_t limit) {
    ValidUtf8 valid(text);
    const std::string_view v = valid.view();
    if (limit >= v.size()) return std::move(valid).take();
    if (limit == 0) return {};
    if (isAscii(v)) {
        const size_t end = (v[limit - 1] == '\r' && v[limit] == '\n') ? limit - 1 : limit;
        return std::string(v.substr(0, end));
    }
    // ICU snaps an offset inside a scalar to that scalar's start and then looks before it; snap first.
    size_t scalarStart = limit;
    while (scalarStart > 0 && U8_IS_TRAIL(static_cast<uint8_t>(v[scalarStart]))) --scalarStart;
    if (scalarStart == 0) return {};
    GraphemeBreaks breaks(v);
    const auto offset = static_cast<int32_t>(scalarStart);
    int32_t end = breaks->isBoundary(offset) ? offset : breaks->preceding(offset);
    if (end == icu::BreakIterator::DONE || end < 0) end = 0;
    return std::string(v.substr(0, static_cast<size_t>(end)));
}

std::vector<std::string> graphemes(std::string_view text) {
    const ValidUtf8 valid(text);
    const std::string_view v = valid.view();
    std::vector<std::string> out;
    if (isAscii(v)) {
        for (size_t i = 0; i < v.size();) {
            const size_t end = asciiClusterEnd(v, i);
            out.emplace_back(v.substr(i, end - i));
            i = end;
        }
        return out;
    }
    GraphemeBreaks breaks(v);
    int32_t start = breaks->first();
    for (int32_t end = breaks->next(); end != icu::BreakIterator::DONE; start = end, end = breaks->next()) {
        out.emplace_back(v.substr(static_cast<size_t>(start), static_cast<size_t>(end - start)));
    }
    return out;
}

namespace {
thread_local int exactComparisons = 0;
}  // namespace

ExactTextComparison::ExactTextComparison() { ++exactComparisons; }
ExactTextComparison::~ExactTextComparison() { --exactComparisons; }

bool canonicallyEqual(std::string_view a, std::string_view b) {
    if (a == b) return true;
    if (exactComparisons > 0) return false;
    return nfc(a) == nfc(b);
}

std::string nfc(std::string_view text) {
    ValidUtf8 valid(text);
    const std::string_view v = valid.view();
    if (isAscii(v)) return std::move(valid).take();
    const icu::Normalizer2& normalizer = nfcNormalizer();
    const icu::StringPiece source(v.data(), static_cast<int32_t>(v.size()));
    UErrorCode status = U_ZERO_ERROR;
    if (normalizer.isNormalizedUTF8(source, status) && U_SUCCESS(status)) return std::move(valid).take();
    status = U_ZERO_ERROR;
    std::string out;
    out.reserve(v.size());
    icu::StringByteSink<std::string> sink(&out);
    normalizer.normalizeUTF8(0, source, sink, nullptr, status);
    throwIfFailed(status, "NFC normalization");
    return out;
}

std::string lowercased(std::string_view text) { return mappingCase(text, CaseMapping::lower); }
std::string uppercased(std::string_view text) { return mappingCase(text, CaseMapping::upper); }
std::string caseFolded(std::string_view text) { return mappingCase(text, CaseMapping::fold); }

bool isWhiteSpace(char32_t scalar) {
    // Every element's text is trimmed at both ends: ASCII, most of them, is answered without ICU.
    if (scalar < 0x80) return scalar == ' ' || (scalar >= '\t' && scalar <= '\r');
    return u_isUWhiteSpace(static_cast<UChar32>(scalar));
}

std::string trimmingWhiteSpace(std::string_view text) {
    return trimming(text, [](char32_t c) { return isWhiteSpace(c) && !isLineBreak(c); });
}

std::string trimmingWhiteSpaceAndNewlines(std::string_view text) {
    return trimming(text, [](char32_t c) { return isWhiteSpace(c); });
}

std::string_view trimmingWhiteSpaceAndNewlines(std::string_view text, std::string& repaired) {
    if (isAscii(text)) return trimmingAsciiWhiteSpace(text);
    repaired = trimmingWhiteSpaceAndNewlines(text);
    return repaired;
}

std::vector<std::string> lines(std::string_view text) {
    const ValidUtf8 valid(text);
    const std::string_view v = valid.view();
    std::vector<std::string> out;
    size_t lineStart = 0;
    size_t i = 0;
    // Every break is one of a few fixed byte sequences, so the bytes are scanned without decoding.
    while (i < v.size()) {
        const auto byte = static_cast<unsigned char>(v[i]);
        size_t breakLength = 0;
        if (byte == '\n') {
            breakLength = 1;
        } else if (byte == '\r') {
            breakLength = (i + 1 < v.size() && v[i + 1] == '\n') ? 2 : 1;
        } else if (byte == 0xC2 && i + 1 < v.size() && static_cast<unsigned char>(v[i + 1]) == 0x85) {
            breakLength = 2;
        } else if (byte == 0xE2 && i + 2 < v.size() && static_cast<unsigned char>(v[i + 1]) == 0x80 &&
                   (static_cast<unsigned char>(v[i + 2]) == 0xA8 || static_cast<unsigned char>(v[i + 2]) == 0xA9)) {
            breakLength = 3;
        }
        if (breakLength == 0) {
            ++i;
            continue;
        }
        out.emplace_back(v.substr(lineStart, i - lineStart));
        i += breakLength;
        lineStart = i;
    }
    out.emplace_back(v.substr(lineStart));
    return out;
}

std::string comparisonForm(std::string_view text) {
    std::u32string joined;
    std::u32string word;
    const auto endWord = [&] {
        if (word.empty()) return;
        if (!joined.empty()) joined += U' ';
        joined += word;
        word.clear();
    };
    for (const char32_t scalar : scalars(lowercased(text))) {
        const uint32_t category = U_MASK(u_charType(static_cast<UChar32>(scalar)));
        if ((category & (U_GC_L_MASK | U_GC_M_MASK | U_GC_N_MASK)) != 0) {
            word += scalar;
        } else {
            endWord();
        }
    }
    endWord();
    return fromScalars(joined);
}

std::string collapsingWhiteSpace(std::string_view text) {
    const ValidUtf8 valid(text);
    const std::string_view v = valid.view();
    std::string out;
    out.reserve(v.size());
    bool pendingSpace = false;
    for (size_t i = 0; i < v.size();) {
        const size_t start = i;
        if (isWhiteSpace(nextScalar(v, i))) {
            pendingSpace = !out.empty();
            continue;
        }
        if (pendingSpace) {
            out += ' ';
            pendingSpace = false;
        }
        out.append(v.substr(start, i - start));
    }
    return out;
}

std::u32string scalars(std::string_view text) {
    const auto* s = reinterpret_cast<const uint8_t*>(text.data());
    const int64_t length = static_cast<int64_t>(text.size());
    std::u32string out;
    out.reserve(text.size());
    for (int64_t i = 0; i < length;) {
        UChar32 c;
        U8_NEXT(s, i, length, c);
        out += c < 0 ? U'\uFFFD' : static_cast<char32_t>(c);
    }
    return out;
}

std::string fromScalars(std::u32string_view scalars) {
    std::string out;
    out.reserve(scalars.size());
    for (char32_t scalar : scalars) {
        auto c = static_cast<UChar32>(scalar);
        // Surrogates and values past U+10FFFF are not scalars.
        if (scalar > 0x10FFFF || U_IS_SURROGATE(c)) c = 0xFFFD;
        char buffer[U8_MAX_LENGTH];
        int32_t length = 0;
        U8_APPEND_UNSAFE(buffer, length, c);
        out.append(buffer, static_cast<size_t>(length));
    }
    return out;
}

size_t newlinePieceCount(std::string_view text) {
    return static_cast<size_t>(std::count(text.begin(), text.end(), '\n')) + 1;
}

std::vector<std::string_view> splitAtNewlines(std::string_view text) {
    std::vector<std::string_view> pieces;
    size_t start = 0;
    while (true) {
        const size_t end = text.find('\n', start);
        if (end == std::string_view::npos) {
            pieces.push_back(text.substr(start));
            return pieces;
        }
        pieces.push_back(text.substr(start, end - start));
        start = end + 1;
    }
}

}  // namespace tarvik::text
