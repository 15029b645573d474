#include "model/login_item_reminder_state.hpp"

#include <gtest/gtest.h>

#include "support/json_decoding.hpp"

namespace tarvik {
namespace {

using testing::decodeReporting;

TEST(LoginItemReminderState, EveryKeyIsOptional) {
    const auto decoded = decodeReporting<LoginItemReminderState>("{}");
    ASSERT_TRUE(decoded.value);
    EXPECT_EQ(*decoded.value, LoginItemReminderState{});
    EXPECT_EQ(testing::encoded(LoginItemReminderState{}), parseJson(R"({"shownCount":0})"));
}

TEST(LoginItemReminderState, RoundTripsEveryField) {
    const LoginItemReminderState state{.lastShownAt = Date{1'700'000'000},
                                       .shownCount = 2,
                                       .lastKnownEnabled = false,
                                       .turnedOffAt = Date{1'690'000'000},
                                       .lastLoginSessionID = "console-1700000000.250000"};
    EXPECT_EQ(testing::roundTripped(state), state);
}

TEST(LoginItemReminderState, WrongTypeFailsTheRecord) {
    for (const char* text : {R"({"shownCount":"2"})", R"({"lastKnownEnabled":1})", R"({"lastShownAt":"yesterday"})"}) {
        EXPECT_FALSE(decodeReporting<LoginItemReminderState>(text).value) << text;
    }
}

}  // namespace
}  // namespace tarvik
