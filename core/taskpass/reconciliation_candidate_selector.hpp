#pragma once

// Which rows a task pass must audit, and in which order: the open rows seen most recently, and
// every open row on the To-do list or named by a finished watch, in ascending order of their
// id text. The row review leaves these same rows alone.

#include <cstddef>
#include <vector>

#include "foundation/uuid.hpp"
#include "model/tarvik_state.hpp"

namespace tarvik {

struct ReconciliationCandidateSelector {
    static constexpr size_t recentRowLimit = 70;

    // The 70 open rows seen latest (equal times by id text) and the pinned open rows, each
    // once, in ascending order of their id text. Closed rows are never candidates.
    static std::vector<Uuid> select(const TarvikState& state);
};

}  // namespace tarvik
