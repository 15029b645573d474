#pragma once

// How a remembered fact's evidence backs it: how often the person stated it themselves and
// when it was last supported.

#include <cstdint>
#include <optional>
#include <vector>

#include "model/memory_record.hpp"

namespace tarvik {

struct BeliefStrength {
    // The highest confidence a fact may carry while no statement of the person backs it.
    static constexpr double tentativeConfidenceCeiling = 0.5;

    // Items whose basis is a statement of the person made in chat (source `message`).
    int64_t userStatementCount = 0;
    std::optional<Date> firstEvidenceAt{};
    std::optional<Date> lastEvidenceAt{};

    // Both times absent for an empty list; never fails.
    static BeliefStrength of(const std::vector<MemoryEvidence>& evidence);
    static BeliefStrength of(const MemoryRecord& record) { return of(record.evidence); }

    bool supportsDurableConfidence() const { return userStatementCount > 0; }
    // The ceiling when no statement backs the fact and the confidence is above it; otherwise
    // the confidence unchanged.
    double bounded(double confidence) const;

    bool operator==(const BeliefStrength&) const = default;
};

}  // namespace tarvik
