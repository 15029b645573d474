#pragma once

// How a remembered fact's evidence backs it. A belief the person never stated in their own
// words is held at no more than a tentative confidence.

#include <cstdint>
#include <optional>
#include <vector>

#include "foundation/date.hpp"
#include "model/memory_record.hpp"

namespace tarvik {

struct BeliefStrength {
    static constexpr double tentativeConfidenceCeiling = 0.5;

    // Items whose basis is a user statement and whose source is a chat message.
    int64_t userStatementCount = 0;
    std::optional<Date> firstEvidenceAt{};
    std::optional<Date> lastEvidenceAt{};

    static BeliefStrength of(const std::vector<MemoryEvidence>& evidence);
    static BeliefStrength of(const MemoryRecord& memory) { return of(memory.evidence); }

    bool supportsDurableConfidence() const { return userStatementCount > 0; }
    // The tentative ceiling for a higher confidence without a user statement; otherwise the
    // confidence unchanged.
    double bounded(double confidence) const;

    bool operator==(const BeliefStrength&) const = default;
};

}  // namespace tarvik
