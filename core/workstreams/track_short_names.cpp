#include "workstreams/track_short_names.hpp"

#include <memory>
#include <set>

#include "backends/codex_brain_error.hpp"
#include "model/tarvik_state.hpp"

namespace tarvik::TrackShortNames {

std::vector<BrainRequest> requests(const WorkstreamMap& map) {
    std::vector<std::vector<std::string>> batches;
    std::vector<std::string> shared;
    for (const WorkstreamMap::Area& area : map.areas) {
        std::vector<std::string> unnamed;
        for (const WorkstreamMap::Workstream& workstream : map.workstreamsInArea(area.id)) {
            if (!workstream.shortName) unnamed.push_back(workstream.id);
        }
        if (unnamed.size() >= largeAreaThreshold) {
            batches.push_back(std::move(unnamed));
        } else {
            shared.insert(shared.end(), unnamed.begin(), unnamed.end());
        }
    }
    if (!shared.empty()) batches.push_back(std::move(shared));

    std::vector<BrainRequest> made;
    for (std::vector<std::string>& batch : batches) {
        BrainRequest request;
        request.purpose = BrainPurpose::shortNames;
        request.shortNameWorkstreamIDs = std::move(batch);
        made.push_back(std::move(request));
    }
    return made;
}

Naming name(const BrainStateSnapshot& state, BrainServing& brain, Date now, std::stop_token stop) {
    const std::vector<BrainRequest> made = requests(state->workstreamMap);
    Naming naming{state->workstreamMap, {}};
    BrainStateSnapshot working = state;
    for (const BrainRequest& request : made) {
        if (stop.stop_requested()) throw CodexBrainError::canceled();
        // Each prompt is built on the names the earlier requests wrote.
        if (naming.map != working->workstreamMap) {
            auto named = std::make_shared<TarvikState>(*working);
            named->workstreamMap = naming.map;
            working = std::move(named);
        }
        BrainResponse response = brain.reason(request, working, now, stop);
        if (!response.shortNamesAnswer) throw CodexBrainError::invalidResponse("the short-name writer returned no names");
        naming.map = applying(*response.shortNamesAnswer, request.shortNameWorkstreamIDs, std::move(naming.map));
        naming.answers.push_back(std::move(*response.shortNamesAnswer));
    }
    return naming;
}

WorkstreamMap applying(const ShortNamesAnswer& answer, const std::vector<std::string>& askedIDs, WorkstreamMap map) {
    const std::set<std::string> asked(askedIDs.begin(), askedIDs.end());
    for (const ShortNamesAnswer::Row& row : answer.names) {
        if (!asked.contains(row.id)) continue;
        for (WorkstreamMap::Workstream& workstream : map.workstreams) {
            if (workstream.id != row.id) continue;
            workstream.shortName = row.shortName;
            break;
        }
    }
    return map;
}

}  // namespace tarvik::TrackShortNames
