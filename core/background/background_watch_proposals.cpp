#include "background/background_watch_proposals.hpp"

#include "foundation/text.hpp"

namespace tarvik::BackgroundWatchProposals {

std::optional<Uuid> validatedRelatedThreadID(const std::optional<std::string>& relatedThreadID,
                                             const TarvikState& state) {
    if (!relatedThreadID) return std::nullopt;
    const std::optional<Uuid> id = Uuid::parse(*relatedThreadID);
    if (!id) return std::nullopt;
    for (const PendingThread& row : state.pendingThreads) {
        if (row.id != *id) continue;
        if (row.status == ThreadStatus::pending || row.status == ThreadStatus::postponed) return id;
    }
    return std::nullopt;
}

std::vector<BackgroundTaskWatch> watches(const std::vector<BackgroundWatchProposal>& proposals,
                                         const std::vector<BackgroundChangeDigestEntry>& sentChanges,
                                         const Windows& windows, const TarvikState& state, Date now,
                                         const std::function<Uuid()>& makeID) {
    std::map<std::string_view, const BackgroundChangeDigestEntry*> sentByID;
    for (const BackgroundChangeDigestEntry& entry : sentChanges) sentByID.try_emplace(entry.id, &entry);
    std::set<std::string> watched = windows.watchedWindowIDs;
    std::vector<BackgroundTaskWatch> made;
    for (const BackgroundWatchProposal& proposal : proposals) {
        const auto sent = sentByID.find(proposal.eventID);
        if (sent == sentByID.end() || sent->second->windowID != proposal.windowID) continue;
        if (!windows.currentWindowIDs.count(proposal.windowID)) continue;
        const auto window = windows.latestWindowsByID.find(proposal.windowID);
        if (window == windows.latestWindowsByID.end()) continue;
        if (watched.count(proposal.windowID)) continue;
        const std::string task = text::trimmingWhiteSpaceAndNewlines(proposal.taskDescription);
        const std::string question = text::trimmingWhiteSpaceAndNewlines(proposal.completionQuestion);
        const size_t taskLength = text::graphemeCount(task);
        const size_t questionLength = text::graphemeCount(question);
        if (taskLength < 1 || taskLength > BackgroundTaskWatch::maximumTaskDescriptionCharacters) continue;
        if (questionLength < 1 || questionLength > BackgroundTaskWatch::maximumCompletionQuestionCharacters) continue;
        if (proposal.expectedMinutes && *proposal.expectedMinutes < 1) continue;
        const BackgroundWindowSnapshot& snapshot = window->second;
        made.push_back(BackgroundTaskWatch::make(makeID(), proposal.eventID, proposal.windowID,
                                                 snapshot.processIdentifier, snapshot.appName, snapshot.windowName,
                                                 task, question, validatedRelatedThreadID(proposal.relatedThreadID, state),
                                                 now, proposal.expectedMinutes, snapshot.text));
        watched.insert(proposal.windowID);
    }
    return made;
}

}  // namespace tarvik::BackgroundWatchProposals
