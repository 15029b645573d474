#include "foundation/date.hpp"

#include <gtest/gtest.h>

#include <limits>

namespace tarvik {
namespace {

struct IsoCase {
    const char* text;
    bool fractional;
    std::optional<double> expected;
};

TEST(Iso8601, ParsesTheFormsItAccepts) {
    const IsoCase cases[] = {
        {"1970-01-01T00:00:00Z", false, 0},
        {"2024-03-05T14:07:09Z", false, 1709647629},
        {"2024-03-05T16:07:09+02:00", false, 1709647629},
        {"2024-03-05T09:07:09-0500", false, 1709647629},
        {"2024-02-29T00:00:00Z", false, 1709164800},
        {"2024-03-05T14:07:09.250Z", true, 1709647629.25},
        {"2024-03-05T14:07:09.250Z", false, std::nullopt},
        {"2023-02-29T00:00:00Z", false, std::nullopt},
        {"2024-13-01T00:00:00Z", false, std::nullopt},
        {"2024-03-05T24:00:00Z", false, std::nullopt},
        {"2024-03-05 14:07:09Z", false, std::nullopt},
        {"2024-03-05T14:07:09", false, std::nullopt},
        {"2024-03-05T14:07:09Zjunk", false, std::nullopt},
        {"2024-03-05T14:07:09.Z", true, std::nullopt},
        {"", false, std::nullopt},
        {"1969-12-31T23:59:59Z", false, -1},
    };
    for (const IsoCase& c : cases) {
        const auto date = parseIso8601(c.text, c.fractional);
        ASSERT_EQ(date.has_value(), c.expected.has_value()) << c.text;
        if (date) {
            EXPECT_DOUBLE_EQ(date->secondsSince1970, *c.expected) << c.text;
        }
    }
}

TEST(Iso8601, WritesWholeSecondsInUtc) {
    EXPECT_EQ(formatIso8601(Date{1709647629.75}), "2024-03-05T14:07:09Z");
    EXPECT_EQ(formatIso8601(Date{0}), "1970-01-01T00:00:00Z");
    EXPECT_EQ(formatIso8601(Date{-0.5}), "1969-12-31T23:59:59Z");
    EXPECT_EQ(formatIso8601(Date{951782400}), "2000-02-29T00:00:00Z");
}

TEST(Iso8601, WritesOnlyDatesItCanReadBack) {
    const double infinity = std::numeric_limits<double>::infinity();
    const struct {
        double seconds;
        const char* written;
    } cases[] = {
        {253402300799.0, "9999-12-31T23:59:59Z"},
        {253402300800.0, "9999-12-31T23:59:59Z"},
        {1e300, "9999-12-31T23:59:59Z"},
        {infinity, "9999-12-31T23:59:59Z"},
        {-62167219200.0, "0000-01-01T00:00:00Z"},
        {-62167219201.0, "0000-01-01T00:00:00Z"},
        {-infinity, "0000-01-01T00:00:00Z"},
        {std::numeric_limits<double>::quiet_NaN(), "1970-01-01T00:00:00Z"},
    };
    for (const auto& c : cases) {
        const std::string written = formatIso8601(Date{c.seconds});
        EXPECT_EQ(written, c.written) << c.seconds;
        EXPECT_TRUE(parseIso8601(written)) << written;
    }
}

TEST(Iso8601, DayReadsAsMidnightUtc) {
    EXPECT_EQ(parseIsoDay("2024-03-05")->secondsSince1970, 1709596800);
    EXPECT_FALSE(parseIsoDay("2024-03-05T00:00:00Z"));
    EXPECT_FALSE(parseIsoDay("2024-3-5"));
}

TEST(DateTest, ReferenceDateConversions) {
    EXPECT_EQ(Date::fromSecondsSince2001(0).secondsSince1970, 978307200);
    EXPECT_EQ(Date{978307260}.secondsSince2001(), 60);
}

TEST(DateTest, ShortestDecimalRoundTrips) {
    EXPECT_EQ(shortestDecimal(3), "3");
    EXPECT_EQ(shortestDecimal(0.1), "0.1");
    EXPECT_EQ(shortestDecimal(-2.5), "-2.5");
    EXPECT_EQ(shortestDecimal(1709647629.25), "1709647629.25");
    const double third = 1.0 / 3.0;
    EXPECT_EQ(std::stod(shortestDecimal(third)), third);
}

}  // namespace
}  // namespace tarvik
