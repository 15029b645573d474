#pragma once

// Reading the numbered answers of the two filing passes (rows onto workstreams, rows onto
// areas), which share one rule. Not for use outside this folder.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "foundation/uuid.hpp"

namespace tarvik::FilingAnswers {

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
