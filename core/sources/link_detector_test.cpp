#include "sources/link_detector.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <string>
#include <vector>

namespace tarvik {
namespace {

struct DetectionCase {
    const char* why;
    std::string text;
    std::vector<std::string> links;
};

void PrintTo(const DetectionCase& c, std::ostream* out) { *out << c.why; }

std::vector<std::string> foundLinks(std::string_view text) {
    std::vector<std::string> result;
    for (const auto& link : LinkDetector::links(text)) result.emplace_back(text.substr(link.offset, link.length));
    return result;
}

class LinkDetectorTest : public ::testing::TestWithParam<DetectionCase> {};

TEST_P(LinkDetectorTest, findsLinksAsWritten) {
    EXPECT_EQ(foundLinks(GetParam().text), GetParam().links);
}

INSTANTIATE_TEST_SUITE_P(
    Texts, LinkDetectorTest,
    ::testing::Values(
        DetectionCase{"no link", "nothing to see here. a.b", {}},
        DetectionCase{"one address among words", "see https://example.com/a?b=1#c now", {"https://example.com/a?b=1#c"}},
        DetectionCase{"sentence full stop", "Go to https://example.com/x.", {"https://example.com/x"}},
        DetectionCase{"trailing punctuation", "(https://example.com/x)?!", {"https://example.com/x"}},
        DetectionCase{"balanced parentheses stay",
                      "https://en.example.org/wiki/Foo_(bar) and more",
                      {"https://en.example.org/wiki/Foo_(bar)"}},
        DetectionCase{"quoted", "href=\"https://example.com/q\">", {"https://example.com/q"}},
        DetectionCase{"angle brackets", "<https://example.com/>", {"https://example.com/"}},
        DetectionCase{"markdown link", "[docs](https://example.com/docs)", {"https://example.com/docs"}},
        DetectionCase{"capital scheme", "HTTPS://EXAMPLE.COM", {"HTTPS://EXAMPLE.COM"}},
        DetectionCase{"glued to a digit", "1https://example.com", {"https://example.com"}},
        DetectionCase{"two addresses, one repeated",
                      "https://a.example https://b.example\nhttps://a.example",
                      {"https://a.example", "https://b.example", "https://a.example"}},
        DetectionCase{"other schemes", "ftp://files.example/x and slack://channel?team=T1&id=C1",
                      {"ftp://files.example/x", "slack://channel?team=T1&id=C1"}},
        DetectionCase{"www host", "visit www.example.com/page today", {"www.example.com/page"}},
        DetectionCase{"www without a domain", "www.example", {}},
        DetectionCase{"mail address", "write to person.name+x@mail.example.org.", {"person.name+x@mail.example.org"}},
        DetectionCase{"mailto", "mailto:person@example.com", {"mailto:person@example.com"}},
        DetectionCase{"at sign without a domain", "@handle and a@b", {}},
        DetectionCase{"non-ASCII address", "siehe https://bücher.example/straße。", {"https://bücher.example/straße"}},
        DetectionCase{"ends at a curly quote", "\u201chttps://example.com/x\u201d", {"https://example.com/x"}},
        DetectionCase{"ends at a zero-width space", "https://example.com/a\u200bb", {"https://example.com/a"}},
        DetectionCase{"scheme without anything after it", "https:// and https://", {}},
        DetectionCase{"a run of stray closing brackets", "https://example.com/x)))]]])", {"https://example.com/x"}},
        DetectionCase{"closing brackets of its own are kept", "(https://example.com/a(b)[c]))", {"https://example.com/a(b)[c]"}},
        DetectionCase{"www host after a bracket", "(www.example.com/a)", {"www.example.com/a"}},
        DetectionCase{"www host with a port", "www.example.com:8080/x", {"www.example.com:8080/x"}},
        DetectionCase{"www followed by a path before any dot", "www./a.b www.:x.y www.a/b.c", {}},
        DetectionCase{"www host whose dot is the last character", "www.example.", {}},
        DetectionCase{"www host whose dot is followed by a bracket", "www.example.)", {}},
        DetectionCase{"address inside an address",
                      "https://example.com/redirect?to=https://other.example/x",
                      {"https://example.com/redirect?to=https://other.example/x"}}));

TEST(LinkDetectorTest, reportsTheScheme) {
    auto links = LinkDetector::links("HTTPS://a.example www.b.example c@d.example slack://x");
    ASSERT_EQ(links.size(), 4u);
    EXPECT_EQ(links[0].scheme, "https");
    EXPECT_EQ(links[1].scheme, "http");
    EXPECT_EQ(links[2].scheme, "mailto");
    EXPECT_EQ(links[3].scheme, "slack");
}

TEST(LinkDetectorTest, findsEveryAddressOfALongText) {
    std::string text;
    for (int i = 0; i < 2000; ++i) text += "line https://example.com/" + std::to_string(i) + "\n";
    text += "https://example.com/" + std::string(100000, 'a');
    auto links = LinkDetector::links(text);
    ASSERT_EQ(links.size(), 2001u);
    EXPECT_EQ(links.back().length, 20u + 100000u);
}

// Text is passed over eight bytes at a time: a link is found wherever in those eight its opening
// byte falls, and text with no opening byte in its last few bytes ends the search.
TEST(LinkDetectorTest, findsALinkWhereverItsOpeningByteFalls) {
    const std::string links[] = {"https://a.example/p", "www.a.example/p", "WWW.A.EXAMPLE", "p@a.example"};
    for (const std::string& link : links) {
        for (size_t before = 0; before < 17; ++before) {
            for (const char* after : {"", " zz", " zzzzzzzzzz", " \xC3\xA9t\xC3\xA9 zzzzzzzz"}) {
                const std::string text = std::string(before, 'z') + " " + link + after;
                EXPECT_EQ(foundLinks(text), std::vector<std::string>{link}) << text;
            }
        }
    }
}

// Texts that once cost time quadratic in their length. Linear work ends at once; the bound only
// keeps a regression from hanging the suite.
TEST(LinkDetectorTest, longRunsCostTheirLength) {
    struct Case {
        const char* why;
        std::string text;
        size_t links;
    };
    const Case cases[] = {
        {"an address followed by closing brackets", "https://example.com/x" + std::string(1'000'000, ')'), 1},
        {"an address followed by closing square brackets", "https://example.com/x" + std::string(1'000'000, ']'), 1},
        {"failed www starts", [] {
             std::string text;
             for (int i = 0; i < 200'000; ++i) text += "www./";
             return text;
         }(), 0},
    };
    for (const Case& c : cases) {
        auto finding = std::async(std::launch::async, [&] { return LinkDetector::links(c.text); });
        ASSERT_EQ(finding.wait_for(std::chrono::seconds(60)), std::future_status::ready) << c.why;
        const std::vector<DetectedLink> links = finding.get();
        ASSERT_EQ(links.size(), c.links) << c.why;
        if (c.links == 1) {
            EXPECT_EQ(links[0].length, std::string("https://example.com/x").size()) << c.why;
        }
    }
}

}  // namespace
}  // namespace tarvik
