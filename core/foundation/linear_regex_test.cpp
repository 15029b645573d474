#include "foundation/linear_regex.hpp"

#include <algorithm>
#include <random>

#include <gtest/gtest.h>

namespace tarvik {
namespace {

std::vector<std::pair<size_t, size_t>> spans(const std::vector<RegexMatch::Range>& ranges) {
    std::vector<std::pair<size_t, size_t>> out;
    for (const auto& r : ranges) out.emplace_back(r.offset, r.length);
    return out;
}

std::vector<std::pair<size_t, size_t>> linearSpans(const LinearRegex& regex, std::string_view text) {
    return spans(regex.matches(LinearText(text)));
}

// ICU itself, without a time limit: what the linear translation must agree with.
std::vector<std::pair<size_t, size_t>> icuSpans(const Regex& regex, std::string_view text) {
    std::vector<std::pair<size_t, size_t>> out;
    for (const RegexMatch& match : regex.matches(text)) out.emplace_back(match.range().offset, match.range().length);
    return out;
}

struct Pattern {
    std::string text;
    bool caseInsensitive = false;
    bool dotAll = false;
};

// Pieces random texts are made of: ASCII that the patterns name, and the characters on which
// engines tend to differ (letters, digits and spaces of other scripts, combining marks, format
// characters, the joiners, line separators, case-folding oddities, NUL and a broken byte).
const std::vector<std::string>& pieces() {
    static const std::vector<std::string> all = {
        "a", "b", "k", "s", "K", "S", "x", "1", "2", "9", "0", " ", "-", "_", ".", ":", "=", "/", "@", "\"", "'", "\t",
        "\v", "\f", "#", "é", "\u0301", "\u200b", "\u200d", "\u00a0", "\u2028", "\u0085", "\u0661", "\uff11", "\u212a",
        "\u017f", "\u00df", "\ufb01", "\u0130", "\u0131", "\u1e9e", std::string(1, '\0'), "\xff", "ss", "fi", "key",
        "KEY", "pass", "word", "ab", "\u2003",
    };
    return all;
}

// The pieces that are ASCII, NUL and the control characters among them.
const std::vector<std::string>& asciiPieces() {
    static const std::vector<std::string> ascii = [] {
        std::vector<std::string> out;
        for (const std::string& piece : pieces()) {
            if (std::all_of(piece.begin(), piece.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; })) {
                out.push_back(piece);
            }
        }
        return out;
    }();
    return ascii;
}

std::string randomText(std::mt19937& random, size_t pieceCount, const std::vector<std::string>& from = pieces()) {
    std::uniform_int_distribution<size_t> pick(0, from.size() - 1);
    std::string out;
    for (size_t i = 0; i < pieceCount; ++i) out += from[pick(random)];
    return out;
}

void expectSameAsIcu(const Pattern& pattern, const std::vector<std::string>& texts) {
    LinearRegexOptions linearOptions;
    linearOptions.caseInsensitive = pattern.caseInsensitive;
    linearOptions.dotMatchesLineSeparators = pattern.dotAll;
    RegexOptions icuOptions;
    icuOptions.caseInsensitive = pattern.caseInsensitive;
    icuOptions.dotMatchesLineSeparators = pattern.dotAll;
    icuOptions.timeLimit = 0;
    const LinearRegex linear(pattern.text, linearOptions);
    const Regex icu(pattern.text, icuOptions);
    for (const std::string& text : texts) {
        ASSERT_EQ(linearSpans(linear, text), icuSpans(icu, text))
            << "pattern " << pattern.text << (pattern.caseInsensitive ? " (case-insensitive)" : "") << " on \""
            << text << "\"";
    }
}

TEST(LinearRegex, AgreesWithIcuOnChosenTexts) {
    const std::vector<std::pair<Pattern, std::vector<std::string>>> cases = {
        // Word boundaries next to letters of other scripts, marks and format characters.
        {{R"(\bab\b)"}, {"ab", "éab", "ab\u0301", "a\u0301ab", " \u0301ab", "ab\u200b", "ab\u200d", "_ab", "ab é",
                          "\u0661ab", "ab\u0661", "x ab-ab.ab"}},
        {{R"(\b\d{3}\b)"}, {"123", "\u0661\u0662\u0663", "a123", "é123", "123é", "1\u03012\u03013", "\uff11\uff12\uff13"}},
        // White space is ICU's: the vertical tab, U+0085 and the no-break space count, U+001F does not.
        {{R"(a\sb)"}, {"a b", "a\vb", "a\u0085b", "a\u00a0b", "a\u2028b", "a\x1f" "b", "a\u2003b"}},
        {{R"(a\Sb)"}, {"aéb", "a b", "a\u0301b", "a\u00a0b"}},
        // Case-insensitive matching folds as ICU does, in full for literal text.
        {{"password", true}, {"PASSWORD", "pa\u00dfword", "pa\u1e9eword", "pa\u017fsword", "pas\u00dfword"}},
        {{"key", true}, {"\u212aey", "KEY", "k\u0130y"}},
        {{"fi", true}, {"\ufb01", "FI", "f\u0130"}},
        {{"[a-z]+", true}, {"\u212a\u017f\u00df", "İı"}},
        {{"s", true}, {"\u00df", "\u017f"}},
        {{"ss", true}, {"\u00df", "s\u00df", "\u00dfs"}},
        {{"[^k]", true}, {"k", "K", "\u212a", "x"}},
        // "$" also stands before one closing line end.
        {{"^ab$"}, {"ab", "ab\u2028", "ab\v", "ab\f", "ab\u0085", "ab\u2028\u2028", "xab"}},
        // Lazy and greedy quantifiers choose as a backtracking engine does.
        {{"a.*?b", false, true}, {"a1b2b", "a\nb", "ab"}},
        {{"a.*b"}, {"a1b2b", "a\nb", "a\u2028b"}},
        {{R"(\b(?:\d[ -]*){3,}\b)"}, {"1 2 3 ", "1-2-3-", "12 3- 4", "1 2 3 x", "1 2 3 \u0301"}},
        {{R"(x\b[^\n]{0,3}\b\d{2}\b)"}, {"x 12", "x1 12", "x  12", "xé12", "x -12", "x12"}},
        // Edge lookarounds.
        {{R"((?<![0-9A-Za-z])(?<![0-9] )[2-6](?:[ -]?[0-9]){2,3}(?![ -]?[0-9])(?![A-Za-z]))"},
         {"2345", "12345", "1 2345", "a 2345", " 2345 6", "2345a", "2-3-4-5", "x2345", "2 3 4 5 6 7"}},
        {{R"((?:\b|(?<=/bot))\d{2}:x)"}, {"12:x", "/bot12:x", "a12:x", "/robot12:x", "bot12:x"}},
        {{R"(A=[^\s,]{2,}(?=[\s,;]|$))"}, {"A=bcd", "A=bcd e", "A=bcd)", "A=bc,d", "A=bcd\u2028"}},
        // Lookbehinds of single characters, looked up in the image: at the text's start, after
        // characters outside ASCII, folded, and over runs where every start but the first fails.
        {{R"((?<![0-9] )[2-6]\d)"}, {"23", " 23", "1 23", "x 23", "\u0661 23", "1\u00a023", "2323 23"}},
        {{R"((?<![a-z])k\d)", true}, {"k1", "ak1", "Ak1", "\u212ak1", "\u017fk1", "1k1", "\u00e9k1"}},
        {{R"((?<=/b)\d+)"}, {"/b12", "b12", "/B12", "//b1/b2"}},
        {{R"((?<![0-9])[2-6](?:[ -]?[0-9]){2,3}(?![ -]?[0-9]))"}, {"44444444", "4 4 4 4 4 4", "1-2 3-4 5", "444 444"}},
    };
    for (const auto& [pattern, texts] : cases) expectSameAsIcu(pattern, texts);
}

TEST(LinearRegex, AgreesWithIcuOnRandomTexts) {
    const std::vector<Pattern> patterns = {
        {R"(\bk[a-z0-9_]*)"},
        {R"(\b(?:key|pass)\b\s*[:=]\s*["']?[^\s"']{2,}["']?)", true},
        {R"(\b[a-z0-9_-]{3,}\b)"},
        {R"(\b(?:ss|fi)\b)", true},
        {R"(\b\d+\b)"},
        {R"(\bab\b[^\n]{0,4}\b\d{1,2}\b)", true},
        {R"(^(?:ab|key)(?:\*:?|:\*?)?$)", true},
        {R"((?<![0-9A-Za-z_/=%&?#.-])(?<![0-9] )[2-6](?:[ -]?[0-9]){2,4}(?![ -]?[0-9])(?![A-Za-z_/=%&]))"},
        {R"(\b(?:[A-Z0-9]+_)*(?:KEY|PASS)S?(?:_[A-Z0-9]+)*=(?:"[^\s"]{2,}"|[^\s"'(),;]{2,})(?=[\s,;]|$))"},
        {R"(.+?\.)", false, true},
        {R"([^\s/@:]+:[^\s/@]+@\S*)"},
    };
    std::mt19937 random(20261214);
    std::vector<std::string> texts;
    for (int i = 0; i < 400; ++i) texts.push_back(randomText(random, 1 + static_cast<size_t>(i % 24)));
    for (const Pattern& pattern : patterns) expectSameAsIcu(pattern, texts);
}

// Patterns of each kind the masking rules use: anchored at both ends, lookbehinds and lookaheads,
// boundaries beside alternatives, classes that take in white space.
std::vector<Pattern> linePatterns() {
    return {
        {R"(\bk[a-z0-9_]*)"},
        {R"(\b(?:key|pass)\b\s*[:=]\s*["']?[^\s"']{2,}["']?)", true},
        {R"(\b\d+\b)"},
        {R"(^(?:ab|key)(?:\*:?|:\*?)?$)", true},
        {R"(^\s*(?:ab|key)\s*$)", true},
        {R"((?<![0-9A-Za-z_/=%&?#.-])(?<![0-9] )[2-6](?:[ -]?[0-9]){2,4}(?![ -]?[0-9])(?![A-Za-z_/=%&]))"},
        {R"(\b(?:[A-Z0-9]+_)*(?:KEY|PASS)S?(?:_[A-Z0-9]+)*=(?:"[^\s"]{2,}"|[^\s"'(),;]{2,})(?=[\s,;]|$))"},
        {R"((?:\b|(?<=/b))\d{2}:x)"},
        {R"([^\s/@:]+:[^\s/@]+@\S*)"},
    };
}

std::vector<LinearRegex> compiledLinePatterns() {
    std::vector<LinearRegex> compiled;
    for (const Pattern& pattern : linePatterns()) {
        LinearRegexOptions options;
        options.caseInsensitive = pattern.caseInsensitive;
        compiled.emplace_back(pattern.text, options);
    }
    return compiled;
}

std::vector<const LinearRegex*> members(const std::vector<LinearRegex>& compiled) {
    std::vector<const LinearRegex*> out;
    for (const LinearRegex& regex : compiled) out.push_back(&regex);
    return out;
}

// A line searched through the whole text's decoding finds what it finds decoded on its own, and
// a set of patterns leaves out none that finds something.
TEST(LinearRegex, LinesOfADecodedTextAndSetsAgree) {
    const std::vector<Pattern> patterns = linePatterns();
    const std::vector<LinearRegex> compiled = compiledLinePatterns();
    const LinearRegexSet set(members(compiled));

    std::mt19937 random(20261217);
    for (int i = 0; i < 300; ++i) {
        std::string text;
        for (int line = 0; line < 1 + i % 4; ++line) {
            if (line > 0) text += '\n';
            text += randomText(random, static_cast<size_t>(i % 12));
        }
        const LinearText whole(text);
        size_t start = 0;
        for (;;) {
            const size_t end = std::min(text.find('\n', start), text.size());
            const std::string line = text.substr(start, end - start);
            const LinearText part(whole, start, end);
            const LinearText alone(line);
            const std::optional<std::vector<int>> mayMatch = set.mayMatch(part);
            ASSERT_TRUE(mayMatch.has_value());
            for (size_t p = 0; p < compiled.size(); ++p) {
                const auto found = spans(compiled[p].matches(alone));
                ASSERT_EQ(spans(compiled[p].matches(part)), found) << patterns[p].text << " on \"" << line << "\"";
                if (!found.empty()) {
                    EXPECT_TRUE(std::find(mayMatch->begin(), mayMatch->end(), static_cast<int>(p)) != mayMatch->end())
                        << patterns[p].text << " on \"" << line << "\"";
                }
            }
            if (end == text.size()) break;
            start = end + 1;
        }
    }
}

// A search of many lines passes over only lines in which no pattern finds anything, however the
// lines fall into the stretches it asks about, in text with characters beyond ASCII and in ASCII
// text, control characters and line ends other than the line feed included.
TEST(LinearRegex, LineSearchPassesOverOnlyLinesWithoutMatches) {
    const std::vector<Pattern> patterns = linePatterns();
    const std::vector<LinearRegex> compiled = compiledLinePatterns();
    const LinearRegexSet set(members(compiled));
    int passedOver = 0;
    const auto expectOnlyCleanLinesPassedOver = [&](const std::string& text) {
        const LinearText whole(text);
        LinearLineSearch search(set, whole);
        size_t from = 0;
        for (;;) {
            const std::optional<size_t> next = search.nextLineThatMayMatch(from);
            const size_t until = next.value_or(text.size() + 1);
            ASSERT_GE(until, from);
            for (size_t start = from; start < until;) {
                const size_t end = std::min(text.find('\n', start), text.size());
                const std::string line = text.substr(start, end - start);
                for (size_t p = 0; p < compiled.size(); ++p) {
                    ASSERT_TRUE(compiled[p].matches(LinearText(line)).empty())
                        << patterns[p].text << " finds something in \"" << line << "\", passed over";
                }
                ++passedOver;
                start = end + 1;
            }
            if (!next) break;
            const size_t end = text.find('\n', *next);
            if (end == std::string::npos) break;
            from = end + 1;
        }
    };
    using namespace std::string_literals;
    for (const std::string& text : {"plain -- line\n\0:ab@c and\nmore"s, "x.x.x.\n\x01\x02:y@z.x.x.x."s,
                                    "x.x.x.x.\x7f:y@z.x.x.x."s, "x x x x\nkey\t=\tab\nx x"s, "x x x x\v\f12 x"s}) {
        expectOnlyCleanLinesPassedOver(text);
    }
    // Pieces none of the patterns finds anything in, so that most lines hold nothing.
    const std::vector<std::string> plain = {"x", " ", "é", "-", ".", "\u00a0"};
    const std::vector<std::string> asciiPlain = {"x", " ", "-", "."};
    std::mt19937 random(20261219);
    for (int i = 0; i < 300; ++i) {
        const bool ascii = i % 2 == 1;
        std::string text;
        const int lineCount = 1 + i / 2 * 5;
        for (int line = 0; line < lineCount; ++line) {
            if (line > 0) text += '\n';
            const size_t length = random() % 14;
            if (random() % 4 == 0) {
                text += randomText(random, length, ascii ? asciiPieces() : pieces());
            } else if (ascii) {
                for (size_t piece = 0; piece < length; ++piece) text += asciiPlain[random() % asciiPlain.size()];
            } else {
                for (size_t piece = 0; piece < length; ++piece) text += plain[random() % plain.size()];
            }
        }
        expectOnlyCleanLinesPassedOver(text);
    }
    EXPECT_GT(passedOver, 2000);
}

TEST(LinearRegex, RefusesWhatItCannotTranslate) {
    for (std::string_view pattern : {R"(a++)", R"((?<=a+)b)", R"(a(?=b)c)", R"(a(?!b)(?=c))", R"((?:a\b)*)", R"(\1)",
                                     R"((?i)a)", R"([[a]])", R"(a{2,1})", R"(é)", R"(a$b)"}) {
        EXPECT_THROW(LinearRegex{pattern}, RegexError) << pattern;
    }
}

TEST(LinearRegex, LongHostileTextsTakeOnePass) {
    // Texts that make a backtracking engine try every start against the rest of the line: each
    // search here finds its answer without running out of anything.
    const std::string hyphenated = [] {
        std::string out;
        while (out.size() < 60000) out += "well-known-";
        return out + " https://example.com/";
    }();
    const LinearRegex scheme(R"(\b[A-Za-z][A-Za-z0-9+.-]*://[^\s/@:]+:[^\s/@]+@\S*)");
    EXPECT_TRUE(scheme.matches(LinearText(hyphenated)).empty());

    const std::string marks = "a" + [] {
        std::string out;
        for (int i = 0; i < 30000; ++i) out += "\u0301";
        return out;
    }() + "b";
    EXPECT_EQ(LinearRegex(R"(\bb)").matches(LinearText(marks)).size(), 0u);
}

}  // namespace
}  // namespace tarvik
