#include "model/observation_provenance.hpp"

#include <unordered_set>

#include "foundation/list_limits.hpp"
#include "foundation/text.hpp"

namespace tarvik::ObservationProvenance {
namespace {

std::vector<std::string> unique(const std::vector<std::string>& ids) {
    std::vector<std::string> kept;
    std::unordered_set<std::string> seen;
    for (const std::string& id : ids) {
        if (id.empty() || !seen.insert(text::nfc(id)).second) continue;
        kept.push_back(id);
    }
    return kept;
}

std::vector<std::string> lastBounded(std::vector<std::string> ids) {
    keepLast(ids, maximumSourceIDs);
    return ids;
}

}  // namespace

std::vector<std::string> bounded(const std::vector<std::string>& ids) { return lastBounded(unique(ids)); }

std::vector<std::string> accumulating(const std::vector<std::string>& newIDs, const std::vector<std::string>& held) {
    std::vector<std::string> cited = unique(newIDs);
    std::unordered_set<std::string> citedSet;
    for (const std::string& id : cited) citedSet.insert(text::nfc(id));
    std::vector<std::string> result;
    result.reserve(held.size() + cited.size());
    for (const std::string& id : held) {
        if (!citedSet.contains(text::nfc(id))) result.push_back(id);
    }
    for (std::string& id : cited) result.push_back(std::move(id));
    return lastBounded(std::move(result));
}

}  // namespace tarvik::ObservationProvenance
