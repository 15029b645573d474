#pragma once

// The row review: every 48 hours a round queues the open rows the task pass no longer shows
// the brain and that were not seen for a week; the queue is handed out in batches of at most
// five rows of one area. Each batch is reviewed in two brain calls: the first proposes closes
// by fixed rules over the acts its answer names, the second upholds or overturns each, and only
// closes upheld on evidence the batch's packs hold reach the task list. The round state lives in
// TarvikState::rowReview; everything here but the two calls is a pure function.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <set>
#include <stop_token>
#include <string>
#include <vector>

#include "brain/brain_request.hpp"
#include "brain/brain_serving.hpp"
#include "model/pending_thread.hpp"
#include "model/tarvik_state.hpp"
#include "review/row_review_answer.hpp"
#include "review/row_review_evidence.hpp"
#include "taskpass/brain_response_applier.hpp"

namespace tarvik::RowReview {

inline constexpr size_t rowsPerCall = 5;
// Least time between the starts of two rounds.
inline constexpr double interval = 172800;
// Least time since a row was last observed before it is reviewed.
inline constexpr double notSeenFor = 604800;
// Evidence budget per row of the first call.
inline constexpr size_t reviewBytesPerRow = 22000;
// The confirm call's evidence budget, shared by its rows, and the most one row may take.
inline constexpr size_t confirmBytes = 150000;
inline constexpr size_t confirmBytesPerRowLimit = 36000;
// The largest row-review prompt the back ends accept.
inline constexpr size_t promptCap = 131072;

// The rows to review now and the queued ids that leave the queue once the batch is handled.
struct Batch {
    std::vector<PendingThread> rows{};
    std::vector<Uuid> consumed{};

    bool operator==(const Batch&) const = default;
};

// A round is due when its queue is empty and none started yet or the last started at least
// 48 hours ago.
bool isDue(const RowReviewState& review, Date now);
// Starts a round when due: stamps the time and queues the selected rows (even none). True when
// it started one.
bool startIfDue(TarvikState& state, Date now);
// The open rows a round covers, by area id, then oldest sighting, then id text: not on the
// To-do list, not typed by the person, not a task-pass candidate, not seen for seven days.
std::vector<PendingThread> selectedRows(const TarvikState& state, Date now);
// The next batch of the queue: rows of one area, at most five, still selectable now; ids no
// longer selectable at the front are consumed with it. A queue with no selectable row left is
// consumed whole with no rows. Nothing when the queue is empty.
std::optional<Batch> nextBatch(const TarvikState& state, Date now);
// Removes the ids from the queue, keeping the order of the rest.
void consume(const std::vector<Uuid>& ids, TarvikState& state, Date now);

// A close the first call proposed: the batch's row and the answer row that justified it.
struct Close {
    PendingThread row{};
    RowReviewAnswer::Row close{};

    bool operator==(const Close&) const = default;
};

// The app's reading of one answer row: a close (carrying the row unchanged) or keep.
struct Verdict {
    std::optional<RowReviewAnswer::Row> close{};

    bool isClose() const { return close.has_value(); }
    bool operator==(const Verdict&) const = default;
};

struct Call {
    BrainRequest request{};
    // Per row, in batch order: the evidence ids its answer may cite.
    std::vector<std::set<std::string>> citable{};
};

// The first call: the rows' packs pooled at 22000 bytes a row.
Call reviewCall(const std::vector<PendingThread>& rows, const RowReviewEvidence& evidence, Date now);
// 150000 bytes shared by the closes (a count below 1 counts as 1), at most 36000 a row.
size_t confirmBytesPerRow(int64_t count);
// The confirm call over the closes' rows, pooled afresh at confirmBytesPerRow of their count and
// then narrowed until the whole confirm prompt for `now` fits 131072 bytes.
Call confirmCall(const std::vector<Close>& closes, const RowReviewEvidence& evidence, Date now);

// The first step: the closes the brain's verdicts justify. No call without rows. Throws
// CodexBrainError::invalidResponse when the answer has no rows, and the brain's own errors.
std::vector<Close> propose(const std::vector<PendingThread>& rows, const RowReviewEvidence& evidence,
                           BrainServing& brain, BrainStateSnapshot state, Date now, std::stop_token stop);
// The second step: the closes that stand. No call without closes. Throws like `propose`.
std::vector<Close> confirm(const std::vector<Close>& closes, const RowReviewEvidence& evidence, BrainServing& brain,
                           BrainStateSnapshot state, Date now, std::stop_token stop);

Verdict verdict(const RowReviewAnswer::Row& row, const std::set<std::string>& citable);
// Pairs the batch's rows with answer rows by upper-cased id; a row answered not exactly once
// gets no close.
std::vector<Close> closes(const RowReviewAnswer& answer, const std::vector<PendingThread>& rows,
                          const std::vector<std::set<std::string>>& citable);
// The closes not overturned on a complete owed act citing the confirm pack; a close the answer
// names not exactly once is removed.
std::vector<Close> upheld(const std::vector<Close>& closes, const RowReviewConfirmAnswer& answer,
                          const std::vector<std::set<std::string>>& citable);

struct AppliedCloses {
    // Absent when no close's row is still selected; nothing was applied then.
    std::optional<BrainResponseApplication> application{};
    // Kept closes whose row the application closed in the app's name.
    int64_t closedCount = 0;
};

// The upheld closes as resolve (done) and stop (stopped) changes, applied through the brain
// response applier as a background answer with the source "row-review", after dropping every
// close whose row is no longer selected in `state` at `now`. Pure; the caller stores and saves.
AppliedCloses applyingCloses(const std::vector<Close>& closes, const TarvikState& state, Date now);

}  // namespace tarvik::RowReview
