#pragma once

// The scheduler's row-review queue over the round kept in the state.

#include "background/reasoning_scheduler.hpp"
#include "review/row_review.hpp"

namespace tarvik {

class RowReviewRounds final : public RowReviewQueue {
public:
    bool startIfDue(TarvikState& state, Date now) override { return RowReview::startIfDue(state, now); }
    std::optional<RowReviewBatch> nextBatch(const TarvikState& state, Date now) override {
        std::optional<RowReview::Batch> batch = RowReview::nextBatch(state, now);
        if (!batch) return std::nullopt;
        RowReviewBatch handed{.rows = std::move(batch->rows), .consumedIDs = {}};
        for (const Uuid& id : batch->consumed) handed.consumedIDs.push_back(id.text());
        return handed;
    }
};

}  // namespace tarvik
