#pragma once

// Which stored work-log accounts go with a chat request: the newest week and day accounts,
// today's four-hour accounts, and the ten-minute accounts no four-hour account of today covers
// yet, always with the three newest ten-minute accounts.

#include <string_view>
#include <vector>

#include "memory/memory_storing.hpp"

namespace tarvik {

class ChatAccounts {
public:
    static constexpr int64_t newestWindowCount = 3;

    // In the order the chat prompt lays them in: week, day, four-hour accounts (by window start),
    // then the ten-minute accounts (by window start, each id once); only accounts that start
    // before `now`. Days begin at midnight in `timeZone`. A store error is passed on; no partial
    // list is returned.
    std::vector<Account> select(AccountStoring& store, Date now, std::string_view timeZone) const;
};

}  // namespace tarvik
