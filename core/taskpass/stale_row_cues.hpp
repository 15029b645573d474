#pragma once

// Cues for candidate rows that the accounts a task pass shows do not name: the newest earlier
// ten-minute account that still names the row, so the model can judge the row on it. The
// selection reads no store; the task-pass inputs read the accounts it asks for.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/date.hpp"
#include "model/account.hpp"
#include "model/pending_thread.hpp"
#include "taskpass/stale_row_cue.hpp"

namespace tarvik {

struct StaleRowCues {
    // The open rows that no shown ten-minute account names (all open rows when none is
    // shown), in the order given.
    std::vector<PendingThread> rowsNeedingCue(const std::vector<PendingThread>& rows,
                                              const std::vector<Account>& shown) const;

    // The earliest floor among the rows that need a cue; absent when none does.
    std::optional<Date> candidateSearchStart(const std::vector<PendingThread>& rows,
                                             const std::vector<Account>& shown) const;

    // At most one cue per row that needs one, in row order: the newest candidate account that
    // is not shown, ends no later than the newest shown ten-minute account, ends after the
    // row's floor, is admitted by the row's person entry and names the row.
    std::vector<StaleRowCue> select(const std::vector<PendingThread>& rows, const std::vector<Account>& shown,
                                    const std::vector<Account>& candidates) const;

    // The shown accounts, then each cue's account not already among them (by id).
    static std::vector<Account> evidenceAccounts(const std::vector<Account>& shown, const std::vector<StaleRowCue>& cues);

    // The row's lower-cased anchor values, then its lower-cased title words of at least four
    // characters that hold a digit.
    static std::vector<std::string> identifiers(const PendingThread& row);
    // Whether the text (any case) holds one of the row's identifiers.
    static bool names(const PendingThread& row, std::string_view text);
    // The later of the row's last judgement (else its detection) and its person entry's
    // evidence floor (else its detection).
    static Date floor(const PendingThread& row);
};

}  // namespace tarvik
