#include "workstreams/track_map_filing.hpp"

#include <algorithm>
#include <set>

#include "model/tarvik_state.hpp"
#include "prompts/brain_prompt_builder.hpp"
#include "workstreams/track_filing_diff.hpp"

namespace tarvik::TrackMapFiling {

std::vector<Uuid> askedRows(const TarvikState& state, int cap) {
    const std::vector<PendingThread> open = BrainPromptBuilder::trackReviewOpenRows(state);
    std::vector<size_t> byRecency(open.size());
    for (size_t index = 0; index < open.size(); ++index) byRecency[index] = index;
    std::sort(byRecency.begin(), byRecency.end(), [&](size_t left, size_t right) {
        if (open[left].lastObservedAt != open[right].lastObservedAt) {
            return open[left].lastObservedAt > open[right].lastObservedAt;
        }
        return left > right;
    });
    std::set<Uuid> wanted;
    const size_t recent = cap < 0 ? 0 : std::min(byRecency.size(), static_cast<size_t>(cap));
    for (size_t index = 0; index < recent; ++index) wanted.insert(open[byRecency[index]].id);
    for (const Track& track : state.tracks) {
        if (track.status != TrackStatus::open || track.workstreamID) continue;
        wanted.insert(track.memberThreadIDs.begin(), track.memberThreadIDs.end());
    }
    std::vector<Uuid> asked;
    for (const PendingThread& row : open) {
        if (wanted.contains(row.id)) asked.push_back(row.id);
    }
    return asked;
}

std::vector<std::vector<Uuid>> batches(const std::vector<Uuid>& ids, int size) {
    return FilingAnswers::batches(ids, size);
}

std::vector<BrainRequest> requests(const TarvikState& state, int batchSize) {
    std::vector<BrainRequest> made;
    for (std::vector<Uuid>& batch : batches(askedRows(state, rowCap), batchSize)) {
        BrainRequest request;
        request.purpose = BrainPurpose::mapFiling;
        request.mapFilingRowIDs = std::move(batch);
        made.push_back(std::move(request));
    }
    return made;
}

std::map<Uuid, std::optional<int64_t>> answeredWorkstreams(const WorkstreamMap& map, const std::vector<Batch>& batches,
                                                           const std::map<std::string, Uuid>& shortIDs) {
    return FilingAnswers::numbers(batches, shortIDs, map.workstreams.size(),
                                  [](const MapFilingAnswer::Row& row) { return row.workstream; });
}

TrackFiling filing(const WorkstreamMap& map, const std::map<Uuid, std::optional<int64_t>>& asked,
                   const TarvikState& state) {
    // With two workstreams of one id (a hand-edited file) the first one's number counts.
    std::map<std::string, int64_t> numberOf;
    for (size_t index = 0; index < map.workstreams.size(); ++index) {
        numberOf.emplace(map.workstreams[index].id, static_cast<int64_t>(index + 1));
    }
    std::map<Uuid, std::string> currentWorkstream;
    for (const Track& track : state.tracks) {
        if (track.status != TrackStatus::open || !track.workstreamID) continue;
        for (const Uuid& member : track.memberThreadIDs) currentWorkstream.emplace(member, *track.workstreamID);
    }

    std::map<int64_t, std::vector<std::string>> rowsByNumber;
    for (const PendingThread& row : BrainPromptBuilder::trackReviewOpenRows(state)) {
        std::optional<int64_t> number;
        if (const auto answered = asked.find(row.id); answered != asked.end()) {
            number = answered->second;
        } else {
            const auto current = currentWorkstream.find(row.id);
            const std::optional<std::string> workstreamID =
                current != currentWorkstream.end() ? std::optional(current->second) : row.workstreamID;
            if (workstreamID) {
                if (const auto found = numberOf.find(*workstreamID); found != numberOf.end()) number = found->second;
            }
        }
        if (number) rowsByNumber[*number].push_back(row.id.text());
    }

    TrackFiling wanted;
    for (size_t index = 0; index < map.workstreams.size(); ++index) {
        const WorkstreamMap::Workstream& workstream = map.workstreams[index];
        auto rows = rowsByNumber.find(static_cast<int64_t>(index + 1));
        if (rows == rowsByNumber.end() || rows->second.size() < 2) continue;
        std::optional<std::string> trackID;
        for (const Track& track : state.tracks) {
            if (track.status != TrackStatus::open || track.workstreamID != workstream.id) continue;
            trackID = track.id.text();
            break;
        }
        wanted.tracks.push_back({.trackID = std::move(trackID),
                                 .title = workstream.title,
                                 .situation = workstream.meaning,
                                 .rowIDs = std::move(rows->second),
                                 .sourceObservationIDs = {},
                                 .workstreamID = workstream.id});
    }
    return wanted;
}

Result file(const BrainStateSnapshot& state, BrainServing& brain, Date now, std::stop_token stop, int batchSize) {
    const WorkstreamMap& map = state->workstreamMap;
    if (map.workstreams.empty()) return {};
    std::vector<Batch> answered = FilingAnswers::ask(requests(*state, batchSize), state, brain, now, stop,
                                                     &BrainResponse::mapFilingAnswer, "the map filing returned no rows");

    Result result;
    const auto numbers = answeredWorkstreams(map, answered, BrainPromptBuilder::mapFilingShortIDMap(*state));
    result.filing = filing(map, numbers, *state);
    result.changes = TrackFilingDiff::changes(result.filing, *state);
    for (const auto& [rowID, number] : numbers) {
        result.workstreams[rowID] =
            number ? std::optional(map.workstreams[static_cast<size_t>(*number - 1)].id) : std::nullopt;
    }
    for (Batch& batch : answered) result.answers.push_back(std::move(batch.answer));
    return result;
}

}  // namespace tarvik::TrackMapFiling
