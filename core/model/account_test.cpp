#include "model/account.hpp"

#include <gtest/gtest.h>

#include "support/json_decoding.hpp"

namespace tarvik {
namespace {

ProposedAccount proposal() {
    return ProposedAccount{.title = "Invoice run",
                           .whatHappened = "The person sent invoices.",
                           .exactThings = "- INV-7 — the last one",
                           .openAtEnd = "Chase INV-3.",
                           .sourceKeys = {1}};
}

TEST(AccountValidation, ErrorsCompareByCaseAndPayload) {
    using E = AccountValidationError;
    EXPECT_EQ(E(E::EmptyField{"title"}), E(E::EmptyField{"title"}));
    EXPECT_FALSE(E(E::EmptyField{"title"}) == E(E::EmptyField{"story"}));
    EXPECT_FALSE(E(E::UnknownSourceKeys{{1}}) == E(E::MissingAccount{}));
    EXPECT_STREQ(E(E::UnknownSourceIDs{{"b", "a"}}).what(), "the account cited captures outside its own window: a, b");
}

TEST(AccountLink, ReadsStrictlyExceptForTheCitedIds) {
    const AccountLink full{.url = "https://a.example/x",
                           .role = WorkDestinationEvidenceRole::sourceDocument,
                           .label = "Doc",
                           .appName = "Firefox",
                           .bundleIdentifier = "org.mozilla.firefox",
                           .sourceObservationIDs = {"o1"}};
    EXPECT_EQ(testing::roundTripped(full), full);
    const auto bare = testing::decodeReporting<AccountLink>(R"({"url":"u","role":"content_link"})");
    ASSERT_TRUE(bare.value);
    EXPECT_TRUE(bare.value->sourceObservationIDs.empty());
    EXPECT_EQ(testing::encoded(*bare.value), parseJson(R"({"url":"u","role":"content_link","sourceObservationIDs":[]})"));
    for (const char* json : {R"({"url":"u","role":"link"})", R"({"role":"content_link"})",
                             R"({"url":"u","role":"content_link","label":3})"}) {
        EXPECT_FALSE(testing::decodeReporting<AccountLink>(json).value) << json;
    }
}

TEST(ProposedAccount, RequiresAllFiveKeys) {
    EXPECT_EQ(testing::roundTripped(proposal()), proposal());
    for (const char* key : {"title", "whatHappened", "exactThings", "openAtEnd", "sourceKeys"}) {
        Json json = testing::encoded(proposal());
        json.erase(key);
        EXPECT_FALSE(testing::decodeReporting<ProposedAccount>(json.dump()).value) << key;
    }
}

TEST(AccountReaders, RecallLabelNamesTierAndSpanInTheLocalZone) {
    const struct {
        AccountTier tier;
        const char* start;
        const char* end;
        const char* zone;
        const char* label;
    } cases[] = {
        {AccountTier::window, "2025-01-02T09:00:00Z", "2025-01-02T09:10:00Z", "UTC",
         "Window account 2025-01-02 09:00\u201309:10"},
        {AccountTier::fourHour, "2025-03-04T07:00:00Z", "2025-03-04T11:00:00Z", "Europe/Berlin",
         "Four hours account 2025-03-04 08:00\u201312:00"},
        {AccountTier::week, "2025-03-02T23:30:00Z", "2025-03-09T23:30:00Z", "America/New_York",
         "One week account 2025-03-02 18:30\u201319:30"},
    };
    for (const auto& c : cases) {
        const Account account{.tier = c.tier, .windowStart = *parseIso8601(c.start), .windowEnd = *parseIso8601(c.end)};
        EXPECT_EQ(Accounts::recallContext(account, c.zone), c.label);
    }
}

TEST(AccountTier, ListsItsTiersWithTheirWords) {
    std::vector<std::string> texts;
    for (AccountTier tier : allCases<AccountTier>()) texts.emplace_back(rawValue(tier));
    EXPECT_EQ(texts, (std::vector<std::string>{"window", "fourHour", "day", "week"}));
    EXPECT_EQ(recallWord(AccountTier::week), "One week");
    EXPECT_FALSE(enumFromRaw<AccountTier>("four_hour"));
}

}  // namespace
}  // namespace tarvik
