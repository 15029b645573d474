#pragma once

// When the evidence behind a row was seen: the end of the latest work-log account the answer
// cites for it, or, for answers that take no times from accounts, the call time.

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "brain/brain_response.hpp"
#include "model/account.hpp"
#include "model/pending_thread.hpp"

namespace tarvik {

struct RowEvidenceTimes {
    // When present, every evidence time is this date.
    std::optional<Date> callTime{};
    std::map<std::string, Account> accounts{};
    // The evidence ids of the answer's decision audits by reviewed id (the first audit of an
    // id counts).
    std::map<std::string, std::vector<std::string>> citedEvidenceIDsByRowID{};

    // Times from the accounts the answer cites.
    static RowEvidenceTimes fromAccounts(const BrainResponse& response, std::map<std::string, Account> accounts);
    // Every time is the call time.
    static RowEvidenceTimes atCallTime(Date now);

    // Sightings come from work-log accounts.
    bool usesAccounts() const { return !callTime.has_value(); }

    // The call time, else the latest window end among the ids that name an offered account.
    std::optional<Date> time(const std::vector<std::string>& citing) const;
    // The same over the row's audited evidence followed by `citing`; with an entry, only the
    // accounts the entry admits count.
    std::optional<Date> time(const std::string& rowID, const std::vector<std::string>& citing,
                             const std::optional<PersonTaskEntry>& admitting) const;
};

}  // namespace tarvik
