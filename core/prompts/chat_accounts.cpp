#include "prompts/chat_accounts.hpp"

#include <algorithm>
#include <set>

#include "foundation/calendar.hpp"

namespace tarvik {

std::vector<Account> ChatAccounts::select(AccountStoring& store, Date now, std::string_view timeZone) const {
    const Date dayStart = calendar::startOfDay(now, timeZone);
    const std::vector<Account> fourHour = store.accounts(AccountTier::fourHour, dayStart, now);
    Date cutOff = dayStart;
    if (!fourHour.empty()) {
        cutOff = fourHour.front().windowEnd;
        for (const auto& account : fourHour) cutOff = std::max(cutOff, account.windowEnd);
    }
    const std::vector<Account> recent = store.accounts(AccountTier::window, cutOff, now);
    const std::vector<Account> newest = store.latestAccounts(AccountTier::window, newestWindowCount);

    std::vector<Account> windows;
    std::set<std::string> seen;
    for (const std::vector<Account>* list : {&newest, &recent}) {
        for (const auto& account : *list) {
            if (seen.insert(account.id).second) windows.push_back(account);
        }
    }
    std::stable_sort(windows.begin(), windows.end(),
                     [](const Account& left, const Account& right) { return left.windowStart < right.windowStart; });

    const std::vector<Account> week = store.latestAccounts(AccountTier::week, 1);
    const std::vector<Account> day = store.latestAccounts(AccountTier::day, 1);

    std::vector<Account> result;
    for (const std::vector<Account>* list : std::initializer_list<const std::vector<Account>*>{&week, &day, &fourHour, &windows}) {
        for (const auto& account : *list) {
            if (account.windowStart < now) result.push_back(account);
        }
    }
    return result;
}

}  // namespace tarvik
