#include "platform/linux/x11_property_values.hpp"

#include <gtest/gtest.h>

#include <string>

namespace tarvik {
namespace {

using namespace std::string_literals;

std::vector<uint8_t> bytes(std::string_view text) { return {text.begin(), text.end()}; }

TEST(X11PropertyValues, CardinalsAreReadOnlyFromWholeValuesOfFormat32) {
    struct Case {
        uint8_t format;
        std::string value;
        uint32_t limit;
        std::vector<uint32_t> expected;
    };
    const Case cases[] = {
        {32, "\x01\x00\x00\x00\x02\x00\x00\x00"s, 8, {1, 2}},
        {32, "\x01\x00\x00\x00\x02\x00\x00\x00"s, 1, {1}},
        {32, "\x01\x00\x00\x00\x02\x00"s, 8, {1}},
        {32, "\x01\x00"s, 8, {}},
        {8, "\x01\x00\x00\x00"s, 8, {}},
        {16, "\x01\x00\x00\x00"s, 8, {}},
    };
    for (const Case& c : cases) {
        // One byte in front, so the values are not aligned for a 32-bit read.
        const std::vector<uint8_t> shifted = bytes("x" + c.value);
        EXPECT_EQ(X11PropertyValues::cardinals(c.format, std::span(shifted).subspan(1), c.limit), c.expected) << c.value.size();
    }
}

TEST(X11PropertyValues, OnlyAProcessIdFromOneToTheLargestIsAProcess) {
    EXPECT_EQ(X11PropertyValues::processIdentifier(std::vector<uint32_t>{42, 7}), 42);
    EXPECT_EQ(X11PropertyValues::processIdentifier(std::vector<uint32_t>{0x7fffffffU}), 0x7fffffff);
    for (const std::vector<uint32_t>& none : {std::vector<uint32_t>{}, {0}, {0x80000000U}, {0xffffffffU}})
        EXPECT_EQ(X11PropertyValues::processIdentifier(none), std::nullopt);
}

TEST(X11PropertyValues, AnyWantedTypeNamedMakesAMatchButNoAtomNever) {
    const std::vector<uint32_t> wanted{0, 301, 302};
    EXPECT_TRUE(X11PropertyValues::namesAnyType(std::vector<uint32_t>{400, 302}, wanted));
    EXPECT_FALSE(X11PropertyValues::namesAnyType(std::vector<uint32_t>{400, 0}, wanted));
    EXPECT_FALSE(X11PropertyValues::namesAnyType(std::vector<uint32_t>{}, wanted));
}

TEST(X11PropertyValues, TheClassHintIsTwoTextsEndingInZeroBytes) {
    struct Case {
        std::string value;
        std::optional<std::pair<std::string, std::string>> expected;
    };
    const Case cases[] = {
        {"navigator\0firefox-esr\0"s, std::pair("navigator"s, "firefox-esr"s)},
        {"xterm\0XTerm"s, std::pair("xterm"s, "XTerm"s)},
        {"\0Panel\0extra\0"s, std::pair(""s, "Panel"s)},
        {"no zero byte"s, std::nullopt},
        {"\0\0"s, std::nullopt},
        {""s, std::nullopt},
    };
    for (const Case& c : cases) {
        const auto read = X11PropertyValues::windowClass(c.value);
        ASSERT_EQ(read.has_value(), c.expected.has_value()) << c.value;
        if (read) {
            EXPECT_EQ(std::pair(read->instance, read->windowClass), *c.expected);
        }
    }
}

}  // namespace
}  // namespace tarvik
