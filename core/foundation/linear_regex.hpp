#pragma once

// Regular expressions in ICU syntax matched in time linear in the text, for patterns that run over
// outside text of any size. The pattern is translated once for RE2, which never backtracks, and
// runs over an image of the text with one byte per character and, before every character and at
// the end, one byte telling whether ICU sees a word boundary there. So "\b" keeps ICU's Unicode
// meaning (letters, marks and digits of every script are word characters, combining marks and
// format characters are skipped), and "\d" and "\s" keep theirs (every decimal digit, every white
// space). Case-insensitive patterns fold as ICU does, including the full folding of literal text
// (the sharp s matches "ss", the "fi" ligature matches "fi").
//
// The syntax is the part of ICU's that fixed patterns need: literals, ".", classes with ranges,
// "\d", "\s", "\S" and "\n", groups, alternation, greedy and lazy quantifiers, "^", "$" and "\b".
// Lookaround is limited to where a check of the neighbouring characters serves: lookbehinds
// (alone or as alternatives of "\b") before everything else, checked at each match's start;
// negative lookaheads after everything else, checked at its end (so the pattern must be one where
// a shorter match could not pass them either); and one positive lookahead at the very end, matched
// as part of the pattern and left out of the match. Anything else is refused when compiling.

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/regex.hpp"

namespace tarvik {

// A text decoded once for any number of searches. Keeps a view of the text: the text must
// outlive it.
class LinearText {
public:
    explicit LinearText(std::string_view utf8);
    // The line of `whole` from byte `start` to byte `end`, searched as if decoded on its own:
    // `start` is 0 or follows a line feed, `end` is the text's size or the offset of a line feed.
    // Keeps a view of `whole`, which must outlive it. Costs no decoding.
    LinearText(const LinearText& whole, size_t start, size_t end);
    LinearText(const LinearText&) = delete;
    LinearText& operator=(const LinearText&) = delete;

    std::string_view text() const { return text_; }

private:
    friend class LinearRegex;
    friend class LinearRegexSet;
    friend class LinearLineSearch;
    // The character at byte `offset` (a character's first byte, or the text's size), looked for
    // from character `from` on.
    size_t characterAt(size_t offset, size_t from = 0) const;
    // The byte offset of character `character` in the whole text decoded.
    size_t offsetOf(size_t character) const;
    std::string_view text_;
    // Boundary byte, character byte, boundary byte, ..., boundary byte.
    std::unique_ptr<char[]> ownImage_;
    // The byte offset of each character, then the text's size; none for ASCII, where the
    // offset of a character is its place.
    std::unique_ptr<size_t[]> ownOffsets_;
    // The text's own, or its part of the whole's.
    std::string_view image_;
    const size_t* offsets_ = nullptr;
    size_t characters_ = 0;
    // Subtracted from each offset: the text's start in the whole.
    size_t base_ = 0;
};

struct LinearRegexOptions {
    bool caseInsensitive = false;
    // "." also matches line breaks.
    bool dotMatchesLineSeparators = false;
};

// A compiled pattern; safe to share between threads.
class LinearRegex {
public:
    // Throws RegexError when the pattern does not compile or uses what the translation lacks.
    explicit LinearRegex(std::string_view pattern, LinearRegexOptions options = {});
    ~LinearRegex();
    LinearRegex(LinearRegex&&) noexcept;
    LinearRegex& operator=(LinearRegex&&) noexcept;

    std::string_view pattern() const;
    LinearRegexOptions options() const;

    // All non-overlapping matches from the start, as byte ranges of the text.
    std::vector<RegexMatch::Range> matches(const LinearText& text) const;
    bool isMatch(const LinearText& text) const;

private:
    friend class LinearRegexSet;
    struct Compiled;
    std::unique_ptr<Compiled> compiled_;
    std::vector<RegexMatch::Range> search(const LinearText& text, bool firstOnly) const;
};

// Which of several patterns may find something in a text, in one pass over it. A pattern left out
// of the answer finds nothing there; one in it may still find nothing, its lookarounds unchecked.
// Safe to share between threads.
class LinearRegexSet {
public:
    explicit LinearRegexSet(const std::vector<const LinearRegex*>& patterns);
    ~LinearRegexSet();
    LinearRegexSet(LinearRegexSet&&) noexcept;
    LinearRegexSet& operator=(LinearRegexSet&&) noexcept;

    // The indices of the patterns that may match, ascending; nothing when the pass ran out of
    // memory, and then every pattern may match.
    std::optional<std::vector<int>> mayMatch(const LinearText& text) const;

private:
    friend class LinearLineSearch;
    struct Compiled;
    std::unique_ptr<Compiled> compiled_;
};

// The lines of one text (its parts between line feeds) that some pattern of a set may find
// something in, each line as if searched on its own, asked a stretch of lines at a time: a text
// where few lines hold anything is passed over without a question per line. Keeps views of the
// set and the text, which must outlive it.
class LinearLineSearch {
public:
    LinearLineSearch(const LinearRegexSet& set, const LinearText& text);

    // The byte offset of the first line starting at or after byte `from` (0 or just after a line
    // feed) for which the set's mayMatch may answer some pattern; nothing when there is none.
    // Every line before the one answered holds nothing any pattern finds; the one answered, and
    // some after it, may hold nothing either.
    std::optional<size_t> nextLineThatMayMatch(size_t from);

private:
    const LinearRegexSet& set_;
    const LinearText& text_;
    // The bytes of text the next question covers.
    size_t stretch_ = 256;
};

}  // namespace tarvik
