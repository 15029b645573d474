#pragma once

// Which candidate rows the task-pass prompt shows in full: first the rows the shown accounts
// mention, then rows active in the last hour, at most 8. And the fixed rule text on a row's
// state line and background.

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/date.hpp"
#include "foundation/uuid.hpp"
#include "model/account.hpp"
#include "model/pending_thread.hpp"

namespace tarvik {

struct RowDetailShortlist {
    static constexpr size_t limit = 8;

    // At most 8 open rows, latest seen first within each group: the mentioned rows, then the
    // rows detected or seen at or after an hour before `now`. Never fails.
    static std::vector<Uuid> select(const std::vector<PendingThread>& rows, const std::vector<Account>& accounts,
                                    Date now);

    // Whether the text (any case) holds one of the row's anchor values, or else one of its title
    // words of four characters or more, as a plain substring. An empty text mentions nothing.
    static bool mentions(const PendingThread& row, std::string_view text);

    // The account's title, a line break and its markdown.
    static std::string text(const Account& account);
};

namespace RowFieldRules {

// The rule text on a row's state line and background: 45 lines, the last without a line break.
extern const std::string_view text;

}  // namespace RowFieldRules

}  // namespace tarvik
