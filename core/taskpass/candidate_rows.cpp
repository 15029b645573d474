#include "taskpass/candidate_rows.hpp"

#include <algorithm>

#include "foundation/text.hpp"

namespace tarvik::CandidateRows {

bool seenLaterFirst(const PendingThread& a, const PendingThread& b) {
    if (a.lastObservedAt != b.lastObservedAt) return a.lastObservedAt > b.lastObservedAt;
    return a.id.text() < b.id.text();
}

std::set<Uuid> pinned(const TarvikState& state) {
    std::set<Uuid> ids;
    for (const TodoEntry& entry : state.todoEntries) ids.insert(entry.threadID);
    for (const WatchVerdictFact& fact : state.watchVerdicts) {
        if (fact.relatedThreadID) ids.insert(*fact.relatedThreadID);
    }
    return ids;
}

std::vector<std::string> words(std::string_view value) {
    std::vector<std::string> found;
    const std::string form = text::comparisonForm(value);
    size_t start = 0;
    while (start < form.size()) {
        size_t end = form.find(' ', start);
        if (end == std::string::npos) end = form.size();
        found.push_back(form.substr(start, end - start));
        start = end + 1;
    }
    return found;
}

bool holdsAny(std::string_view lowered, const std::vector<std::string>& needles) {
    if (lowered.empty()) return false;
    return std::any_of(needles.begin(), needles.end(), [&](const std::string& needle) {
        return !needle.empty() && lowered.find(needle) != std::string_view::npos;
    });
}

}  // namespace tarvik::CandidateRows
