#pragma once

// Filing open rows onto the workstreams of the map with the brain, a batch of rows per request,
// and the tracks that follow from it: one per workstream holding at least two open rows,
// titled with the workstream's title and described by its meaning.

#include <cstdint>
#include <map>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

#include "brain/brain_serving.hpp"
#include "brain/track_change.hpp"
#include "workstreams/filing_answers.hpp"
#include "workstreams/workstream_map.hpp"

namespace tarvik::TrackMapFiling {

inline constexpr int defaultBatchSize = 15;
// Recently observed rows asked per review.
inline constexpr int rowCap = 20;

// The `cap` most recently observed open rows (of two seen at once, the later in open-row
// order) and every open row of an open track without a workstream, in open-row order.
std::vector<Uuid> askedRows(const TarvikState& state, int cap);
// The ids cut, in order, into batches of `size` (a size below 2 counts as 1).
std::vector<std::vector<Uuid>> batches(const std::vector<Uuid>& ids, int size);
// One `mapFiling` request per batch of the asked rows (cap `rowCap`).
std::vector<BrainRequest> requests(const TarvikState& state, int batchSize);

using Batch = FilingAnswers::Batch<MapFilingAnswer>;

struct Result {
    std::vector<MapFilingAnswer> answers;
    TrackFiling filing;
    std::vector<TrackChange> changes;
    // For every asked row, the id of the workstream it was filed on; absent when loose.
    std::map<Uuid, std::optional<std::string>> workstreams;
};
// Asks the brain, one request after another, and builds the wanted tracks and their changes.
// With no workstream on the map nothing is asked and everything is empty. A failed request,
// a missing answer (CodexBrainError::invalidResponse) or a stop before a request
// (CodexBrainError::canceled) ends the step and nothing of it is kept.
Result file(const BrainStateSnapshot& state, BrainServing& brain, Date now, std::stop_token stop,
            int batchSize = defaultBatchSize);

// Every asked row with the workstream number its batch's answer gave it (the first answer for a
// row counts; labels of other batches and numbers outside the map leave it without one).
std::map<Uuid, std::optional<int64_t>> answeredWorkstreams(const WorkstreamMap& map, const std::vector<Batch>& batches,
                                                           const std::map<std::string, Uuid>& shortIDs);

// The wanted tracks: asked rows take their answered number; the others keep the workstream of
// the first open track holding them, else their own. Each workstream with two or more open rows
// gets an entry, reusing the first open track of that workstream.
TrackFiling filing(const WorkstreamMap& map, const std::map<Uuid, std::optional<int64_t>>& asked,
                   const TarvikState& state);

}  // namespace tarvik::TrackMapFiling
