#include "workstreams/area_filing.hpp"

#include "model/tarvik_state.hpp"
#include "prompts/brain_prompt_builder.hpp"

namespace tarvik::AreaFiling {
namespace {

// The area of each open row in an open track bound to a workstream whose area is on the map
// (the first such track wins).
std::map<Uuid, std::string> trackAreas(const TarvikState& state) {
    std::set<Uuid> open;
    for (const PendingThread& row : state.pendingThreads) {
        if (row.isOpen()) open.insert(row.id);
    }
    const WorkstreamMap& map = state.workstreamMap;
    std::map<Uuid, std::string> areas;
    for (const Track& track : state.tracks) {
        if (track.status != TrackStatus::open || !track.workstreamID) continue;
        const WorkstreamMap::Area* area = map.areaOfWorkstream(*track.workstreamID);
        if (!area) continue;
        for (const Uuid& member : track.memberThreadIDs) {
            if (open.contains(member)) areas.emplace(member, area->id);
        }
    }
    return areas;
}

}  // namespace

std::vector<Uuid> askedRows(const TarvikState& state, const std::set<Uuid>& filed) {
    const std::map<Uuid, std::string> throughTracks = trackAreas(state);
    std::vector<Uuid> asked;
    for (const PendingThread& row : BrainPromptBuilder::trackReviewOpenRows(state)) {
        if (throughTracks.contains(row.id)) continue;
        if (filed.contains(row.id) || !row.areaID) asked.push_back(row.id);
    }
    return asked;
}

std::vector<BrainRequest> requests(const TarvikState& state, const std::set<Uuid>& filed) {
    if (state.workstreamMap.areas.empty()) return {};
    std::vector<BrainRequest> made;
    for (std::vector<Uuid>& batch : FilingAnswers::batches(askedRows(state, filed), batchSize)) {
        BrainRequest request;
        request.purpose = BrainPurpose::areaFiling;
        request.mapFilingRowIDs = std::move(batch);
        made.push_back(std::move(request));
    }
    return made;
}

std::map<Uuid, std::optional<std::string>> areas(const std::vector<Batch>& batches,
                                                 const std::map<std::string, Uuid>& shortIDs,
                                                 const TarvikState& state) {
    const std::vector<WorkstreamMap::Area>& listed = state.workstreamMap.areas;
    std::map<Uuid, std::optional<std::string>> table;
    const auto numbers = FilingAnswers::numbers(batches, shortIDs, listed.size(),
                                                [](const AreaFilingAnswer::Row& row) { return row.area; });
    for (const auto& [rowID, number] : numbers) {
        table[rowID] = number ? std::optional(listed[static_cast<size_t>(*number - 1)].id) : std::nullopt;
    }
    for (const auto& [rowID, areaID] : trackAreas(state)) table[rowID] = areaID;
    return table;
}

std::map<Uuid, std::optional<std::string>> file(const BrainStateSnapshot& state, const std::set<Uuid>& filed,
                                                BrainServing& brain, Date now, std::stop_token stop) {
    if (state->workstreamMap.areas.empty()) return {};
    const std::vector<Batch> answered = FilingAnswers::ask(requests(*state, filed), state, brain, now, stop,
                                                           &BrainResponse::areaFilingAnswer,
                                                           "the area filing returned no rows");
    return areas(answered, BrainPromptBuilder::mapFilingShortIDMap(*state), *state);
}

}  // namespace tarvik::AreaFiling
