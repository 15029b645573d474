#pragma once

// The row-review round kept in the state: when it started and the rows still to review.

#include <optional>
#include <vector>

#include "foundation/json.hpp"

namespace tarvik {

struct RowReviewState {
    // When the current (or the last) round started; absent before the first round.
    std::optional<Date> lastStartedAt{};
    // The rows of the current round still to review, in review order.
    std::vector<Uuid> queue{};

    // Every key is optional: a missing "queue" reads as an empty queue.
    static RowReviewState decode(const JsonReader& reader);
    Json encode(const JsonEncoder& encoder) const;

    bool operator==(const RowReviewState&) const = default;
};

}  // namespace tarvik
