#include "foundation/text.hpp"

#include <gtest/gtest.h>
#include <unicode/uchar.h>

#include <thread>

namespace tarvik::text {
namespace {

const std::string familyZwj = "\U0001F468\u200D\U0001F469\u200D\U0001F467\u200D\U0001F466";  // 👨‍👩‍👧‍👦
const std::string flagFrance = "\U0001F1EB\U0001F1F7";
const std::string thumbsUpDark = "\U0001F44D\U0001F3FF";
const std::string eDecomposed = "e\u0301";
const std::string eStacked = "e\u0301\u0323\u0308";
const std::string hangulJamo = "\u1112\u1161\u11AB";  // 한 as conjoining jamo

struct GraphemeCase {
    const char* name;
    std::string text;
    std::vector<std::string> clusters;
    size_t scalars;
};

TEST(Graphemes, CountsAndSplitsClusters) {
    const GraphemeCase cases[] = {
        {"empty", "", {}, 0},
        {"ascii", "abc", {"a", "b", "c"}, 3},
        {"cr lf is one", "a\r\nb", {"a", "\r\n", "b"}, 4},
        {"lf cr is two", "\n\r", {"\n", "\r"}, 2},
        {"cr before a pair and at the end", "\r\r\n\r", {"\r", "\r\n", "\r"}, 4},
        {"family zwj", "x" + familyZwj + "y", {"x", familyZwj, "y"}, 9},
        {"flags pair up", flagFrance + flagFrance + "\U0001F1EB", {flagFrance, flagFrance, "\U0001F1EB"}, 5},
        {"skin tone", thumbsUpDark + "!", {thumbsUpDark, "!"}, 3},
        {"combining marks", eDecomposed + eStacked, {eDecomposed, eStacked}, 6},
        {"hangul jamo", hangulJamo + "\uD55C", {hangulJamo, "\uD55C"}, 4},
        {"ascii then combining", "ae\u0301", {"a", eDecomposed}, 3},
    };
    for (const GraphemeCase& c : cases) {
        EXPECT_EQ(graphemes(c.text), c.clusters) << c.name;
        EXPECT_EQ(graphemeCount(c.text), c.clusters.size()) << c.name;
        EXPECT_EQ(scalarCount(c.text), c.scalars) << c.name;
    }
}

TEST(Graphemes, PrefixesAndSuffixesKeepWholeClusters) {
    const std::string text = "a" + familyZwj + flagFrance + eDecomposed + "\r\n";
    EXPECT_EQ(prefixGraphemes(text, 0), "");
    EXPECT_EQ(prefixGraphemes(text, 2), "a" + familyZwj);
    EXPECT_EQ(prefixGraphemes(text, 4), "a" + familyZwj + flagFrance + eDecomposed);
    EXPECT_EQ(prefixGraphemes(text, 99), text);
    EXPECT_EQ(suffixGraphemes(text, 0), "");
    EXPECT_EQ(suffixGraphemes(text, 2), eDecomposed + "\r\n");
    EXPECT_EQ(suffixGraphemes(text, 4), familyZwj + flagFrance + eDecomposed + "\r\n");
    EXPECT_EQ(suffixGraphemes(text, 99), text);
    EXPECT_EQ(prefixGraphemes("ab\r\ncd", 3), "ab\r\n");
    EXPECT_EQ(suffixGraphemes("ab\r\ncd", 3), "\r\ncd");
}

TEST(Graphemes, ByteCutNeverSplitsAClusterOrScalar) {
    const std::string family = familyZwj;  // 25 bytes
    struct Case {
        std::string text;
        size_t limit;
        std::string expected;
    };
    const Case cases[] = {
        {"abc", 0, ""},
        {"abc", 2, "ab"},
        {"abc", 9, "abc"},
        {"ab\r\n", 3, "ab"},
        {"ab\r\n", 4, "ab\r\n"},
        {"x" + family + "y", 1 + family.size() - 1, "x"},
        {"x" + family + "y", 1 + family.size(), "x" + family},
        {"x" + family + "y", 3, "x"},
        {"\u00E9\u00E9", 3, "\u00E9"},  // the cut falls inside the second scalar
        {eDecomposed + "z", 2, ""},    // "e" alone would split the cluster
        {flagFrance + flagFrance, 10, flagFrance},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(prefixUtf8Bytes(c.text, c.limit), c.expected) << c.text << " @" << c.limit;
    }
}

TEST(Graphemes, PrefixScalarsNeverSplitsAScalar) {
    EXPECT_EQ(prefixScalars("h\u00E9llo", 2), "h\u00E9");
    EXPECT_EQ(prefixScalars(familyZwj, 1), "\U0001F468");
    EXPECT_EQ(prefixScalars("ab", 5), "ab");
}

TEST(Graphemes, WorksOnEveryThread) {
    std::vector<std::thread> threads;
    std::vector<size_t> counts(4);
    for (size_t i = 0; i < counts.size(); ++i) {
        threads.emplace_back([&counts, i] { counts[i] = graphemeCount(familyZwj + flagFrance + eDecomposed); });
    }
    for (std::thread& t : threads) t.join();
    for (size_t count : counts) EXPECT_EQ(count, 3u);
}

struct Utf8Case {
    const char* name;
    std::string bytes;
    std::string repaired;
};

TEST(Utf8, ReplacesEachMaximalIllFormedSubpart) {
    const std::string fffd = "\uFFFD";
    const Utf8Case cases[] = {
        {"valid", "h\u00E9\U0001F600", "h\u00E9\U0001F600"},
        {"overlong slash", "a\xC0\xAF" "b", "a" + fffd + fffd + "b"},
        {"overlong three byte", "\xE0\x80\xAF", fffd + fffd + fffd},
        {"encoded surrogate", "\xED\xA0\x80", fffd + fffd + fffd},
        {"past U+10FFFF", "\xF4\x90\x80\x80", fffd + fffd + fffd + fffd},
        {"truncated three byte", "\xE2\x82" "x", fffd + "x"},
        {"truncated at end", "ab\xF0\x9F\x98", "ab" + fffd},
        {"stray continuation", "\x80" "a\xBF\xBF", fffd + "a" + fffd + fffd},
        {"impossible byte", "\xFF\xFE", fffd + fffd},
        {"lead then ascii", "\xC3" "A", fffd + "A"},
    };
    // After runs of ASCII of every length about a word's, so the ill-formed part falls anywhere in
    // the eight bytes looked at together.
    for (const Utf8Case& c : cases) {
        for (const size_t run : {0u, 1u, 7u, 8u, 9u, 15u, 16u, 17u}) {
            const std::string ascii(run, 'a');
            const std::string bytes = ascii + c.bytes + ascii;
            EXPECT_EQ(isValidUtf8(bytes), c.bytes == c.repaired) << c.name << " after " << run;
            EXPECT_EQ(replacingInvalidUtf8(bytes), ascii + c.repaired + ascii) << c.name << " after " << run;
            EXPECT_TRUE(isValidUtf8(replacingInvalidUtf8(bytes))) << c.name << " after " << run;
        }
    }
}

// A byte of 0x80 or more anywhere, in a whole word of eight or in the bytes after the last one,
// makes a text not ASCII.
TEST(Utf8, IsAsciiLooksAtEveryByte) {
    for (size_t length = 0; length <= 17; ++length) {
        const std::string ascii(length, '\x7f');
        EXPECT_TRUE(isAscii(ascii)) << length;
        for (size_t at = 0; at < length; ++at) {
            for (const char high : {'\x80', '\xff'}) {
                std::string bytes = ascii;
                bytes[at] = high;
                EXPECT_FALSE(isAscii(bytes)) << length << " at " << at;
            }
        }
    }
}

TEST(Utf8, OtherFunctionsReadIllFormedBytesAsReplacement) {
    EXPECT_EQ(graphemeCount("a\xFF" "b"), 3u);
    EXPECT_EQ(prefixGraphemes("a\xFF" "b", 2), "a\uFFFD");
    EXPECT_EQ(lines("a\xFF\nb"), (std::vector<std::string>{"a\uFFFD", "b"}));
    EXPECT_EQ(scalars("a\xE2\x82"), U"a\uFFFD");
}

TEST(Utf8, ScalarsRoundTrip) {
    const std::string text = "a\u00E9\u4E2D\U0001F600";
    EXPECT_EQ(scalars(text), U"a\u00E9\u4E2D\U0001F600");
    EXPECT_EQ(fromScalars(scalars(text)), text);
    EXPECT_EQ(fromScalars(std::u32string{U'a', char32_t{0xD800}, char32_t{0x110000}}), "a\uFFFD\uFFFD");
}

TEST(Normalization, ComparesCanonicalEquivalents) {
    EXPECT_TRUE(canonicallyEqual("caf\u00E9", "cafe\u0301"));
    EXPECT_EQ(nfc("cafe\u0301"), "caf\u00E9");
    EXPECT_EQ(nfc("\u1112\u1161\u11AB"), "\uD55C");
    // Order of combining marks of different classes does not matter; of the same class it does.
    EXPECT_TRUE(canonicallyEqual("a\u0323\u0301", "a\u0301\u0323"));
    EXPECT_FALSE(canonicallyEqual("a\u0301\u0300", "a\u0300\u0301"));
    EXPECT_FALSE(canonicallyEqual("cafe", "caf\u00E9"));
    // Compatibility equivalents are not canonical equivalents.
    EXPECT_FALSE(canonicallyEqual("\uFB01", "fi"));
}

TEST(CaseMapping, UsesFullRootLocaleMappings) {
    struct Case {
        std::string text, lower, upper, folded;
    };
    const Case cases[] = {
        {"Hello", "hello", "HELLO", "hello"},
        {"stra\u00DFe", "stra\u00DFe", "STRASSE", "strasse"},
        // Final sigma: the last Σ of a word lowercases to ς.
        {"\u039F\u0394\u039F\u03A3 \u03A3\u0391", "\u03BF\u03B4\u03BF\u03C2 \u03C3\u03B1", "\u039F\u0394\u039F\u03A3 \u03A3\u0391",
         "\u03BF\u03B4\u03BF\u03C3 \u03C3\u03B1"},
        // Root locale, not Turkish: I ↔ i, and İ lowercases to i with a combining dot.
        {"I\u0130i\u0131", "ii\u0307i\u0131", "I\u0130II", "ii\u0307i\u0131"},
        {"\uFB01", "\uFB01", "FI", "fi"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(lowercased(c.text), c.lower) << c.text;
        EXPECT_EQ(uppercased(c.text), c.upper) << c.text;
        EXPECT_EQ(caseFolded(c.text), c.folded) << c.text;
    }
}

TEST(WhiteSpace, FollowsTheUnicodeProperty) {
    for (char32_t c : {U' ', U'\t', U'\n', U'\r', U'\u0085', U'\u00A0', U'\u2003', U'\u2028', U'\u3000'}) {
        EXPECT_TRUE(isWhiteSpace(c)) << static_cast<uint32_t>(c);
    }
    for (char32_t c : {U'a', U'\u200B', U'\uFEFF', U'\u180E'}) {
        EXPECT_FALSE(isWhiteSpace(c)) << static_cast<uint32_t>(c);
    }
    for (char32_t c = 0; c < 0x100; ++c) EXPECT_EQ(isWhiteSpace(c), u_isUWhiteSpace(static_cast<UChar32>(c)) != 0) << static_cast<uint32_t>(c);
}

TEST(WhiteSpace, TrimsAndCollapses) {
    EXPECT_EQ(trimmingWhiteSpace(" \t\u00A0a b\u3000 "), "a b");
    EXPECT_EQ(trimmingWhiteSpace("\n a \r\n"), "\n a \r\n");
    EXPECT_EQ(trimmingWhiteSpace(" \n a \n "), "\n a \n");
    EXPECT_EQ(trimmingWhiteSpaceAndNewlines("\r\n\u2028 a b \u2029\n"), "a b");
    EXPECT_EQ(trimmingWhiteSpaceAndNewlines(" \n\t "), "");
    EXPECT_EQ(trimmingWhiteSpaceAndNewlines(""), "");
    EXPECT_EQ(collapsingWhiteSpace("  a \t\n b\u00A0\u00A0c  "), "a b c");
    EXPECT_EQ(collapsingWhiteSpace(" \n "), "");
    EXPECT_EQ(collapsingWhiteSpace("\u00E9  \u00E9"), "\u00E9 \u00E9");
}

TEST(Lines, SplitsAtEveryLineBreak) {
    struct Case {
        const char* name;
        std::string text;
        std::vector<std::string> lines;
    };
    const Case cases[] = {
        {"empty", "", {""}},
        {"one line", "abc", {"abc"}},
        {"lf", "a\nb", {"a", "b"}},
        {"cr lf is one break", "a\r\nb", {"a", "b"}},
        {"lone cr", "a\rb", {"a", "b"}},
        {"lf cr is two breaks", "a\n\rb", {"a", "", "b"}},
        {"nel, line and paragraph separators", "a\u0085b\u2028c\u2029d", {"a", "b", "c", "d"}},
        {"trailing break", "a\n", {"a", ""}},
        {"trailing cr lf", "a\r\n", {"a", ""}},
        {"only breaks", "\n\n", {"", "", ""}},
        {"other scalars sharing lead bytes", "\u00C2\u2020x", {"\u00C2\u2020x"}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(lines(c.text), c.lines) << c.name;
    }
}

}  // namespace
}  // namespace tarvik::text
