#include "taskpass/stale_row_cues.hpp"

#include <algorithm>
#include <set>

#include <unicode/uchar.h>

#include "foundation/text.hpp"
#include "taskpass/candidate_rows.hpp"

namespace tarvik {

namespace {

bool holdsDigit(std::string_view word) {
    for (const char32_t scalar : text::scalars(word)) {
        if ((U_MASK(u_charType(static_cast<UChar32>(scalar))) & U_GC_N_MASK) != 0) return true;
    }
    return false;
}

bool namesLowered(const std::vector<std::string>& identifiers, std::string_view lowered) {
    return CandidateRows::holdsAny(lowered, identifiers);
}

std::string accountText(const Account& account) { return account.title + "\n" + account.markdown; }

}  // namespace

std::vector<std::string> StaleRowCues::identifiers(const PendingThread& row) {
    std::vector<std::string> found;
    for (const WorkAnchor& anchor : row.anchors) {
        std::string value = text::lowercased(anchor.value);
        if (!value.empty()) found.push_back(std::move(value));
    }
    for (std::string& word : CandidateRows::words(row.title)) {
        if (text::graphemeCount(word) >= 4 && holdsDigit(word)) found.push_back(std::move(word));
    }
    return found;
}

bool StaleRowCues::names(const PendingThread& row, std::string_view value) {
    return namesLowered(identifiers(row), text::lowercased(value));
}

Date StaleRowCues::floor(const PendingThread& row) {
    const Date judged = row.lastJudgedAt.value_or(row.detectedAt);
    const Date entry = row.personEntry ? row.personEntry->evidenceFloor : row.detectedAt;
    return std::max(judged, entry);
}

std::vector<PendingThread> StaleRowCues::rowsNeedingCue(const std::vector<PendingThread>& rows,
                                                        const std::vector<Account>& shown) const {
    std::string shownText;
    bool anyWindow = false;
    for (const Account& account : shown) {
        if (account.tier != AccountTier::window) continue;
        if (anyWindow) shownText += '\n';
        shownText += accountText(account);
        anyWindow = true;
    }
    const std::string lowered = text::lowercased(shownText);
    std::vector<PendingThread> needy;
    for (const PendingThread& row : rows) {
        if (!row.isOpen()) continue;
        if (!anyWindow || !namesLowered(identifiers(row), lowered)) needy.push_back(row);
    }
    return needy;
}

std::optional<Date> StaleRowCues::candidateSearchStart(const std::vector<PendingThread>& rows,
                                                       const std::vector<Account>& shown) const {
    std::optional<Date> start;
    for (const PendingThread& row : rowsNeedingCue(rows, shown)) {
        const Date rowFloor = floor(row);
        if (!start || rowFloor < *start) start = rowFloor;
    }
    return start;
}

std::vector<StaleRowCue> StaleRowCues::select(const std::vector<PendingThread>& rows,
                                              const std::vector<Account>& shown,
                                              const std::vector<Account>& candidates) const {
    const std::vector<PendingThread> needy = rowsNeedingCue(rows, shown);
    if (needy.empty()) return {};
    std::set<std::string> shownIDs;
    std::optional<Date> latestShownEnd;
    for (const Account& account : shown) {
        shownIDs.insert(account.id);
        if (account.tier == AccountTier::window && (!latestShownEnd || account.windowEnd > *latestShownEnd)) {
            latestShownEnd = account.windowEnd;
        }
    }
    // Each pool account with its lower-cased text, newest first.
    std::vector<std::pair<const Account*, std::string>> pool;
    for (const Account& account : candidates) {
        if (shownIDs.contains(account.id)) continue;
        if (latestShownEnd && account.windowEnd > *latestShownEnd) continue;
        pool.emplace_back(&account, text::lowercased(accountText(account)));
    }
    std::stable_sort(pool.begin(), pool.end(), [](const auto& a, const auto& b) {
        if (a.first->windowEnd != b.first->windowEnd) return a.first->windowEnd > b.first->windowEnd;
        return a.first->id > b.first->id;
    });

    std::vector<StaleRowCue> cues;
    for (const PendingThread& row : needy) {
        const Date rowFloor = floor(row);
        const std::vector<std::string> rowIdentifiers = identifiers(row);
        for (const auto& [account, lowered] : pool) {
            if (account->windowEnd <= rowFloor) continue;
            if (row.personEntry && !row.personEntry->admits(*account)) continue;
            if (!namesLowered(rowIdentifiers, lowered)) continue;
            cues.push_back(StaleRowCue{row.id, *account});
            break;
        }
    }
    return cues;
}

std::vector<Account> StaleRowCues::evidenceAccounts(const std::vector<Account>& shown,
                                                    const std::vector<StaleRowCue>& cues) {
    std::vector<Account> accounts = shown;
    std::set<std::string> ids;
    for (const Account& account : shown) ids.insert(account.id);
    for (const StaleRowCue& cue : cues) {
        if (ids.insert(cue.account.id).second) accounts.push_back(cue.account);
    }
    return accounts;
}

}  // namespace tarvik
