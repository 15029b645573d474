#pragma once

// What the two filing passes (rows onto workstreams, rows onto areas) share: sending their
// batches and reading their numbered answers. Not for use outside this folder.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <stop_token>
#include <string>
#include <vector>

#include "backends/codex_brain_error.hpp"
#include "brain/brain_serving.hpp"
#include "foundation/uuid.hpp"

namespace tarvik::FilingAnswers {

// The rows one request asked and the answer it got.
template <class Answer>
struct Batch {
    std::vector<Uuid> rowIDs;
    Answer answer;
};

// Sends the requests one after another against the same state, checking for a stop before
// each (CodexBrainError::canceled); `answerOf` takes the pass's answer out of a response, and a
// response without it fails with CodexBrainError::invalidResponse(`missing`).
template <class Answer>
std::vector<Batch<Answer>> ask(std::vector<BrainRequest> requests, const BrainStateSnapshot& state,
                               BrainServing& brain, Date now, const std::stop_token& stop,
                               std::optional<Answer> BrainResponse::*answerOf, const char* missing) {
    std::vector<Batch<Answer>> answered;
    for (BrainRequest& request : requests) {
        if (stop.stop_requested()) throw CodexBrainError::canceled();
        BrainResponse response = brain.reason(request, state, now, stop);
        if (!(response.*answerOf)) throw CodexBrainError::invalidResponse(missing);
        answered.push_back({std::move(request.mapFilingRowIDs), std::move(*(response.*answerOf))});
    }
    return answered;
}

// The ids cut, in order, into consecutive batches of `size` (a size below 2 counts as 1).
inline std::vector<std::vector<Uuid>> batches(const std::vector<Uuid>& ids, int size) {
    const size_t step = size < 2 ? 1 : static_cast<size_t>(size);
    std::vector<std::vector<Uuid>> cut;
    for (size_t start = 0; start < ids.size(); start += step) {
        const size_t end = std::min(ids.size(), start + step);
        cut.emplace_back(ids.begin() + static_cast<std::ptrdiff_t>(start), ids.begin() + static_cast<std::ptrdiff_t>(end));
    }
    return cut;
}

// For each batch in order: every row it asked enters with no number; then each answer row, in
// order, whose label names a row of this batch not yet answered in it enters the number
// `numberOf` reads from it when that lies in 1…count. Other answer rows are ignored.
template <class Batch, class NumberOf>
std::map<Uuid, std::optional<int64_t>> numbers(const std::vector<Batch>& batches,
                                               const std::map<std::string, Uuid>& labels, size_t count,
                                               NumberOf numberOf) {
    std::map<Uuid, std::optional<int64_t>> table;
    for (const Batch& batch : batches) {
        const std::set<Uuid> asked(batch.rowIDs.begin(), batch.rowIDs.end());
        for (const Uuid& id : batch.rowIDs) table[id] = std::nullopt;
        std::set<Uuid> answered;
        for (const auto& row : batch.answer.rows) {
            const auto label = labels.find(row.rowID);
            if (label == labels.end() || !asked.contains(label->second)) continue;
            if (!answered.insert(label->second).second) continue;
            const std::optional<int64_t> number = numberOf(row);
            if (number && *number >= 1 && static_cast<uint64_t>(*number) <= count) table[label->second] = number;
        }
    }
    return table;
}

}  // namespace tarvik::FilingAnswers
