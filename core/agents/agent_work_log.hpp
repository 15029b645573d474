#pragma once

// The work log as agents read it: the three text arguments of a read checked into a query (or
// refused with the sentence that says what to send instead), then the accounts of that tier
// whose spans start inside the range.

#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "foundation/json.hpp"
#include "memory/memory_storing.hpp"
#include "model/account.hpp"

namespace tarvik::AgentWorkLog {

enum class Tier { tenMinute, fourHour, day, week };

TARVIK_ENUM_NAMES(Tier,
                  {Tier::tenMinute, "ten_minute"},
                  {Tier::fourHour, "four_hour"},
                  {Tier::day, "day"},
                  {Tier::week, "week"});

AccountTier accountTier(Tier tier);
// The longest range one call may read, in seconds: 1, 7, 31 and 366 days.
double longestSpan(Tier tier);

// A checked read: `from` is before `to`, and the range is at most the tier's longest span.
struct Query {
    Tier tier = Tier::tenMinute;
    Date from{};
    Date to{};
    bool operator==(const Query&) const = default;
};

struct Refusal {
    std::string message{};
    bool operator==(const Refusal&) const = default;
};

// One account as the agent reads it.
struct Entry {
    std::string id{};
    Tier tier = Tier::tenMinute;
    Date start{};
    Date end{};
    std::string title{};
    std::string markdown{};

    Json encode(const JsonEncoder& encoder) const;
    static Entry decode(const JsonReader& reader);
    bool operator==(const Entry&) const = default;
};

// Checks, in this order: the tier's wire name (exact), the start and the end (internet
// date-times, with or without a fraction of a second), start before end, and the span limit
// (exactly the limit is allowed). The first failure decides the refusal.
std::variant<Query, Refusal> query(std::string_view tier, std::string_view from, std::string_view to);

// The accounts of the query's tier whose spans start in [from, to), in span-start order.
// Blocking: reads the store on the calling thread. Throws what the store throws.
std::vector<Entry> entries(const Query& query, AccountStoring& store);

}  // namespace tarvik::AgentWorkLog
