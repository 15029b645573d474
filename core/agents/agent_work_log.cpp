#include "agents/agent_work_log.hpp"

#include <optional>

namespace tarvik::AgentWorkLog {

namespace {

constexpr double secondsPerDay = 86400;

std::string_view spanWords(Tier tier) {
    switch (tier) {
        case Tier::tenMinute: return "1 day";
        case Tier::fourHour: return "7 days";
        case Tier::day: return "31 days";
        case Tier::week: return "366 days";
    }
    return {};
}

std::optional<Date> date(std::string_view text) {
    if (std::optional<Date> whole = parseIso8601(text)) return whole;
    return parseIso8601(text, true);
}

}  // namespace

AccountTier accountTier(Tier tier) {
    switch (tier) {
        case Tier::tenMinute: return AccountTier::window;
        case Tier::fourHour: return AccountTier::fourHour;
        case Tier::day: return AccountTier::day;
        case Tier::week: return AccountTier::week;
    }
    return AccountTier::window;
}

double longestSpan(Tier tier) {
    switch (tier) {
        case Tier::tenMinute: return 1 * secondsPerDay;
        case Tier::fourHour: return 7 * secondsPerDay;
        case Tier::day: return 31 * secondsPerDay;
        case Tier::week: return 366 * secondsPerDay;
    }
    return 0;
}

Json Entry::encode(const JsonEncoder& encoder) const {
    Json object = Json::object();
    encoder.put(object, "id", id);
    encoder.put(object, "tier", tier);
    encoder.put(object, "start", start);
    encoder.put(object, "end", end);
    encoder.put(object, "title", title);
    encoder.put(object, "markdown", markdown);
    return object;
}

Entry Entry::decode(const JsonReader& reader) {
    return {
        .id = reader.decode<std::string>("id"),
        .tier = reader.decode<Tier>("tier"),
        .start = reader.decode<Date>("start"),
        .end = reader.decode<Date>("end"),
        .title = reader.decode<std::string>("title"),
        .markdown = reader.decode<std::string>("markdown"),
    };
}

std::variant<Query, Refusal> query(std::string_view tierName, std::string_view fromText, std::string_view toText) {
    std::optional<Tier> tier;
    std::string names;
    for (const auto& [candidate, name] : tarvikEnumNames(Tier{})) {
        if (name == tierName) tier = candidate;
        if (!names.empty()) names += ", ";
        names += name;
    }
    if (!tier) return Refusal{"The tier must be one of: " + names + "."};
    const std::optional<Date> from = date(fromText);
    const std::optional<Date> to = from ? date(toText) : std::nullopt;
    if (!from || !to) return Refusal{"The dates must be ISO 8601, for example 2026-10-30T09:00:00Z."};
    if (!(*from < *to)) return Refusal{"The start must be before the end."};
    if (to->secondsSince(*from) > longestSpan(*tier)) {
        return Refusal{"One call reads at most " + std::string(spanWords(*tier)) + " of " +
                       std::string(tierName) + " notes."};
    }
    return Query{*tier, *from, *to};
}

std::vector<Entry> entries(const Query& query, AccountStoring& store) {
    std::vector<Entry> result;
    for (Account& account : store.accounts(accountTier(query.tier), query.from, query.to)) {
        result.push_back({.id = std::move(account.id),
                          .tier = query.tier,
                          .start = account.windowStart,
                          .end = account.windowEnd,
                          .title = std::move(account.title),
                          .markdown = std::move(account.markdown)});
    }
    return result;
}

}  // namespace tarvik::AgentWorkLog
