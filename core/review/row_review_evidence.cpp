#include "review/row_review_evidence.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "foundation/calendar.hpp"
#include "foundation/json.hpp"
#include "foundation/linear_regex.hpp"
#include "foundation/regex.hpp"
#include "foundation/text.hpp"
#include "prompts/untrusted_evidence_fence.hpp"

namespace tarvik {
namespace {

const LinearRegex& wordPattern() {
    static const LinearRegex pattern(R"([a-z][a-z0-9]{2,}|\d{3,})");
    return pattern;
}

// Only ever run over a row's own fields and JSON, never over account texts.
const Regex& identifierPattern() {
    static const Regex pattern(R"((?<!\w)#\d+|https?://[^\s)]+|[\w.-]+/[\w./-]+|[\w.-]+\.[a-z]{2,})",
                               RegexOptions{.caseInsensitive = true});
    return pattern;
}

const Regex& evidenceIDPattern() {
    static const Regex pattern(R"(^(?:### (?:window|fourHour|day|week) account |- row |- history )([^\s|]+))",
                               RegexOptions{.anchorsMatchLines = true});
    return pattern;
}

const std::set<std::string>& searchFillerWords() {
    static const std::set<std::string> words = {
        "the",    "and",    "for",  "with",   "from",    "that",    "this",  "are",  "was",
        "has",    "have",   "into", "not",    "yet",     "new",     "work",  "task", "issue",
        "pull",   "request", "github", "com", "https",   "www",     "app",   "row",  "open",
        "pending", "follow", "still", "needs", "about",  "after",   "before", "user",
    };
    return words;
}

std::set<std::string> words(const std::string& lowercased) {
    std::set<std::string> found;
    const LinearText text(lowercased);
    for (const RegexMatch::Range& range : wordPattern().matches(text)) {
        found.insert(lowercased.substr(range.offset, range.length));
    }
    return found;
}

// The text of the capture group of every match, skipping matches the group took no part in.
std::vector<std::string> matches(const Regex& pattern, std::string_view text, size_t group) {
    std::vector<std::string> found;
    for (const RegexMatch& match : pattern.matches(text)) {
        if (group < match.groups.size() && match.groups[group]) found.emplace_back(match.group(text, group));
    }
    return found;
}

double rounded(double value) { return std::round(value * 100) / 100; }

double weight(size_t documents, size_t matching) {
    return std::log(static_cast<double>(documents + 1) / static_cast<double>(matching + 1));
}

std::string rowText(const PendingThread& row) { return row.id.text(); }

std::string withoutLineBreaks(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') continue;
        out += (text[i] == '\n' || text[i] == '\r') ? ' ' : text[i];
    }
    return out;
}

std::string_view actionWord(ReconciliationDisposition disposition) {
    switch (disposition) {
        case ReconciliationDisposition::revised:
            return "revise";
        case ReconciliationDisposition::completed:
        case ReconciliationDisposition::stopped:
            return "close proposal";
        case ReconciliationDisposition::newOpenLoop:
            return "create";
        default:
            return "keep";
    }
}

template <class Less>
void sortIndexes(std::vector<size_t>& indexes, Less less) {
    std::stable_sort(indexes.begin(), indexes.end(), less);
}

}  // namespace

RowReviewEvidence::RowReviewEvidence(TarvikState state, std::vector<Account> accounts,
                                     std::vector<ReconciliationAttemptAudit> attempts)
    : attempts_(std::move(attempts)), state_(std::move(state)) {
    std::stable_sort(accounts.begin(), accounts.end(),
                     [](const Account& a, const Account& b) { return a.writtenAt < b.writtenAt; });
    documents_.reserve(accounts.size());
    for (Account& account : accounts) {
        std::string text = text::lowercased(account.title + " " + account.markdown);
        std::set<std::string> found = words(text);
        byTier_[account.tier].push_back(documents_.size());
        documents_.push_back({.account = std::move(account), .text = std::move(text), .words = std::move(found)});
    }
    std::stable_sort(attempts_.begin(), attempts_.end(),
                     [](const auto& a, const auto& b) { return a.occurredAt < b.occurredAt; });
}

bool RowReviewEvidence::isIdentifier(const std::string& term) {
    return term.find_first_of("/#.:") != std::string::npos;
}

bool RowReviewEvidence::matchesTerm(const std::string& term, const std::string& text,
                                    const std::set<std::string>& textWords) const {
    if (isIdentifier(term)) return text.find(term) != std::string::npos;
    return textWords.contains(term);
}

std::string RowReviewEvidence::rowJSON(const PendingThread& row) {
    try {
        return dumpJson(JsonEncoder(DateEncoding::iso8601).encode(row), JsonStyle::pretty);
    } catch (const std::exception&) {
        return "{}";
    }
}

std::string RowReviewEvidence::jsonString(std::string_view value) {
    try {
        return dumpJson(Json(std::string(value)));
    } catch (const std::exception&) {
        return "null";
    }
}

std::string RowReviewEvidence::utc(Date date) {
    return calendar::format(date, "yyyy-MM-dd'T'HH:mm:ss.SSS'Z'", "UTC");
}

std::set<std::string> RowReviewEvidence::subjectTerms(const PendingThread& row) {
    std::string joined = row.title + " " + (row.interpretation ? row.interpretation->subject : "");
    for (const WorkAnchor& anchor : row.anchors) joined += " " + anchor.value;
    for (const std::string& url : row.timingSourceURLs) joined += " " + url;

    std::set<std::string> terms;
    for (const std::string& word : words(text::lowercased(joined))) {
        if (!searchFillerWords().contains(word)) terms.insert(word);
    }
    // The row's JSON is held by name: a view of the temporary would outlive it.
    const std::string json = rowJSON(row);
    for (const std::string_view source : {std::string_view(joined), std::string_view(json)}) {
        for (const std::string& identifier : matches(identifierPattern(), source, 0)) {
            terms.insert(text::lowercased(identifier));
        }
    }
    std::erase_if(terms, [](const std::string& term) { return text::graphemeCount(term) <= 2; });
    return terms;
}

std::set<std::string> RowReviewEvidence::citedIDs(const PendingThread& row) {
    std::set<std::string> ids;
    for (const std::string& id : row.sourceObservationIDs) ids.insert(text::uppercased(id));
    if (row.interpretation) {
        for (const std::string& id : row.interpretation->supportingObservationIDs) ids.insert(text::uppercased(id));
    }
    for (const WorkAnchor& anchor : row.anchors) ids.insert(text::uppercased(anchor.sourceObservationID));
    ids.insert(rowText(row));
    return ids;
}

std::map<std::string, RowReviewEvidence::Score> RowReviewEvidence::scores(const PendingThread& row) const {
    const std::set<std::string> termSet = subjectTerms(row);
    const std::vector<std::string> terms(termSet.begin(), termSet.end());
    const std::set<std::string> cited = citedIDs(row);
    std::map<std::string, Score> result;
    for (const auto& [tier, group] : byTier_) {
        // Weights are counted within the tier, so a term common among days can still be rare
        // among ten-minute accounts.
        std::vector<std::vector<bool>> matched(terms.size(), std::vector<bool>(group.size(), false));
        std::vector<double> weights(terms.size(), 0);
        for (size_t t = 0; t < terms.size(); ++t) {
            size_t matching = 0;
            for (size_t d = 0; d < group.size(); ++d) {
                const Document& document = documents_[group[d]];
                matched[t][d] = matchesTerm(terms[t], document.text, document.words);
                matching += matched[t][d];
            }
            weights[t] = weight(group.size(), matching);
        }
        for (size_t d = 0; d < group.size(); ++d) {
            const Account& account = documents_[group[d]].account;
            std::vector<size_t> hits;
            for (size_t t = 0; t < terms.size(); ++t) {
                if (matched[t][d]) hits.push_back(t);
            }
            std::stable_sort(hits.begin(), hits.end(), [&](size_t a, size_t b) { return weights[a] > weights[b]; });
            Score score;
            double sum = 0;
            for (const size_t t : hits) {
                score.hits.push_back(terms[t]);
                sum += weights[t];
            }
            score.value = rounded(sum);
            score.cited = cited.contains(text::uppercased(account.id)) ||
                          std::any_of(account.sourceIDs.begin(), account.sourceIDs.end(),
                                      [&](const std::string& id) { return cited.contains(text::uppercased(id)); });
            result.insert_or_assign(account.id, std::move(score));
        }
    }
    return result;
}

std::string RowReviewEvidence::accountBlock(const Account& account, const Score& score, bool full, size_t limit) {
    char value[64];
    std::snprintf(value, sizeof value, "%.2f", score.value);
    std::string hits;
    for (const std::string& hit : score.hits) hits += (hits.empty() ? "" : ", ") + hit;
    std::string block = "### " + std::string(rawValue(account.tier)) + " account " + account.id + " | " +
                        utc(account.writtenAt) + "\nWindow: " + utc(account.windowStart) + " to " +
                        utc(account.windowEnd) + ". Inclusion: score=" + value +
                        "; matched terms=" + (hits.empty() ? "none" : hits) + "; cited=" + (score.cited ? "yes" : "no") +
                        ".\n\n";
    if (full) {
        block += account.markdown;
    } else {
        block += text::prefixGraphemes(account.markdown, limit);
        if (text::graphemeCount(account.markdown) > limit) block += "\n[account text truncated for review]";
    }
    block += '\n';
    return block;
}

std::vector<std::string> RowReviewEvidence::historyItems(const PendingThread& row) const {
    struct Event {
        Uuid id;
        Date time;
        std::string_view action;
        std::optional<bool> applied;
        const std::string* reason;
    };
    const std::string rowID = rowText(row);
    std::vector<Event> events;
    for (const ReconciliationAttemptAudit& attempt : attempts_) {
        for (const DecisionAudit& decision : attempt.details.decisions) {
            if (text::uppercased(decision.reviewedID) != rowID) continue;
            Event event{attempt.id, attempt.occurredAt, actionWord(decision.disposition), std::nullopt,
                        &decision.rationale};
            if (decision.disposition != ReconciliationDisposition::unchanged) {
                const auto& applied = attempt.details.appliedMutationIDs;
                event.applied = std::any_of(applied.begin(), applied.end(),
                                            [&](const std::string& id) { return text::uppercased(id) == rowID; });
            }
            events.push_back(event);
        }
    }
    std::vector<Event> kept;
    for (const Event& event : events) {
        if (event.action == "create" || event.action == "close proposal" || event.applied == false) {
            kept.push_back(event);
        }
    }
    const size_t latest = std::min(events.size(), latestHistoryEvents);
    kept.insert(kept.end(), events.end() - static_cast<std::ptrdiff_t>(latest), events.end());

    std::vector<Event> distinct;
    for (const Event& event : kept) {
        const bool repeated = std::any_of(distinct.begin(), distinct.end(), [&](const Event& earlier) {
            return earlier.id == event.id && earlier.time == event.time;
        });
        if (!repeated) distinct.push_back(event);
    }
    std::stable_sort(distinct.begin(), distinct.end(), [](const Event& a, const Event& b) { return a.time > b.time; });

    std::vector<std::string> lines;
    for (const Event& event : distinct) {
        const std::string_view outcome = !event.applied ? "unknown" : (*event.applied ? "applied" : "rejected");
        lines.push_back("- history " + event.id.text() + " | " + utc(event.time) + " | " + std::string(event.action) +
                        " | " + std::string(outcome) + " | " + text::prefixGraphemes(*event.reason, rationaleCharacters) +
                        "\n");
    }
    return lines;
}

std::vector<std::string> RowReviewEvidence::siblingLines(const PendingThread& row) const {
    const std::set<std::string> termSet = subjectTerms(row);
    const auto windowGroup = byTier_.find(AccountTier::window);
    const size_t windowCount = windowGroup == byTier_.end() ? 0 : windowGroup->second.size();
    std::map<std::string, double> weights;
    for (const std::string& term : termSet) {
        size_t matching = 0;
        if (windowGroup != byTier_.end()) {
            for (const size_t index : windowGroup->second) {
                matching += matchesTerm(term, documents_[index].text, documents_[index].words);
            }
        }
        weights[term] = weight(windowCount, matching);
    }

    struct Sibling {
        const PendingThread* row;
        double score;
    };
    std::vector<Sibling> siblings;
    for (const PendingThread& other : state_.pendingThreads) {
        if (other.id == row.id) continue;
        const std::string text =
            text::lowercased(other.title + " " + (other.workPresentation ? other.workPresentation->summary : ""));
        const std::set<std::string> otherWords = words(text);
        double sum = 0;
        for (const auto& [term, termWeight] : weights) {
            if (matchesTerm(term, text, otherWords)) sum += termWeight;
        }
        const double score = rounded(sum);
        if (other.areaID == row.areaID || score > 0) siblings.push_back({&other, score});
    }
    std::stable_sort(siblings.begin(), siblings.end(), [](const Sibling& a, const Sibling& b) {
        if (a.score != b.score) return a.score > b.score;
        return a.row->lastObservedAt > b.row->lastObservedAt;
    });
    if (siblings.size() > siblingLimit) siblings.resize(siblingLimit);

    std::vector<std::string> lines;
    for (const Sibling& sibling : siblings) {
        const PendingThread& other = *sibling.row;
        lines.push_back("- row " + other.id.text() + " | " + utc(other.lastObservedAt) + " | " +
                        std::string(rawValue(other.status)) + " | " + withoutLineBreaks(other.title) + " | " +
                        withoutLineBreaks(other.workPresentation ? other.workPresentation->summary : "") + "\n");
    }
    return lines;
}

RowReviewEvidence::Parts RowReviewEvidence::parts(const PendingThread& row) const {
    Parts parts;
    const std::string rowID = rowText(row);
    std::string track = "null";
    for (const Track& candidate : state_.tracks) {
        if (candidate.status == TrackStatus::open &&
            std::find(candidate.memberThreadIDs.begin(), candidate.memberThreadIDs.end(), row.id) !=
                candidate.memberThreadIDs.end()) {
            track = jsonString(candidate.title);
            break;
        }
    }
    std::string area = "null";
    if (row.areaID) {
        for (const auto& candidate : state_.workstreamMap.areas) {
            if (candidate.id == *row.areaID) {
                area = jsonString(candidate.name);
                break;
            }
        }
    }
    parts.head = "# Row " + rowID + " \u2014 " + row.title + "\n\n## 1. Stored row and placement\n\n```json\n" +
                 rowJSON(row) + "\n```\nTrack: " + track + "\nArea: " + area + "\nTo-do: false\n";

    const std::map<std::string, Score> scored = scores(row);
    const auto scoreOf = [&](size_t index) {
        const auto found = scored.find(documents_[index].account.id);
        return found == scored.end() ? Score{} : found->second;
    };
    const auto byValueThenNewest = [&](size_t a, size_t b) {
        const double va = scoreOf(a).value;
        const double vb = scoreOf(b).value;
        if (va != vb) return va > vb;
        return documents_[a].account.writtenAt > documents_[b].account.writtenAt;
    };
    const auto accountItem = [&](size_t index, bool full) {
        const Account& account = documents_[index].account;
        return Item{.id = account.id, .text = accountBlock(account, scoreOf(index), full, longerAccountCharacters)};
    };

    Section history{.title = "Compact change history", .items = {}, .ceiling = historyCeiling};
    for (std::string& line : historyItems(row)) history.items.push_back({.id = std::nullopt, .text = std::move(line)});

    std::vector<size_t> citing;
    if (const auto windows = byTier_.find(AccountTier::window); windows != byTier_.end()) {
        for (const size_t index : windows->second) {
            const Account& account = documents_[index].account;
            const bool namesRow = std::any_of(account.sourceIDs.begin(), account.sourceIDs.end(),
                                              [&](const std::string& id) { return text::uppercased(id) == rowID; });
            if (namesRow && scoreOf(index).isRelevant()) citing.push_back(index);
        }
    }
    sortIndexes(citing, [&](size_t a, size_t b) {
        return documents_[a].account.writtenAt > documents_[b].account.writtenAt;
    });
    Section citingSection{.title = "Ten-minute accounts citing the row", .items = {}, .ceiling = citingAccountsCeiling};
    for (const size_t index : citing) citingSection.items.push_back(accountItem(index, true));

    std::vector<size_t> after;
    for (size_t index = 0; index < documents_.size(); ++index) {
        if (scoreOf(index).value > 0 && documents_[index].account.writtenAt > row.lastObservedAt) after.push_back(index);
    }
    sortIndexes(after, byValueThenNewest);
    Section afterSection{.title = "AFTER THE ROW WAS LAST SEEN", .items = {}, .ceiling = afterLastSeenCeiling};
    for (const size_t index : after) afterSection.items.push_back(accountItem(index, true));

    Section longer{.title = "Longer accounts and latest day", .items = {}, .ceiling = longerAccountsCeiling};
    std::optional<size_t> latestDay;
    if (const auto days = byTier_.find(AccountTier::day); days != byTier_.end() && !days->second.empty()) {
        latestDay = days->second.back();
        longer.items.push_back(accountItem(*latestDay, false));
    }
    std::vector<size_t> relevantLonger;
    for (size_t index = 0; index < documents_.size(); ++index) {
        if (documents_[index].account.tier != AccountTier::window && index != latestDay &&
            scoreOf(index).isRelevant()) {
            relevantLonger.push_back(index);
        }
    }
    sortIndexes(relevantLonger, byValueThenNewest);
    for (const size_t index : relevantLonger) longer.items.push_back(accountItem(index, false));

    Section siblings{.title = "Sibling rows", .items = {}, .ceiling = siblingCeiling};
    for (std::string& line : siblingLines(row)) siblings.items.push_back({.id = std::nullopt, .text = std::move(line)});

    parts.sections = {std::move(history), std::move(citingSection), std::move(afterSection), std::move(longer),
                      std::move(siblings)};
    return parts;
}

RowReviewEvidence::Pooled RowReviewEvidence::pooled(const std::vector<PendingThread>& rows, size_t perRowBytes) const {
    std::vector<std::string> poolOrder;
    std::map<std::string, std::string> pool;
    std::vector<std::string> blocks;
    for (const PendingThread& row : rows) {
        const Parts rowParts = parts(row);
        std::string block = rowParts.head;
        size_t running = block.size();
        std::set<std::string> chosen;
        for (const Section& section : rowParts.sections) {
            const std::string heading = "\n" + section.title + ":\n";
            if (running + heading.size() > perRowBytes) continue;
            block += heading;
            running += heading.size();
            size_t sectionSize = heading.size();
            for (const Item& item : section.items) {
                std::string line;
                size_t extra = 0;
                if (item.id) {
                    if (chosen.contains(*item.id)) continue;
                    line = "- account " + *item.id + "\n";
                    const auto pooledText = pool.find(*item.id);
                    const size_t pooledSize = pooledText == pool.end() ? 0 : pooledText->second.size();
                    extra = item.text.size() > pooledSize ? item.text.size() - pooledSize : 0;
                } else {
                    line = item.text;
                }
                const size_t cost = line.size() + extra;
                if (running + cost > perRowBytes || sectionSize + cost > section.ceiling) continue;
                block += line;
                running += cost;
                sectionSize += cost;
                if (!item.id) continue;
                chosen.insert(*item.id);
                if (extra > 0) {
                    if (!pool.contains(*item.id)) poolOrder.push_back(*item.id);
                    pool[*item.id] = item.text;
                }
            }
        }
        blocks.push_back(std::move(block));
    }

    std::string poolText = "Evidence:\n";
    for (const std::string& id : poolOrder) poolText += pool[id];
    std::string joinedBlocks;
    for (size_t i = 0; i < blocks.size(); ++i) {
        if (i > 0) joinedBlocks += "\n---\n";
        joinedBlocks += blocks[i];
    }

    Pooled result;
    result.text = UntrustedEvidenceFence::block("Evidence", UntrustedEvidenceFence::defused(poolText)) + "\n\n" +
                  UntrustedEvidenceFence::block("row_evidence", UntrustedEvidenceFence::defused(joinedBlocks));
    for (const std::string& block : blocks) {
        std::set<std::string> citable(poolOrder.begin(), poolOrder.end());
        for (std::string& id : matches(evidenceIDPattern(), block, 1)) citable.insert(std::move(id));
        result.citableIDs.push_back(std::move(citable));
    }
    return result;
}

}  // namespace tarvik
