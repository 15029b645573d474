#include <algorithm>

#include "prompts/brain_prompt_builder.hpp"

namespace tarvik {

std::string BrainPromptBuilder::trackLines(const std::vector<Track>& tracks, const RowList& rows,
                                           const WorkstreamMap& map, Date now, BrainPurpose purpose,
                                           const std::optional<std::set<Uuid>>& fullRowIDs) const {
    std::vector<const Track*> open;
    for (const auto& track : tracks) {
        if (track.status == TrackStatus::open) open.push_back(&track);
    }
    if (open.empty()) return "(none; keep unrelated threads loose)";
    std::vector<const Track*> selected;
    for (const Track* track : open) {
        if (!fullRowIDs || std::any_of(track->memberThreadIDs.begin(), track->memberThreadIDs.end(),
                                       [&](const Uuid& id) { return fullRowIDs->count(id) > 0; })) {
            selected.push_back(track);
        }
    }
    if (selected.empty()) return "(none; no row sent in full is in a track)";

    std::map<Uuid, const PendingThread*> rowsByID;
    if (purpose == BrainPurpose::chat) {
        for (const auto& row : rows) rowsByID.emplace(row.id, &row);
    }
    std::string out;
    for (const Track* track : selected) {
        if (!out.empty()) out.push_back('\n');
        if (purpose != BrainPurpose::chat) {
            const bool retryDue = track->situationRetryAt && *track->situationRetryAt <= now;
            out += "- id=" + track->id.text() + " title=" + track->title +
                   (retryDue ? " situationRetryDue=true" : " situationRetryDue=false") +
                   " situation=" + track->situation;
            continue;
        }
        out += "- " + map.chatTitle(*track) + ": " + track->situation + " members=[";
        bool first = true;
        for (const auto& member : track->memberThreadIDs) {
            auto found = rowsByID.find(member);
            if (found == rowsByID.end() || !found->second->isOpen()) continue;
            if (!first) out += " | ";
            first = false;
            out += found->second->title;
        }
        out += "]";
    }
    return out;
}

std::vector<PendingThread> BrainPromptBuilder::trackReviewOpenRows(const TarvikState& state) {
    std::vector<std::pair<std::string, const PendingThread*>> open;
    for (const auto& row : state.pendingThreads) {
        if (row.isOpen()) open.emplace_back(row.id.text(), &row);
    }
    std::sort(open.begin(), open.end(), [](const auto& left, const auto& right) {
        if (left.second->detectedAt != right.second->detectedAt) {
            return left.second->detectedAt < right.second->detectedAt;
        }
        return left.first < right.first;
    });
    std::vector<PendingThread> rows;
    rows.reserve(open.size());
    for (const auto& entry : open) rows.push_back(*entry.second);
    return rows;
}

std::map<Uuid, std::string> BrainPromptBuilder::shortNames(const TarvikState& state) {
    std::map<Uuid, std::string> names;
    size_t number = 0;
    for (const auto& row : trackReviewOpenRows(state)) names.emplace(row.id, "r" + std::to_string(++number));
    number = 0;
    for (const auto& track : state.tracks) {
        if (track.status == TrackStatus::open) names.emplace(track.id, "t" + std::to_string(++number));
    }
    return names;
}

std::string BrainPromptBuilder::trackReviewRowLines(const std::vector<PendingThread>& rows, const TarvikState& state,
                                                    Date now, const std::map<Uuid, std::string>& names) const {
    if (rows.empty()) return "(none)";
    std::map<Uuid, Uuid> trackOfRow;
    for (const auto& track : state.tracks) {
        if (track.status != TrackStatus::open) continue;
        for (const auto& member : track.memberThreadIDs) trackOfRow.emplace(member, track.id);
    }
    auto nameOf = [&](const Uuid& id) {
        auto found = names.find(id);
        return found != names.end() ? found->second : id.text();
    };
    std::string out;
    for (const auto& row : rows) {
        if (!out.empty()) out.push_back('\n');
        out += "- id=" + nameOf(row.id) + " track=";
        auto track = trackOfRow.find(row.id);
        out += track == trackOfRow.end() ? std::string("loose") : nameOf(track->second);
        out += " title=" + row.title;
        if (row.sourceApp) appendOptionalField(out, "app", *row.sourceApp);
        if (row.workPresentation) {
            out += " workState=";
            out += rawValue(row.workPresentation->state);
        }
        out += " lastSeen=" + dates_.dateFormat(row.lastObservedAt);
        out += " summary=" + row.summaryText(now);
    }
    return out;
}

}  // namespace tarvik
