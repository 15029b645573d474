#include "capture/observation_text.hpp"

#include <cctype>

#include <gtest/gtest.h>

namespace tarvik {
namespace {

TEST(ObservationText, Normalize) {
    struct Case {
        std::string text;
        std::string expected;
    };
    const Case cases[] = {
        {"  Hello\tWORLD \n", "hello world"},
        {" \t\n \r\n ", ""},
        {"", ""},
        {"ΟΔΟΣ", "οδοσ"},                                   // no final-sigma form
        {"\xC4\xB0stanbul", "i\xCC\x87stanbul"},            // U+0130 lowers to i + combining dot
        {"a\xC2\xA0" "b\xE3\x80\x80" "c\xE2\x80\xA8" "d", "a b c d"},  // no-break, ideographic, line separator
        {"a\xE2\x80\x8B" "b", "a\xE2\x80\x8B" "b"},         // zero-width space is not white space
        {"a \xCC\x81" "b", "a b"},                          // a mark after a space goes with the space
        {"a\r\nb", "a b"},
        {"x\x1f" "y", "x\x1f" "y"},                          // unit separator is not White_Space
        {"A\xFF" "B", "a\xEF\xBF\xBD" "b"},                 // ill-formed UTF-8 reads as U+FFFD
        {"a\vb\fc", "a b c"},                              // vertical tab and form feed are white space
        {"Trailing Words  \t\r\n", "trailing words"},
        {std::string("N\0Ul", 4), std::string("n\0ul", 4)},  // NUL stays, as a word byte
        {"A\x7F" "B", "a\x7F" "b"},
        {"  Eight Bytes And More\tThan Eight  ", "eight bytes and more than eight"},
    };
    for (const Case& c : cases) EXPECT_EQ(ObservationText::normalize(c.text), c.expected) << c.text;
}

TEST(ObservationText, HashIsFnv1aOfTheBytes) {
    EXPECT_EQ(ObservationText::hash(""), -3750763034362895579);
    EXPECT_EQ(ObservationText::hash("abc"), static_cast<int64_t>(0xe71fa2190541574bULL));
    EXPECT_EQ(ObservationText::hash("abc"), -1792535898324117685);
    EXPECT_NE(ObservationText::hash("ABC"), ObservationText::hash("abc"));
}

// The key of a capture's text is the hash of its normalized text and what follows it, whether or
// not the normalized text is made on the way.
TEST(ObservationText, NormalizedHashIsTheHashOfTheNormalizedText) {
    const std::string texts[] = {
        "", " \t\n\v\f\r ", "word", "  Hello\tWORLD \n", "a\vb\fc\rd", "line1\nline2\n\nline3  ", "x\x1f" "y",
        std::string("nul\0inside", 11), "Caf\xC3\xA9  Au Lait", "a\xC2\xA0" "b", " \xC2\xA0 ", "A\xFF" "B",
    };
    for (const std::string& text : texts) {
        for (const std::string suffix : {"", "\x1e" "fingerprint"}) {
            const std::string normalized = ObservationText::normalize(text);
            EXPECT_EQ(ObservationText::normalizedHash(text, suffix),
                      (ObservationText::NormalizedHash{ObservationText::hash(normalized + suffix), normalized.empty()}))
                << text << " + " << suffix;
        }
    }
}

// ASCII words are normalized eight bytes a round and the rest a byte at a time: words of every
// length up to past two rounds, between runs of white space, each end of a word in every place.
TEST(ObservationText, NormalizeWordsOfEveryLength) {
    const std::string alphabet = "AbCdEfGhIjKlMnOpQrStU";
    for (size_t first = 1; first <= 17; ++first) {
        for (size_t second = 1; second <= 17; second += 4) {
            for (const std::string space : {" ", "\t\n", "  \r\n"}) {
                const std::string text = space + alphabet.substr(0, first) + space + alphabet.substr(2, second) + space;
                std::string expected = alphabet.substr(0, first) + " " + alphabet.substr(2, second);
                for (char& c : expected) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
                EXPECT_EQ(ObservationText::normalize(text), expected) << text;
                EXPECT_EQ(ObservationText::normalizedHash(text, "").hash, ObservationText::hash(expected)) << text;
            }
        }
        // The last word running to the text's end, at every length: no round reads past it.
        for (size_t last = 1; last <= 17; ++last) {
            const std::string text = " " + alphabet.substr(2, first) + " " + alphabet.substr(0, last);
            std::string expected = alphabet.substr(2, first) + " " + alphabet.substr(0, last);
            for (char& c : expected) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
            EXPECT_EQ(ObservationText::normalize(text), expected) << text;
            EXPECT_EQ(ObservationText::normalizedHash(text, "").hash, ObservationText::hash(expected)) << text;
        }
    }
}

TEST(ObservationText, ContextKey) {
    EXPECT_EQ(ObservationText::contextKey("Safari", "  Inbox   (3)  "), "safari\x1finbox (3)");
    EXPECT_EQ(ObservationText::contextKey("", ""), "\x1f");
}

TEST(ObservationText, KeepingNewest) {
    struct Case {
        std::string text;
        int64_t limit;
        std::string expected;
    };
    const std::string lines = "line1\nline2\nline3";
    const Case cases[] = {
        {lines, 8, "line3"},               // the tail starts inside the second line
        {lines, 11, "line2\nline3"},       // the tail starts right after a line feed
        {lines, 17, lines},
        {lines, 40, lines},
        {"abcdef", 3, "def"},              // no line feed in the tail
        {"abc\n", 1, ""},
        {"abc", 0, ""},
        {"abc", -5, ""},
        {"\xF0\x9F\x87\xAB\xF0\x9F\x87\xB7xy", 3, "\xF0\x9F\x87\xAB\xF0\x9F\x87\xB7xy"},  // a flag is one character
        {"ab\r\ncd", 3, "\r\ncd"},      // a CR LF pair is not a line feed
        {"ab\r\ncd", 2, "cd"},          // nor is the pair just before the tail
        {"ab\ncd", 2, "cd"},
        {"a\r\nb\nc", 3, "c"},
        {"ab\xFF" "cd", 2, "cd"},
        {"ab\xFF" "cd", 3, "\xEF\xBF\xBD" "cd"},  // ill-formed UTF-8 reads as U+FFFD
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ObservationText::keepingNewest(c.text, c.limit), c.expected) << c.text << " " << c.limit;
    }
    // A letter with combining accents is one character.
    EXPECT_EQ(ObservationText::keepingNewest("abe\xCC\x81\xCC\x82z", 2), "e\xCC\x81\xCC\x82z");
}

}  // namespace
}  // namespace tarvik
