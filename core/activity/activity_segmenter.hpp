#pragma once

// Turns the time-ordered evidence of the person's activity into episodes of presence, segments
// of time in one application window and the transitions between them, linking each capture to
// its segment. A plain value without input or output: the capture loop feeds it once per poll
// and stores each returned change.

#include <functional>
#include <optional>
#include <set>
#include <string>
#include <variant>
#include <vector>

#include "activity/activity_context.hpp"
#include "activity/activity_structure.hpp"
#include "foundation/date.hpp"

namespace tarvik {

// One piece of evidence handed to the segmenter.
struct ActivityEvidence {
    // A stored capture of the foreground window.
    struct Observation {
        std::string id;
        Date at;
        ActivityContext context;
    };
    // The person was in this context at this time (the foreground window read, stored or not).
    struct Presence {
        Date at;
        ActivityContext context;
    };
    // A stored capture of another application's window.
    struct BackgroundObservation {
        std::string id;
        Date at;
    };
    // A recorded episode boundary (never `idle`).
    struct Boundary {
        ActivityEpisodeBoundary kind;
        Date at;
    };

    std::variant<Observation, Presence, BackgroundObservation, Boundary> value;

    static ActivityEvidence observation(std::string id, Date at, ActivityContext context) {
        return {Observation{std::move(id), at, std::move(context)}};
    }
    static ActivityEvidence presence(Date at, ActivityContext context) { return {Presence{at, std::move(context)}}; }
    static ActivityEvidence backgroundObservation(std::string id, Date at) {
        return {BackgroundObservation{std::move(id), at}};
    }
    static ActivityEvidence boundary(ActivityEpisodeBoundary kind, Date at) { return {Boundary{kind, at}}; }

    Date timestamp() const;
};

class ActivitySegmenter {
public:
    // A context recorded this long (or longer) after the latest evidence ends the episode as idle.
    static constexpr double idleGap = 1200;
    static constexpr double mergeWindowFactor = 6;

    // `pollInterval` in seconds (the capture loop's, already kept within 15…30); `makeID` must be
    // callable from any thread and defaults to a fresh UUID text.
    explicit ActivitySegmenter(double pollInterval, std::function<std::string()> makeID = {});

    // Takes the evidence in any order (sorted by time, equal times keeping their order) and
    // returns every record it created or changed, normalised. Never fails; evidence older than
    // what an earlier call consumed is ignored.
    ActivityDerivationChange consume(std::vector<ActivityEvidence> evidence);

    double mergeWindow() const { return mergeWindow_; }
    const std::optional<ActivityEpisode>& openEpisode() const { return openEpisode_; }
    const std::optional<ActivitySegment>& openSegment() const { return openSegment_; }
    std::optional<Date> lastEvidenceAt() const { return lastEvidenceAt_; }

private:
    void record(const ActivityContext& context, Date at, const std::string* observationID, ActivityDerivationChange& change);
    std::optional<ActivitySegment> closeOpenSegment(Date at, ActivityDerivationChange& change);
    void closeOpenEpisode(ActivityEpisodeBoundary boundary, Date at, ActivityDerivationChange& change);
    void refreshOpenEpisode(ActivityDerivationChange& change) const;

    double mergeWindow_;
    std::function<std::string()> makeID_;
    std::optional<ActivityEpisode> openEpisode_;
    std::optional<ActivitySegment> openSegment_;
    std::optional<Date> lastEvidenceAt_;
    std::set<std::string> observationIDsAtLastEvidence_;
};

}  // namespace tarvik
