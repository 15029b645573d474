#include <algorithm>
#include <map>
#include <utility>

#include "backends/codex_brain_error.hpp"
#include "foundation/text.hpp"
#include "prompts/brain_prompt_builder.hpp"
#include "review/row_review.hpp"

namespace tarvik::RowReview {
namespace {

BrainRequest requestFor(BrainPurpose purpose, const std::vector<PendingThread>& rows, std::string evidence,
                        std::optional<std::vector<RowReviewCall::ProposedClose>> proposedCloses) {
    RowReviewCall call{.rowIDs = {}, .evidence = std::move(evidence), .proposedCloses = std::move(proposedCloses)};
    for (const PendingThread& row : rows) call.rowIDs.push_back(row.id);
    BrainRequest request{.purpose = purpose};
    request.rowReview = std::move(call);
    return request;
}

// How many answer rows name each id, compared upper-cased.
template <class Row>
std::map<std::string, int> countByID(const std::vector<Row>& rows) {
    std::map<std::string, int> counts;
    for (const Row& row : rows) ++counts[text::uppercased(row.rowID)];
    return counts;
}

template <class Row>
const Row* onlyRowNaming(const std::vector<Row>& rows, const std::map<std::string, int>& counts,
                         const std::string& id) {
    const auto count = counts.find(id);
    if (count == counts.end() || count->second != 1) return nullptr;
    for (const Row& row : rows) {
        if (text::uppercased(row.rowID) == id) return &row;
    }
    return nullptr;
}

bool cites(const std::set<std::string>& citable, const std::string& id) { return citable.contains(id); }

}  // namespace

Call reviewCall(const std::vector<PendingThread>& rows, const RowReviewEvidence& evidence, Date) {
    RowReviewEvidence::Pooled pooled = evidence.pooled(rows, reviewBytesPerRow);
    return {.request = requestFor(BrainPurpose::rowReview, rows, std::move(pooled.text), std::nullopt),
            .citable = std::move(pooled.citableIDs)};
}

size_t confirmBytesPerRow(int64_t count) {
    return std::min(confirmBytes / static_cast<size_t>(std::max<int64_t>(count, 1)), confirmBytesPerRowLimit);
}

Call confirmCall(const std::vector<Close>& closes, const RowReviewEvidence& evidence, Date now) {
    std::vector<PendingThread> rows;
    std::vector<RowReviewCall::ProposedClose> proposed;
    for (const Close& close : closes) {
        rows.push_back(close.row);
        proposed.push_back({.rowID = close.row.id.text(),
                            .verdict = close.close.verdict,
                            .stopKind = close.close.stopKind,
                            .lastAct = close.close.lastAct,
                            .reason = close.close.reason,
                            .evidenceIDs = close.close.evidenceIDs});
    }
    // 150000 bytes of evidence for five rows leaves no room under the prompt cap for the rule,
    // the pool's fences and the proposed closes, and a call over the cap fails with nothing
    // confirmed; so the per-row budget shrinks until the whole prompt fits.
    const size_t count = std::max<size_t>(rows.size(), 1);
    size_t perRow = confirmBytesPerRow(static_cast<int64_t>(rows.size()));
    Call call;
    for (int attempt = 0; attempt < 16; ++attempt) {
        RowReviewEvidence::Pooled pooled = evidence.pooled(rows, perRow);
        call = {.request = requestFor(BrainPurpose::rowReviewConfirm, rows, std::move(pooled.text), proposed),
                .citable = std::move(pooled.citableIDs)};
        const size_t size = BrainPromptBuilder::rowReviewConfirmPrompt(call.request, now).size();
        if (size <= promptCap || perRow == 0) break;
        const size_t excess = size - promptCap;
        const size_t byExcess = perRow - std::min(perRow, (excess + count - 1) / count);
        const size_t byRatio = static_cast<size_t>(static_cast<double>(perRow) * promptCap / static_cast<double>(size));
        perRow = std::min(byExcess, byRatio);
    }
    return call;
}

std::vector<Close> propose(const std::vector<PendingThread>& rows, const RowReviewEvidence& evidence,
                           BrainServing& brain, BrainStateSnapshot state, Date now, std::stop_token stop) {
    if (rows.empty()) return {};
    Call call = reviewCall(rows, evidence, now);
    const BrainResponse response = brain.reason(call.request, std::move(state), now, std::move(stop));
    if (!response.rowReviewAnswer) throw CodexBrainError::invalidResponse("the row review returned no rows");
    return closes(*response.rowReviewAnswer, rows, call.citable);
}

std::vector<Close> confirm(const std::vector<Close>& proposed, const RowReviewEvidence& evidence, BrainServing& brain,
                           BrainStateSnapshot state, Date now, std::stop_token stop) {
    if (proposed.empty()) return {};
    Call call = confirmCall(proposed, evidence, now);
    const BrainResponse response = brain.reason(call.request, std::move(state), now, std::move(stop));
    if (!response.rowReviewConfirmAnswer) {
        throw CodexBrainError::invalidResponse("the row review's confirm returned no rows");
    }
    return upheld(proposed, *response.rowReviewConfirmAnswer, call.citable);
}

Verdict verdict(const RowReviewAnswer::Row& row, const std::set<std::string>& citable) {
    using Answer = RowReviewAnswer;
    std::vector<std::string> cited;
    if (row.lastAct) cited.push_back(row.lastAct->evidenceID);
    if (row.owedAct) cited.push_back(row.owedAct->evidenceID);
    cited.insert(cited.end(), row.evidenceIDs.begin(), row.evidenceIDs.end());
    for (const std::string& id : cited) {
        if (!cites(citable, id)) return {};
    }
    bool close = false;
    switch (row.verdict) {
        case Answer::Verdict::keep:
            break;
        case Answer::Verdict::done:
            close = !row.owedAct && row.lastAct && row.lastAct->kind == Answer::ActKind::finished && !row.stopKind;
            break;
        case Answer::Verdict::stopped:
            if (row.owedAct || !row.stopKind) break;
            if (*row.stopKind == Answer::StopKind::nothingOwed) {
                close = row.lastAct && (row.lastAct->kind == Answer::ActKind::handedOff ||
                                        row.lastAct->kind == Answer::ActKind::finished);
            } else {
                close = !row.evidenceIDs.empty();
            }
            break;
    }
    if (!close) return {};
    return {.close = row};
}

std::vector<Close> closes(const RowReviewAnswer& answer, const std::vector<PendingThread>& rows,
                          const std::vector<std::set<std::string>>& citable) {
    const auto counts = countByID(answer.rows);
    std::vector<Close> result;
    for (size_t i = 0; i < std::min(rows.size(), citable.size()); ++i) {
        const RowReviewAnswer::Row* row = onlyRowNaming(answer.rows, counts, rows[i].id.text());
        if (row == nullptr) continue;
        Verdict judged = verdict(*row, citable[i]);
        if (judged.isClose()) result.push_back({.row = rows[i], .close = std::move(*judged.close)});
    }
    return result;
}

std::vector<Close> upheld(const std::vector<Close>& closes, const RowReviewConfirmAnswer& answer,
                          const std::vector<std::set<std::string>>& citable) {
    const auto counts = countByID(answer.rows);
    std::vector<Close> result;
    for (size_t i = 0; i < std::min(closes.size(), citable.size()); ++i) {
        const RowReviewConfirmAnswer::Row* row = onlyRowNaming(answer.rows, counts, closes[i].row.id.text());
        if (row == nullptr) continue;
        const bool overturned = row->decision == RowReviewConfirmAnswer::Decision::overturn && row->owedAct &&
                                !row->owedAct->actor.empty() && !row->owedAct->what.empty() &&
                                cites(citable[i], row->owedAct->evidenceID);
        if (!overturned) result.push_back(closes[i]);
    }
    return result;
}

AppliedCloses applyingCloses(const std::vector<Close>& closes, const TarvikState& state, Date now) {
    std::set<Uuid> selected;
    for (const PendingThread& row : selectedRows(state, now)) selected.insert(row.id);
    BrainResponse response;
    std::vector<Uuid> kept;
    for (const Close& close : closes) {
        if (!selected.contains(close.row.id)) continue;
        kept.push_back(close.row.id);
        ThreadChange change;
        change.id = close.row.id.text();
        change.action = close.close.verdict == RowReviewAnswer::Verdict::done ? ThreadChangeAction::resolve
                                                                              : ThreadChangeAction::stop;
        response.threadChanges.push_back(std::move(change));
    }
    if (kept.empty()) return {};

    AppliedCloses result;
    result.application = BrainResponseApplier{}.apply(response, state,
                                                      {.source = "row-review",
                                                       .now = now,
                                                       .rowTimesFromCitedAccounts = false,
                                                       .isBackgroundResponse = true,
                                                       .allowsTrackChanges = false,
                                                       .mismatchedReviewedIDs = {}},
                                                      MemoryEvidenceContext{});
    for (const Uuid& id : kept) {
        for (const PendingThread& row : std::as_const(result.application->state.pendingThreads)) {
            if (row.id != id) continue;
            if (!row.isOpen() && row.closedBy == RowCloseSource::tarvik) ++result.closedCount;
            break;
        }
    }
    return result;
}

}  // namespace tarvik::RowReview
