#include "model/blocked_domain.hpp"

#include <gtest/gtest.h>

namespace tarvik {
namespace {

struct ParseCase {
    const char* typed;
    // The stored host, or empty when the entry is refused.
    const char* host;
    bool isIP;
    BlockedDomainRefusal refusal;
};

TEST(BlockedDomain, ParsesWhatThePersonTyped) {
    using enum BlockedDomainRefusal;
    const ParseCase cases[] = {
        {"  Example.COM. \n", "example.com", false, {}},
        {"https://user:secret@www.Example.com:8443/path/to?q=1#frag", "www.example.com", false, {}},
        {"example.com/some/page", "example.com", false, {}},
        {"example.com:8080", "example.com", false, {}},
        {"view-source:https://news.example.org/a", "news.example.org", false, {}},
        {"bbc.co.uk", "bbc.co.uk", false, {}},
        {"192.168.1.20", "192.168.1.20", true, {}},
        {"http://10.0.0.1:3000/", "10.0.0.1", true, {}},
        {"[2001:DB8::1]", "2001:db8::1", true, {}},
        {"2001:0db8:0000:0000:0000:0000:0000:0001", "2001:db8::1", true, {}},
        {"https://[2001:db8::1]:443/x", "2001:db8::1", true, {}},
        {"", "", false, empty},
        {"   \t ", "", false, empty},
        {"com", "", false, tooBroad},
        {"intranet", "", false, tooBroad},
        {"https://intranet/wiki", "", false, tooBroad},
        {"localhost", "", false, localAddress},
        {"localhost:3000", "", false, localAddress},
        {"app.localhost", "", false, localAddress},
        {"127.0.0.1", "", false, localAddress},
        {"127.4.5.6", "", false, localAddress},
        {"::1", "", false, localAddress},
        {"http://[::1]:8080", "", false, localAddress},
        {"file:///Users/ada/notes.txt", "", false, localAddress},
        {"about:blank", "", false, localAddress},
        {"1.2", "", false, invalidAddress},
        {"0x7f.0.0.1", "", false, invalidAddress},
        {"4294967295", "", false, invalidAddress},
        {"192.168.01.1", "", false, invalidAddress},
        {"exa mple.com", "", false, invalidAddress},
        {"example.com\tx", "", false, invalidAddress},
        {"exam\x01ple.com", "", false, invalidAddress},
        {"under_score.example.com", "", false, invalidAddress},
        {"bücher.example", "", false, invalidAddress},
        {"-bad.example.com", "", false, invalidAddress},
        {"example..com", "", false, invalidAddress},
        {"https://example.com:65536/", "", false, invalidAddress},
        {"https://exa%zzmple.com", "", false, invalidAddress},
        {"https://", "", false, invalidAddress},
    };
    for (const ParseCase& c : cases) {
        SCOPED_TRACE(c.typed);
        if (*c.host) {
            const BlockedDomain domain = BlockedDomain::parse(c.typed);
            EXPECT_EQ(domain.host, c.host);
            EXPECT_EQ(domain.isIP, c.isIP);
            // A stored host reads back as itself.
            EXPECT_EQ(BlockedDomain::parse(domain.host), domain);
        } else {
            try {
                BlockedDomain::parse(c.typed);
                ADD_FAILURE() << "accepted";
            } catch (const BlockedDomainError& error) {
                EXPECT_EQ(error.refusal(), c.refusal);
            }
        }
    }
}

TEST(BlockedDomain, LongHostsAndLabels) {
    const std::string label63(63, 'a');
    EXPECT_EQ(BlockedDomain::parse(label63 + ".com").host, label63 + ".com");
    EXPECT_THROW(BlockedDomain::parse(std::string(64, 'a') + ".com"), BlockedDomainError);
    // 253 bytes is the longest host.
    const std::string stem = label63 + "." + label63 + "." + label63 + ".";
    EXPECT_EQ(BlockedDomain::parse(stem + std::string(57, 'a') + ".com").host.size(), 253u);
    EXPECT_THROW(BlockedDomain::parse(stem + std::string(58, 'a') + ".com"), BlockedDomainError);
}

TEST(BlockedDomain, ClassifiesPageAddresses) {
    using Remote = BlockedDomain::Remote;
    const std::pair<std::optional<std::string_view>, BlockedDomain::CaptureAddress> cases[] = {
        {std::nullopt, BlockedDomain::Unknown{}},
        {"", BlockedDomain::Unknown{}},
        {"https://Mail.Example.com./inbox", Remote{"mail.example.com", false}},
        {"blob:view-source:https://example.com/x", Remote{"example.com", false}},
        {"data:text/plain,hello", BlockedDomain::Local{}},
        {"chrome://settings", BlockedDomain::Local{}},
        {"http://1.2.3.4:99/a", Remote{"1.2.3.4", true}},
        {"http://1%2e2.3.4/", BlockedDomain::Unknown{}},
        {"https://ex%C3ample.com", BlockedDomain::Unknown{}},
        {"example.com/no-scheme", BlockedDomain::Unknown{}},
        {"blob:", BlockedDomain::Unknown{}},
    };
    for (const auto& [address, expected] : cases) {
        SCOPED_TRACE(std::string(address.value_or("(absent)")));
        EXPECT_EQ(BlockedDomain::classify(address), expected);
    }
}

TEST(BlockedDomain, RefusalSentences) {
    EXPECT_EQ(refusalSentence(BlockedDomainRefusal::empty), "Enter a domain or URL, such as example.com.");
    EXPECT_EQ(refusalSentence(BlockedDomainRefusal::invalidAddress), refusalSentence(BlockedDomainRefusal::empty));
    EXPECT_EQ(refusalSentence(BlockedDomainRefusal::tooBroad), "Enter a specific domain, such as example.com.");
    EXPECT_EQ(refusalSentence(BlockedDomainRefusal::localAddress), "Local pages are not blocked.");
    EXPECT_EQ(refusalSentence(BlockedDomainRefusal::alreadyBlocked, "example.com"), "example.com is already blocked.");
}

}  // namespace
}  // namespace tarvik
