#include "activity/activity_structure.hpp"

#include <map>
#include <set>
#include <utility>

namespace tarvik {

namespace {

template <class Record>
std::vector<Record> lastVersionAtFirstPlace(const std::vector<Record>& records) {
    std::vector<Record> kept;
    std::map<std::string, size_t> placeByID;
    for (const Record& record : records) {
        const auto [place, inserted] = placeByID.try_emplace(record.id, kept.size());
        if (inserted) kept.push_back(record);
        else kept[place->second] = record;
    }
    return kept;
}

}  // namespace

ActivityDerivationChange ActivityDerivationChange::normalized() const {
    ActivityDerivationChange result;
    result.episodes = lastVersionAtFirstPlace(episodes);
    result.segments = lastVersionAtFirstPlace(segments);
    result.transitions = lastVersionAtFirstPlace(transitions);
    std::set<std::pair<std::string, std::string>> seen;
    for (const ActivitySegmentObservation& link : observationLinks) {
        if (seen.emplace(link.segmentID, link.observationID).second) result.observationLinks.push_back(link);
    }
    return result;
}

}  // namespace tarvik
