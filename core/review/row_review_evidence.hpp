#pragma once

// The evidence packs of a row-review batch. Every stored work-log account is indexed as a
// scored document; each row's pack holds the stored row, its task-pass history, the accounts
// that cite it or share its words (rarer terms weigh more), the longer accounts and its
// sibling rows, each section under a byte ceiling. A batch's packs are pooled into one fenced
// text that carries each chosen account once, with the set of ids each row's answer may cite.
// Built once per batch and only read afterwards; nothing here fails.

#include <cstddef>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "memory/reconciliation_audit.hpp"
#include "model/account.hpp"
#include "model/pending_thread.hpp"
#include "model/tarvik_state.hpp"

namespace tarvik {

class RowReviewEvidence {
public:
    struct Document {
        Account account{};
        // The title, a space and the markdown, lower-cased.
        std::string text{};
        std::set<std::string> words{};
    };

    struct Score {
        // The summed weights of the matched terms, rounded to two decimals.
        double value = 0;
        // Heaviest first, equal weights in ascending order.
        std::vector<std::string> hits{};
        // The account or one of its sources is among the row's cited ids.
        bool cited = false;

        bool isRelevant() const { return value > 0 || cited; }
        bool operator==(const Score&) const = default;
    };

    struct Item {
        // The account id of an account item; absent for history and sibling lines.
        std::optional<std::string> id{};
        std::string text{};
    };

    struct Section {
        std::string title{};
        std::vector<Item> items{};
        // The most bytes the section may take in the row's block, its heading included.
        size_t ceiling = 0;
    };

    struct Parts {
        std::string head{};
        std::vector<Section> sections{};
    };

    struct Pooled {
        // The fenced Evidence pool, a blank line and the fenced row blocks.
        std::string text{};
        // Per row, in the order given: the ids its answer may cite.
        std::vector<std::set<std::string>> citableIDs{};
    };

    static constexpr size_t historyCeiling = 4000;
    static constexpr size_t citingAccountsCeiling = 8000;
    static constexpr size_t afterLastSeenCeiling = 16000;
    static constexpr size_t longerAccountsCeiling = 5000;
    static constexpr size_t siblingCeiling = 4000;
    static constexpr size_t latestHistoryEvents = 12;
    static constexpr size_t rationaleCharacters = 180;
    static constexpr size_t siblingLimit = 30;
    static constexpr size_t longerAccountCharacters = 1400;

    // Indexes the accounts (any tiers, any order) and the task-pass attempt audits.
    RowReviewEvidence(TarvikState state, std::vector<Account> accounts, std::vector<ReconciliationAttemptAudit> attempts);

    // The rows' packs pooled under `perRowBytes` UTF-8 bytes per row (a row's head is always
    // kept whole); row blocks and citable sets follow the rows' order.
    Pooled pooled(const std::vector<PendingThread>& rows, size_t perRowBytes) const;

    Parts parts(const PendingThread& row) const;
    // Every indexed account's score for the row, by account id.
    std::map<std::string, Score> scores(const PendingThread& row) const;
    // "- history …" lines, newest first.
    std::vector<std::string> historyItems(const PendingThread& row) const;
    // "- row …" lines, at most 30.
    std::vector<std::string> siblingLines(const PendingThread& row) const;

    // The row's search terms: words of its title, interpretation subject, anchor values and
    // timing sources (without filler words), and identifiers there and in its JSON.
    static std::set<std::string> subjectTerms(const PendingThread& row);
    // Upper-cased: the row's cited captures, supporting captures, anchor sources and its own id.
    static std::set<std::string> citedIDs(const PendingThread& row);
    // Holds "/", "#", "." or ":".
    static bool isIdentifier(const std::string& term);
    // The row in its state-file form: pretty, keys sorted, slashes unescaped; "{}" on failure.
    static std::string rowJSON(const PendingThread& row);
    static std::string accountBlock(const Account& account, const Score& score, bool full, size_t limit);
    // A JSON string literal with slashes unescaped.
    static std::string jsonString(std::string_view text);
    // "2026-03-05T14:07:09.250Z".
    static std::string utc(Date date);

private:
    bool matchesTerm(const std::string& term, const std::string& text, const std::set<std::string>& words) const;

    std::vector<Document> documents_;
    std::map<AccountTier, std::vector<size_t>> byTier_;
    std::vector<ReconciliationAttemptAudit> attempts_;
    TarvikState state_;
};

}  // namespace tarvik
