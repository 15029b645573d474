#include "foundation/retry_after.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "foundation/date.hpp"

namespace tarvik {
namespace {

TEST(RetryAfterTest, ReadsSecondsOrAnHttpDate) {
    // Sun, 13 Dec 2026 09:30:00 GMT.
    const Date now{1797154200};
    struct Case {
        std::optional<std::string> header;
        std::optional<double> seconds;
    };
    const std::vector<Case> cases = {
        {"120", 120},
        {" \t30 ", 30},
        {"1.5", 1.5},
        {"+2e1", 20},
        {"0", std::nullopt},
        {"-5", std::nullopt},
        {"", std::nullopt},
        {"   ", std::nullopt},
        {"soon", std::nullopt},
        {"inf", std::nullopt},
        {"nan", std::nullopt},
        {"1e999", std::nullopt},
        {"12 seconds", std::nullopt},
        {"Sun, 13 Dec 2026 09:31:00 GMT", 60},
        {"Sun, 13 Dec 2026 09:30:00 GMT", std::nullopt},
        {"Sun, 13 Dec 2026 09:29:00 GMT", std::nullopt},
        {"Sunday, 13-Dec-26 09:31:00 GMT", std::nullopt},
        {"Sun Dec 13 09:31:00 2026", std::nullopt},
        {std::nullopt, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.header.value_or("(no header)"));
        const auto got = c.header ? RetryAfter::interval(std::string_view(*c.header), now)
                                  : RetryAfter::interval(std::nullopt, now);
        ASSERT_EQ(got.has_value(), c.seconds.has_value());
        if (got) {
            EXPECT_DOUBLE_EQ(*got, *c.seconds);
        }
    }
}

TEST(RetryAfterTest, FindsTheHeaderWhateverItsLetterCase) {
    HttpResponse response{.status = 429, .headers = {{"retry-after", "7"}}, .body = {}};
    EXPECT_EQ(RetryAfter::interval(response, Date{0}), 7);
    response.headers.clear();
    EXPECT_EQ(RetryAfter::interval(response, Date{0}), std::nullopt);
}

}  // namespace
}  // namespace tarvik
