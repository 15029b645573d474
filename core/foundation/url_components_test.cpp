#include "foundation/url_components.hpp"

#include <gtest/gtest.h>

namespace tarvik {
namespace {

TEST(URLComponentsTest, splitsEveryPart) {
    auto parts = URLComponents::parse("HTTPS://us%65r:p%40ss@Example.com:8080/a%20b/c?x=1&y#frag");
    ASSERT_TRUE(parts);
    EXPECT_EQ(parts->scheme, "HTTPS");
    EXPECT_EQ(parts->user, "user");
    EXPECT_EQ(parts->password, "p@ss");
    EXPECT_EQ(parts->host, "Example.com");
    EXPECT_EQ(parts->port, 8080);
    EXPECT_EQ(parts->percentEncodedPath, "/a%20b/c");
    EXPECT_EQ(parts->path(), "/a b/c");
    EXPECT_EQ(parts->query, "x=1&y");
    EXPECT_EQ(parts->fragment, "frag");
    auto items = parts->queryItems();
    ASSERT_TRUE(items);
    EXPECT_EQ(*items, (std::vector<URLQueryItem>{{"x", "1"}, {"y", std::nullopt}}));
}

TEST(URLComponentsTest, tellsAbsentPartsFromEmptyOnes) {
    auto bare = URLComponents::parse("https://example.com");
    ASSERT_TRUE(bare);
    EXPECT_FALSE(bare->user);
    EXPECT_FALSE(bare->port);
    EXPECT_FALSE(bare->query);
    EXPECT_FALSE(bare->fragment);
    EXPECT_FALSE(bare->queryItems());
    EXPECT_EQ(bare->percentEncodedPath, "");

    auto empty = URLComponents::parse("https://@example.com/?#");
    ASSERT_TRUE(empty);
    EXPECT_EQ(empty->user, "");
    EXPECT_FALSE(empty->password);
    EXPECT_EQ(empty->query, "");
    EXPECT_EQ(empty->fragment, "");
    EXPECT_EQ(empty->queryItems(), std::vector<URLQueryItem>{});

    auto noHost = URLComponents::parse("file:///etc/hosts");
    ASSERT_TRUE(noHost);
    EXPECT_EQ(noHost->host, "");
    EXPECT_EQ(noHost->path(), "/etc/hosts");

    auto noAuthority = URLComponents::parse("mailto:person@example.com");
    ASSERT_TRUE(noAuthority);
    EXPECT_FALSE(noAuthority->host);
    EXPECT_EQ(noAuthority->percentEncodedPath, "person@example.com");
}

TEST(URLComponentsTest, keepsEmptyQueryPiecesAsItems) {
    auto parts = URLComponents::parse("slack://channel?team=T1&&id=C1&");
    ASSERT_TRUE(parts);
    auto items = parts->queryItems();
    ASSERT_TRUE(items);
    EXPECT_EQ(items->size(), 4u);
    EXPECT_EQ((*items)[1].name, "");
}

TEST(URLComponentsTest, readsIPLiteralsWithoutBrackets) {
    auto parts = URLComponents::parse("https://[::ffff:192.0.2.1]:443/");
    ASSERT_TRUE(parts);
    EXPECT_EQ(parts->host, "::ffff:192.0.2.1");
    EXPECT_EQ(parts->port, 443);
}

TEST(URLComponentsTest, refusesMalformedReferences) {
    const char* malformed[] = {
        "https://example.com/a b",      "https://example.com/%2",     "https://example.com/%g0",
        "https://example.com/\"x\"",    "https://example.com/{x}",    "https://example.com/a|b",
        "https://[::1",                 "https://[::1]x/",            "https://example.com:-1/",
        "https://example.com:70000/",   "1https://example.com/",      ":no-scheme",
        "https://ex%2Fample.com/",      "https://ex%40ample.com/",    "https://ex%C3ample.com/",
        "https://example.com/\xc3",     "https://example.com/\u200b", "https://example.com/#a#b",
        "https://example.com/[x]",
    };
    for (const char* text : malformed) EXPECT_FALSE(URLComponents::parse(text)) << text;
}

TEST(URLComponentsTest, decodesLeniently) {
    EXPECT_EQ(percentDecoded("a%2Fb%zz%4"), "a/b%zz%4");
    EXPECT_EQ(percentDecoded("%FFok"), "\uFFFDok");
    EXPECT_EQ(percentDecoded("a+b"), "a+b");
}

}  // namespace
}  // namespace tarvik
