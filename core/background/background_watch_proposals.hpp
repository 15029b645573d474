#pragma once

// Turning a task pass's watch proposals into watches. A proposal must name a change that was
// sent with that pass, for the window that change belongs to, a window the last stored sweep
// kept, and one no other watch follows; its task and question must fit once trimmed, and its
// expected minutes, when given, be at least 1. Proposals failing a check are skipped silently.

#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "background/background_change_digest_entry.hpp"
#include "background/background_task_watch.hpp"
#include "capture/background_observation_batch.hpp"
#include "model/tarvik_state.hpp"

namespace tarvik::BackgroundWatchProposals {

// What the monitor knows of the background windows when the answer arrives.
struct Windows {
    const std::set<std::string>& currentWindowIDs;
    const std::map<std::string, BackgroundWindowSnapshot>& latestWindowsByID;
    // The windows that already have a watch.
    const std::set<std::string>& watchedWindowIDs;
};

// The watches the proposals make, in answer order, at most one per window (the first
// acceptable proposal for a window wins), each created at `now` with a fresh id from `makeID`.
std::vector<BackgroundTaskWatch> watches(const std::vector<BackgroundWatchProposal>& proposals,
                                         const std::vector<BackgroundChangeDigestEntry>& sentChanges,
                                         const Windows& windows, const TarvikState& state, Date now,
                                         const std::function<Uuid()>& makeID = Uuid::random);

// The row a proposal names, when its text reads as a UUID of a row that is still open (pending or
// postponed); none otherwise.
std::optional<Uuid> validatedRelatedThreadID(const std::optional<std::string>& relatedThreadID,
                                             const TarvikState& state);

}  // namespace tarvik::BackgroundWatchProposals
