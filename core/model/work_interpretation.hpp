#pragma once

#include <set>
#include <string>
#include <vector>

#include "foundation/json.hpp"

namespace tarvik {

// The brain's reading of the work behind a row. All five keys are required and read strictly.
struct WorkInterpretation {
    std::string subject{};
    std::string involvement{};
    std::string unresolvedState{};
    std::vector<std::string> unknowns{};
    std::vector<std::string> supportingObservationIDs{};

    // Whether a model-written reading may be stored: the three texts non-blank and at most 200,
    // 300 and 300 characters (counted untrimmed); at most 4 unknowns, each non-blank and at most
    // 160 characters; 1 to 12 distinct supporting ids, each among `admittedObservationIDs`.
    bool isValid(const std::set<std::string>& admittedObservationIDs) const;

    static WorkInterpretation decode(const JsonReader& reader);
    Json encode(const JsonEncoder& encoder) const;

    // Texts compare by canonical equivalence.
    bool operator==(const WorkInterpretation& other) const;
};

}  // namespace tarvik
