#include "agents/agent_work_log.hpp"

#include <gtest/gtest.h>

#include "support/memory_fixtures.hpp"
#include "support/temp_data_folder.hpp"

namespace tarvik {
namespace {

using AgentWorkLog::Query;
using AgentWorkLog::Refusal;
using AgentWorkLog::Tier;

const std::string datesSentence = "The dates must be ISO 8601, for example 2026-10-30T09:00:00Z.";

TEST(AgentWorkLogQuery, ChecksTierDatesOrderAndSpanInThatOrder) {
    const Date nine = *parseIso8601("2026-10-30T09:00:00Z");
    struct Case {
        const char* tier;
        const char* from;
        const char* to;
        std::variant<Query, Refusal> expected;
    };
    const Case cases[] = {
        {"ten_minute", "2026-10-30T09:00:00Z", "2026-10-31T09:00:00Z", Query{Tier::tenMinute, nine, nine.addingSeconds(86400)}},
        {"ten_minute", "2026-10-30T09:00:00Z", "2026-10-31T09:00:01Z",
         Refusal{"One call reads at most 1 day of ten_minute notes."}},
        {"four_hour", "2026-10-30T09:00:00Z", "2026-11-06T09:00:01Z",
         Refusal{"One call reads at most 7 days of four_hour notes."}},
        {"day", "2026-10-01T00:00:00Z", "2026-11-01T00:00:01Z", Refusal{"One call reads at most 31 days of day notes."}},
        {"week", "2026-01-01T00:00:00Z", "2027-01-02T00:00:00Z",
         Query{Tier::week, *parseIso8601("2026-01-01T00:00:00Z"), *parseIso8601("2027-01-02T00:00:00Z")}},
        {"week", "2026-01-01T00:00:00Z", "2027-01-02T00:00:01Z", Refusal{"One call reads at most 366 days of week notes."}},
        {"Day", "2026-10-30T09:00:00Z", "2026-10-30T10:00:00Z",
         Refusal{"The tier must be one of: ten_minute, four_hour, day, week."}},
        {"hour", "yesterday", "today", Refusal{"The tier must be one of: ten_minute, four_hour, day, week."}},
        {"day", "2026-10-30", "2026-10-31T00:00:00Z", Refusal{datesSentence}},
        {"day", "2026-10-30T09:00:00Z", "2026-10-30T10:00:00", Refusal{datesSentence}},
        {"day", "2026-10-30T09:00:00+05:30", "2026-10-30T09:00:00.250Z", Query{Tier::day, nine.addingSeconds(-19800), nine.addingSeconds(0.25)}},
        {"day", "2026-10-30T09:00:00Z", "2026-10-30T09:00:00Z", Refusal{"The start must be before the end."}},
        {"day", "2026-10-30T10:00:00Z", "2026-10-30T09:00:00Z", Refusal{"The start must be before the end."}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(AgentWorkLog::query(c.tier, c.from, c.to), c.expected) << c.tier << " " << c.from << " " << c.to;
    }
}

TEST(AgentWorkLogEntries, AccountsStartingInsideTheRangeInStoredOrder) {
    testing::TempDataFolder folder;
    MemoryStore store(folder / "memory.sqlite");
    for (const Account& account : {
             testing::sampleAccount("before", AccountTier::fourHour, 0, 14'400),
             testing::sampleAccount("at-from", AccountTier::fourHour, 14'400, 28'800),
             testing::sampleAccount("same-start-second", AccountTier::fourHour, 28'800, 43'200),
             testing::sampleAccount("same-start-first", AccountTier::fourHour, 28'800, 43'200),
             testing::sampleAccount("day", AccountTier::day, 14'400, 100'000),
             testing::sampleAccount("at-to", AccountTier::fourHour, 43'200, 57'600),
         }) {
        store.recordAccount(account);
    }
    const Query query{Tier::fourHour, Date{14'400}, Date{43'200}};
    const std::vector<AgentWorkLog::Entry> entries = AgentWorkLog::entries(query, store);
    std::vector<std::string> ids;
    for (const AgentWorkLog::Entry& entry : entries) ids.push_back(entry.id);
    EXPECT_EQ(ids, (std::vector<std::string>{"at-from", "same-start-second", "same-start-first"}));
    EXPECT_EQ(JsonEncoder().encode(entries[0]).dump(),
              R"({"end":"1970-01-01T08:00:00Z","id":"at-from","markdown":"# Title","start":"1970-01-01T04:00:00Z",)"
              R"("tier":"four_hour","title":"Title"})");
}

}  // namespace
}  // namespace tarvik
