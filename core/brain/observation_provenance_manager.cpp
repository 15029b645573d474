#include "brain/observation_provenance_manager.hpp"

#include <algorithm>
#include <limits>
#include <unordered_map>
#include <utility>

namespace tarvik {
namespace {

using IdSet = std::unordered_set<std::string>;

// Counts from a file may already be near the largest number; they stop there instead of wrapping.
int64_t saturatingAdd(int64_t a, int64_t b) {
    int64_t sum = 0;
    if (!__builtin_add_overflow(a, b, &sum)) return sum;
    return b > 0 ? std::numeric_limits<int64_t>::max() : std::numeric_limits<int64_t>::min();
}

void appendUnique(std::vector<std::string>& ids, IdSet& seen, const std::string& id) {
    if (seen.insert(id).second) ids.push_back(id);
}

// Removes the ids in `removed` from the list and returns how many distinct ids went.
int64_t removeCited(std::vector<std::string>& ids, const IdSet& removed) {
    IdSet gone;
    std::erase_if(ids, [&](const std::string& id) {
        if (!removed.contains(id)) return false;
        gone.insert(id);
        return true;
    });
    return static_cast<int64_t>(gone.size());
}

void clearInterpretationResting(std::optional<WorkInterpretation>& interpretation, const IdSet& removed) {
    if (!interpretation) return;
    const auto& supporting = interpretation->supportingObservationIDs;
    if (std::any_of(supporting.begin(), supporting.end(), [&](const std::string& id) { return removed.contains(id); })) {
        interpretation.reset();
    }
}

ResolvedProvenanceEntry entry(ResolvedProvenanceEntry::Kind kind, const Uuid& id, const std::string& label,
                              const std::vector<std::string>& cited, int64_t storedUnavailable,
                              const std::unordered_map<std::string, const Observation*>& observations) {
    std::vector<ResolvedProvenanceSource> sources;
    for (const std::string& citedID : cited) {
        if (const auto found = observations.find(citedID); found != observations.end()) {
            sources.push_back(ResolvedProvenanceSource::of(*found->second));
        }
    }
    const int64_t missing = static_cast<int64_t>(cited.size()) - static_cast<int64_t>(sources.size());
    return ResolvedProvenanceEntry::make(kind, id.text(), label, std::move(sources),
                                         saturatingAdd(missing, storedUnavailable));
}

}  // namespace

std::vector<std::string> ObservationProvenanceManager::allSourceObservationIDs(const TarvikState& state) const {
    std::vector<std::string> ids;
    IdSet seen;
    for (const PendingThread& row : state.pendingThreads) {
        for (const std::string& id : row.sourceObservationIDs) appendUnique(ids, seen, id);
    }
    for (const PendingThread& row : state.pendingThreads) {
        if (row.destination) appendUnique(ids, seen, row.destination->sourceObservationID);
    }
    for (const HeldWorkCandidate& candidate : state.heldWorkCandidates) {
        for (const std::string& id : candidate.sourceObservationIDs) appendUnique(ids, seen, id);
    }
    for (const Track& track : state.tracks) {
        for (const std::string& id : track.sourceObservationIDs) appendUnique(ids, seen, id);
    }
    return ids;
}

TarvikState ObservationProvenanceManager::removingSources(const IdSet& removed, const TarvikState& state) const {
    if (removed.empty()) return state;
    TarvikState changed = state;
    // Rows are changed on a copy and stored only when it differs: reaching every row through the
    // list would give the result a copy of each, shared no longer with `state`.
    for (size_t index = 0; index < changed.pendingThreads.size(); ++index) {
        const PendingThread& before = std::as_const(changed.pendingThreads)[index];
        PendingThread row = before;
        row.unavailableSourceObservationCount =
            saturatingAdd(row.unavailableSourceObservationCount, removeCited(row.sourceObservationIDs, removed));
        std::erase_if(row.anchors, [&](const WorkAnchor& anchor) { return removed.contains(anchor.sourceObservationID); });
        if (row.destination && removed.contains(row.destination->sourceObservationID)) row.destination.reset();
        clearInterpretationResting(row.interpretation, removed);
        if (!(row == before)) changed.pendingThreads[index] = std::move(row);
    }
    for (HeldWorkCandidate& candidate : changed.heldWorkCandidates) {
        removeCited(candidate.sourceObservationIDs, removed);
        clearInterpretationResting(candidate.interpretation, removed);
    }
    for (Track& track : changed.tracks) {
        track.unavailableSourceObservationCount =
            saturatingAdd(track.unavailableSourceObservationCount, removeCited(track.sourceObservationIDs, removed));
    }
    return changed;
}

ObservationProvenanceImpact ObservationProvenanceManager::impact(const IdSet& removing, const IdSet& storedSourceIDs,
                                                                 const TarvikState& state) const {
    ObservationProvenanceImpact result;
    for (const PendingThread& row : state.pendingThreads) {
        if (!row.isOpen()) continue;
        bool anyStored = false;
        bool allRemoved = true;
        for (const std::string& id : row.sourceObservationIDs) {
            if (!storedSourceIDs.contains(id)) continue;
            anyStored = true;
            allRemoved = allRemoved && removing.contains(id);
        }
        if (anyStored && allRemoved) {
            result.sourcelessThreadIDs.push_back(row.id);
            result.sourcelessThreadTitles.push_back(row.title);
        }
    }
    return result;
}

std::vector<ResolvedProvenanceEntry> ObservationProvenanceManager::resolvedEntries(
    const TarvikState& state, const std::vector<Observation>& observations) const {
    std::unordered_map<std::string, const Observation*> byID;
    for (const Observation& observation : observations) byID.emplace(observation.id, &observation);

    std::vector<ResolvedProvenanceEntry> entries;
    for (const PendingThread& row : state.pendingThreads) {
        std::vector<std::string> cited;
        IdSet seen;
        for (const std::string& id : row.sourceObservationIDs) appendUnique(cited, seen, id);
        if (row.destination) appendUnique(cited, seen, row.destination->sourceObservationID);
        entries.push_back(entry(ResolvedProvenanceEntry::Kind::thread, row.id, row.title, cited,
                                row.unavailableSourceObservationCount, byID));
    }
    for (const Track& track : state.tracks) {
        entries.push_back(entry(ResolvedProvenanceEntry::Kind::track, track.id, track.title, track.sourceObservationIDs,
                                track.unavailableSourceObservationCount, byID));
    }
    return entries;
}

}  // namespace tarvik
