#include "model/contact_ask_state.hpp"

#include <gtest/gtest.h>

#include "support/json_decoding.hpp"

namespace tarvik {
namespace {

using testing::decodeReporting;

const char* const submissionJson =
    R"({"name":"Ada","email":"ada@example.org","use":"Notes","wantsUpdates":true,"appVersion":"1.4","askedAt":"setup"})";

TEST(ContactSubmission, WritesAnUnknownInstallIdAsNull) {
    const auto decoded = decodeReporting<ContactSubmission>(submissionJson);
    ASSERT_TRUE(decoded.value);
    EXPECT_FALSE(decoded.value->installId);
    EXPECT_TRUE(testing::encoded(*decoded.value).at("installId").is_null());
    EXPECT_EQ(testing::roundTripped(*decoded.value), *decoded.value);

    ContactSubmission known = *decoded.value;
    known.installId = "install-1";
    EXPECT_EQ(testing::roundTripped(known), known);
}

TEST(ContactSubmission, ReadsStrictly) {
    const char* cases[] = {
        R"({"email":"","use":"","wantsUpdates":false,"appVersion":"","askedAt":"update"})",
        R"({"name":"","email":"","use":"","wantsUpdates":"no","appVersion":"","askedAt":"update"})",
        R"({"name":"","email":"","use":"","wantsUpdates":false,"appVersion":"","askedAt":"later"})",
    };
    for (const char* text : cases) EXPECT_FALSE(decodeReporting<ContactSubmission>(text).value) << text;
}

struct AskCase {
    const char* name;
    std::string json;
    ContactAskState expected;
    std::vector<std::string> dropped;
};

TEST(ContactAskState, ReadsEachKeyLeniently) {
    const ContactSubmission pending = *decodeReporting<ContactSubmission>(submissionJson).value;
    const AskCase cases[] = {
        {"empty object", "{}", {}, {}},
        {"nulls", R"({"lastShownVersion":null,"sent":null,"declined":null,"pending":null})", {}, {}},
        {"every key", std::string(R"({"lastShownVersion":"1.4","sent":true,"declined":false,"pending":)") + submissionJson + "}",
         {.lastShownVersion = "1.4", .sent = true, .pending = pending}, {}},
        {"unreadable values", R"({"lastShownVersion":4,"sent":"yes","declined":true,"pending":{"name":"Ada"}})",
         {.declined = true}, {"lastShownVersion", "sent", "pending"}},
    };
    for (const AskCase& c : cases) {
        SCOPED_TRACE(c.name);
        const auto decoded = decodeReporting<ContactAskState>(c.json);
        ASSERT_TRUE(decoded.value);
        EXPECT_EQ(*decoded.value, c.expected);
        EXPECT_EQ(decoded.dropped, c.dropped);
        EXPECT_EQ(testing::roundTripped(c.expected), c.expected);
    }
    EXPECT_FALSE(decodeReporting<ContactAskState>("7").value);
    EXPECT_EQ(testing::encoded(ContactAskState{}), parseJson(R"({"sent":false,"declined":false})"));
}

}  // namespace
}  // namespace tarvik
