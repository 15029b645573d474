#pragma once

// The structure derived from the person's activity: episodes of continuous presence, segments
// of time in one application window inside an episode, transitions between segments, and the
// link of each capture to its segment. Ids are texts made by the segmenter.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "activity/activity_context.hpp"
#include "foundation/date.hpp"
#include "foundation/json.hpp"

namespace tarvik {

// What ended an episode.
enum class ActivityEpisodeBoundary { idle, sessionLocked, sessionUnlocked, sessionWoke, captureSessionStarted };
TARVIK_ENUM_NAMES(ActivityEpisodeBoundary,
                  {ActivityEpisodeBoundary::idle, "idle"},
                  {ActivityEpisodeBoundary::sessionLocked, "session.locked"},
                  {ActivityEpisodeBoundary::sessionUnlocked, "session.unlocked"},
                  {ActivityEpisodeBoundary::sessionWoke, "session.woke"},
                  {ActivityEpisodeBoundary::captureSessionStarted, "capture.session.started"});

struct ActivityEpisode {
    std::string id{};
    Date startedAt{};
    Date endedAt{};
    // Absent while the episode is open.
    std::optional<ActivityEpisodeBoundary> boundary{};

    bool operator==(const ActivityEpisode&) const = default;
};

struct ActivitySegment {
    std::string id{};
    std::string episodeID{};
    // Compared by its key only.
    ActivityContext context{};
    Date startedAt{};
    Date endedAt{};
    // Captures counted into the segment.
    int64_t observationCount = 0;

    bool operator==(const ActivitySegment&) const = default;
};

// One of the person's recent segments as a model request carries it. Nothing builds these
// yet, so every request's trail is empty.
struct ActivityTrailEntry {
    ActivitySegment segment{};
    std::optional<int64_t> actionCount{};
    int64_t visit = 0;
    int64_t visitCount = 0;
    std::optional<ActivityEpisodeBoundary> episodeBoundary{};

    bool operator==(const ActivityTrailEntry&) const = default;
};

struct ActivityTransition {
    std::string id{};
    std::string episodeID{};
    std::string fromSegmentID{};
    std::string toSegmentID{};
    Date occurredAt{};

    bool operator==(const ActivityTransition&) const = default;
};

struct ActivitySegmentObservation {
    std::string segmentID{};
    std::string observationID{};

    bool operator==(const ActivitySegmentObservation&) const = default;
};

// What one segmentation step added or updated, each list in the order the step produced it.
struct ActivityDerivationChange {
    std::vector<ActivityEpisode> episodes{};
    std::vector<ActivitySegment> segments{};
    std::vector<ActivityTransition> transitions{};
    std::vector<ActivitySegmentObservation> observationLinks{};

    bool isEmpty() const {
        return episodes.empty() && segments.empty() && transitions.empty() && observationLinks.empty();
    }
    // One record per id in each identified list (at the place the id first occurs, holding its
    // last version) and no repeated link (the first kept).
    ActivityDerivationChange normalized() const;

    bool operator==(const ActivityDerivationChange&) const = default;
};

}  // namespace tarvik
