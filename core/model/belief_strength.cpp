#include "model/belief_strength.hpp"

namespace tarvik {

BeliefStrength BeliefStrength::of(const std::vector<MemoryEvidence>& evidence) {
    BeliefStrength strength;
    for (const auto& item : evidence) {
        if (item.basis == MemoryClaimBasis::userStatement && item.source == RecallSourceKind::message) {
            ++strength.userStatementCount;
        }
        if (!strength.firstEvidenceAt || item.sourceTimestamp < *strength.firstEvidenceAt) {
            strength.firstEvidenceAt = item.sourceTimestamp;
        }
        if (!strength.lastEvidenceAt || item.sourceTimestamp > *strength.lastEvidenceAt) {
            strength.lastEvidenceAt = item.sourceTimestamp;
        }
    }
    return strength;
}

double BeliefStrength::bounded(double confidence) const {
    if (userStatementCount <= 0 && confidence > tentativeConfidenceCeiling) return tentativeConfidenceCeiling;
    return confidence;
}

}  // namespace tarvik
