#include "workstreams/workstream_map.hpp"

#include <algorithm>
#include <map>
#include <set>

namespace tarvik {

WorkstreamMapRevision WorkstreamMap::seeded(const WorkstreamMapAnswer& answer, Date now) const {
    bool holdsWorkstream = false;
    for (const auto& area : answer.areas) holdsWorkstream = holdsWorkstream || !area.workstreams.empty();
    if (!holdsWorkstream) return {*this, {.refusal = "the answer held no workstream"}};

    std::map<std::string_view, const Workstream*> currentByID;
    for (const Workstream& workstream : workstreams) currentByID.emplace(workstream.id, &workstream);
    std::map<std::string_view, std::string_view> currentAreaByName;
    for (const Area& area : areas) currentAreaByName.emplace(area.name, area.id);

    WorkstreamMap seed{.nextWorkstreamNumber = nextWorkstreamNumber, .nextAreaNumber = nextAreaNumber};
    std::map<std::string, std::string> seededAreaByName;
    for (const auto& area : answer.areas) {
        if (seededAreaByName.contains(area.name)) continue;
        const auto current = currentAreaByName.find(area.name);
        std::string id = current != currentAreaByName.end() ? std::string(current->second)
                                                            : nextID('a', seed.nextAreaNumber);
        seededAreaByName.emplace(area.name, id);
        seed.areas.push_back({.id = std::move(id), .name = area.name});
    }

    RevisionOutcome outcome;
    std::set<std::string> taken;
    for (const auto& area : answer.areas) {
        const std::string& areaID = seededAreaByName.at(area.name);
        for (const auto& proposed : area.workstreams) {
            std::optional<std::string> kept;
            Date createdAt = now;
            if (proposed.id) {
                const auto current = currentByID.find(*proposed.id);
                if (current == currentByID.end()) {
                    ++outcome.idsNotOnMap;
                } else if (taken.contains(*proposed.id)) {
                    ++outcome.idsRepeated;
                } else {
                    kept = *proposed.id;
                    createdAt = current->second->createdAt;
                }
            }
            std::string id = kept ? std::move(*kept) : nextID('e', seed.nextWorkstreamNumber);
            taken.insert(id);
            seed.workstreams.push_back({.id = std::move(id),
                                        .title = proposed.title,
                                        .meaning = proposed.meaning,
                                        .areaID = areaID,
                                        .createdAt = createdAt,
                                        .lastSeenAt = now});
        }
    }

    size_t dropped = 0;
    for (const Workstream& workstream : workstreams) dropped += taken.contains(workstream.id) ? 0 : 1;
    if (2 * dropped > workstreams.size()) {
        outcome.refusal = "the answer would drop " + std::to_string(dropped) + " of the map's " +
                          std::to_string(workstreams.size()) + " workstreams";
        return {*this, outcome};
    }
    return {std::move(seed), outcome};
}

WorkstreamMapRevision WorkstreamMap::revised(const WorkstreamMapPlacementAnswer& answer, Date now) const {
    WorkstreamMapRevision result{*this, {}};
    WorkstreamMap& map = result.map;
    RevisionOutcome& outcome = result.outcome;
    for (const auto& row : answer.rows) {
        if (row.onMap) {
            auto found = std::find_if(map.workstreams.begin(), map.workstreams.end(),
                                      [&](const Workstream& workstream) { return workstream.id == row.onMap->id; });
            if (found != map.workstreams.end()) {
                found->lastSeenAt = now;
            } else {
                ++outcome.idsNotOnMap;
                ++outcome.rowsPlacedNothing;
            }
        } else if (row.newWorkstream) {
            const size_t areaCount = map.areas.size();
            std::string areaID = map.areaID(row.newWorkstream->area);
            if (map.areas.size() > areaCount) ++outcome.areasAdded;
            map.workstreams.push_back({.id = nextID('e', map.nextWorkstreamNumber),
                                       .title = row.newWorkstream->title,
                                       .meaning = row.newWorkstream->meaning,
                                       .areaID = std::move(areaID),
                                       .createdAt = now,
                                       .lastSeenAt = now});
            ++outcome.workstreamsAdded;
        } else {
            ++outcome.rowsPlacedNothing;
        }
    }
    return result;
}

}  // namespace tarvik
