#pragma once

// Keeps the observations that rows, tracks and held candidates cite in step with the memory
// database: which ids the state cites, what removing gone ids does to the citing records, which
// open rows a planned deletion would leave without a source, and the cited observations
// resolved for the chat model.

#include <string>
#include <unordered_set>
#include <vector>

#include "brain/brain_request.hpp"
#include "capture/observation.hpp"
#include "model/tarvik_state.hpp"

namespace tarvik {

// What a planned deletion would do.
struct ObservationProvenanceImpact {
    // The open rows that would be left without any stored source, in state order.
    std::vector<Uuid> sourcelessThreadIDs{};
    // Their titles, in the same order.
    std::vector<std::string> sourcelessThreadTitles{};

    bool operator==(const ObservationProvenanceImpact&) const = default;
};

struct ObservationProvenanceManager {
    // Every cited id, without repeats: the rows' lists, then the rows' destinations, then the
    // held candidates' lists, then the tracks' lists.
    std::vector<std::string> allSourceObservationIDs(const TarvikState& state) const;

    // The state without the removed ids: rows and tracks drop them from their lists and count
    // them as unavailable; anchors resting on them go; a destination resting on one is cleared,
    // and so is an interpretation that any of them supports. Held candidates drop them too,
    // without a count. Nothing else changes.
    TarvikState removingSources(const std::unordered_set<std::string>& removed, const TarvikState& state) const;

    // The open rows whose still-stored cited ids would all go with the deletion. A row none of
    // whose ids is still stored is not reported: the deletion changes nothing for it.
    ObservationProvenanceImpact impact(const std::unordered_set<std::string>& removing,
                                       const std::unordered_set<std::string>& storedSourceIDs,
                                       const TarvikState& state) const;

    // One entry per row (any status), then one per track, with the given observations they cite
    // as sources and the rest counted as unavailable. The observations must have distinct ids.
    std::vector<ResolvedProvenanceEntry> resolvedEntries(const TarvikState& state,
                                                         const std::vector<Observation>& observations) const;
};

}  // namespace tarvik
