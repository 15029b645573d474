#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "foundation/json.hpp"
#include "model/timing_estimate_basis.hpp"
#include "model/work_interpretation.hpp"
#include "model/work_presentation.hpp"

namespace tarvik {

// Work a task pass detected but holds back from the task list for up to two hours, until a
// later detection names it by id and publishes it.
struct HeldWorkCandidate {
    // Seconds a candidate waits before it expires.
    static constexpr double holdDuration = 7200;

    Uuid id{};
    std::string kind{};
    std::string title{};
    WorkPresentation presentation{};
    std::optional<std::string> sourceApp{};
    int64_t expectedMinutes = 0;
    TimingEstimateBasis timingBasis = TimingEstimateBasis::conservativeFallback;
    Date heldAt{};
    std::vector<std::string> sourceObservationIDs{};
    std::optional<WorkInterpretation> interpretation{};

    // True once two hours or more have passed since `heldAt`; never for a later `heldAt`.
    bool hasExpired(Date at) const;

    // Strict: any missing or unreadable key (a present interpretation included) fails the
    // candidate. Only its presentation's own lenient fields may be reported.
    static HeldWorkCandidate decode(const JsonReader& reader);
    Json encode(const JsonEncoder& encoder) const;

    bool operator==(const HeldWorkCandidate&) const = default;
};

}  // namespace tarvik
