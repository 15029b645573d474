#include "worklog/account_rollup.hpp"

#include <algorithm>
#include <set>

#include "foundation/calendar.hpp"
#include "worklog/account_input_bound.hpp"

namespace tarvik::AccountRollup {
namespace {

std::string dayAndTime(Date date, std::string_view timeZone) {
    return calendar::format(date, "EEEE d MMMM", timeZone) + " " + calendar::format(date, "HH:mm", timeZone);
}

std::string rollupNote(size_t leftOut) {
    return std::to_string(leftOut) + " earlier account" + (leftOut == 1 ? " was" : "s were") +
           " left out to keep this span inside its size limit.";
}

}  // namespace

std::optional<AccountTier> childTier(AccountTier tier) {
    switch (tier) {
        case AccountTier::window:
            return std::nullopt;
        case AccountTier::fourHour:
            return AccountTier::window;
        case AccountTier::day:
            return AccountTier::fourHour;
        case AccountTier::week:
            return AccountTier::day;
    }
    return std::nullopt;
}

std::string_view spanName(AccountTier tier) { return recallWord(tier); }

std::optional<AccountWindowInput> assemble(AccountTier tier, const std::vector<Account>& children, Date from,
                                           Date until, std::string_view timeZone) {
    const std::optional<AccountTier> child = childTier(tier);
    if (!child) return std::nullopt;
    std::vector<const Account*> kept;
    for (const Account& account : children) {
        if (account.tier == *child && account.windowStart >= from && account.windowStart < until) {
            kept.push_back(&account);
        }
    }
    std::stable_sort(kept.begin(), kept.end(), [](const Account* a, const Account* b) {
        if (a->windowStart != b->windowStart) return a->windowStart < b->windowStart;
        return a->id < b->id;
    });
    if (kept.empty()) return std::nullopt;

    const std::string header = std::string(spanName(tier)) + " from " + dayAndTime(from, timeZone) + " to " +
                               dayAndTime(until, timeZone) + ", times in " + calendar::format(from, "zzz", timeZone);
    std::vector<AccountInputBound::Entry> entries;
    entries.reserve(kept.size());
    for (const Account* account : kept) {
        entries.push_back({.id = account->id,
                           .label = dayAndTime(account->windowStart, timeZone) + "\u2013" +
                                    calendar::format(account->windowEnd, "HH:mm", timeZone) + " \u00B7 id=" +
                                    account->id,
                           .body = account->markdown,
                           .isRepeat = false});
    }
    AccountInputBound::Bounded bounded = AccountInputBound::bound(header, entries, rollupNote);

    // Every child's links count, also those of children left out of the text.
    std::vector<AccountLink> links;
    std::set<std::string> seen;
    for (const Account* account : kept) {
        for (const AccountLink& link : account->links) {
            if (links.size() == maximumLinks) break;
            if (seen.insert(link.url).second) links.push_back(link);
        }
    }
    return AccountWindowInput{.start = from,
                              .end = until,
                              .text = std::move(bounded.text),
                              .sourceIDs = std::move(bounded.sourceIDs),
                              .links = std::move(links)};
}

}  // namespace tarvik::AccountRollup
