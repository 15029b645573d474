#pragma once

// Short sidebar names for the workstreams that have none yet, written by the brain: the title
// as it reads under its area's heading. Requests go one after another, each prompt listing the
// names the earlier ones gave.

#include <stop_token>
#include <string>
#include <vector>

#include "brain/brain_serving.hpp"
#include "workstreams/workstream_map.hpp"

namespace tarvik::TrackShortNames {

// An area with at least this many unnamed workstreams is named in a request of its own.
inline constexpr size_t largeAreaThreshold = 8;

// Requests of purpose `shortNames`: one per area with `largeAreaThreshold` or more workstreams
// without a short name (in area order), then one for all the others when there are any.
// Workstreams whose area is not on the map are never asked.
std::vector<BrainRequest> requests(const WorkstreamMap& map);

struct Naming {
    WorkstreamMap map;
    std::vector<ShortNamesAnswer> answers;
};
// The state's map with the short names of every request written in. A failed request, a
// missing answer (CodexBrainError::invalidResponse) or a stop before a request
// (CodexBrainError::canceled) ends the step; nothing of it is kept.
Naming name(const BrainStateSnapshot& state, BrainServing& brain, Date now, std::stop_token stop);

// The map with the short names of the answer's rows for asked ids written in, as written (a
// later row for the same id wins); every other row is ignored.
WorkstreamMap applying(const ShortNamesAnswer& answer, const std::vector<std::string>& askedIDs, WorkstreamMap map);

}  // namespace tarvik::TrackShortNames
