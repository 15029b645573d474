#pragma once

// Filing open rows onto the map's areas with the brain. Rows in an open track bound to a
// workstream take that workstream's area; the brain is asked, in batches, for the others that
// were just filed or have no area yet.

#include <map>
#include <optional>
#include <set>
#include <stop_token>
#include <string>
#include <vector>

#include "brain/brain_serving.hpp"
#include "workstreams/filing_answers.hpp"
#include "workstreams/workstream_map.hpp"

namespace tarvik::AreaFiling {

inline constexpr int batchSize = 24;

// Open rows, in open-row order, that no track gives an area and that are in `filed` or have
// no area.
std::vector<Uuid> askedRows(const TarvikState& state, const std::set<Uuid>& filed);
// One `areaFiling` request per batch of the asked rows; none when the map has no area.
std::vector<BrainRequest> requests(const TarvikState& state, const std::set<Uuid>& filed);

using Batch = FilingAnswers::Batch<AreaFilingAnswer>;

// Row id to area id (absent for a row filed loose) for every row decided: the asked rows and
// the rows that take their area through a track. Empty, with nothing asked, when the map has no
// area. A failed request, a missing answer (CodexBrainError::invalidResponse) or a stop before
// a request (CodexBrainError::canceled) ends the step and nothing of it is kept.
std::map<Uuid, std::optional<std::string>> file(const BrainStateSnapshot& state, const std::set<Uuid>& filed,
                                                BrainServing& brain, Date now, std::stop_token stop);

// The areas the batches' answers gave (the first answer for a row counts; labels of other
// batches and numbers outside the area list leave a row without one), then the areas through
// tracks over them.
std::map<Uuid, std::optional<std::string>> areas(const std::vector<Batch>& batches,
                                                 const std::map<std::string, Uuid>& shortIDs,
                                                 const TarvikState& state);

}  // namespace tarvik::AreaFiling
