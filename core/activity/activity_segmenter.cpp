#include "activity/activity_segmenter.hpp"

#include <algorithm>
#include <utility>

#include "foundation/uuid.hpp"

namespace tarvik {

Date ActivityEvidence::timestamp() const {
    return std::visit([](const auto& evidence) { return evidence.at; }, value);
}

ActivitySegmenter::ActivitySegmenter(double pollInterval, std::function<std::string()> makeID)
    : mergeWindow_(pollInterval * mergeWindowFactor),
      makeID_(makeID ? std::move(makeID) : std::function<std::string()>([] { return Uuid::random().text(); })) {}

ActivityDerivationChange ActivitySegmenter::consume(std::vector<ActivityEvidence> evidence) {
    std::stable_sort(evidence.begin(), evidence.end(),
                     [](const ActivityEvidence& a, const ActivityEvidence& b) { return a.timestamp() < b.timestamp(); });
    ActivityDerivationChange change;
    for (const ActivityEvidence& item : evidence) {
        const Date at = item.timestamp();
        if (const auto* background = std::get_if<ActivityEvidence::BackgroundObservation>(&item.value)) {
            // Linked to what was in front at the time; it never moves the foreground's clock.
            if (openSegment_ && at >= openSegment_->startedAt) {
                change.observationLinks.push_back({openSegment_->id, background->id});
            }
            continue;
        }
        if (lastEvidenceAt_ && at < *lastEvidenceAt_) continue;
        const std::string* observationID = nullptr;
        if (const auto* boundary = std::get_if<ActivityEvidence::Boundary>(&item.value)) {
            closeOpenEpisode(boundary->kind, at, change);
        } else if (const auto* presence = std::get_if<ActivityEvidence::Presence>(&item.value)) {
            record(presence->context, at, nullptr, change);
        } else {
            const auto& observation = std::get<ActivityEvidence::Observation>(item.value);
            // The same capture handed over again at the same moment is not counted twice.
            if (observationIDsAtLastEvidence_.contains(observation.id)) continue;
            observationID = &observation.id;
            record(observation.context, at, observationID, change);
        }
        if (!lastEvidenceAt_ || at != *lastEvidenceAt_) {
            observationIDsAtLastEvidence_.clear();
            lastEvidenceAt_ = at;
        }
        if (observationID) observationIDsAtLastEvidence_.insert(*observationID);
    }
    return change.normalized();
}

void ActivitySegmenter::record(const ActivityContext& context, Date at, const std::string* observationID,
                               ActivityDerivationChange& change) {
    if (lastEvidenceAt_ && at.secondsSince(*lastEvidenceAt_) >= idleGap) {
        closeOpenEpisode(ActivityEpisodeBoundary::idle, at, change);
    }
    if (openSegment_ && openSegment_->context.key == context.key && at.secondsSince(openSegment_->endedAt) <= mergeWindow_) {
        openSegment_->endedAt = at;
        if (observationID) ++openSegment_->observationCount;
        if (openEpisode_ && openEpisode_->endedAt < at) openEpisode_->endedAt = at;
        change.segments.push_back(*openSegment_);
        if (observationID) change.observationLinks.push_back({openSegment_->id, *observationID});
        refreshOpenEpisode(change);
        return;
    }
    const std::optional<ActivitySegment> closed = closeOpenSegment(at, change);
    if (!openEpisode_) openEpisode_ = ActivityEpisode{.id = makeID_(), .startedAt = at, .endedAt = at};
    openSegment_ = ActivitySegment{.id = makeID_(),
                                   .episodeID = openEpisode_->id,
                                   .context = context,
                                   .startedAt = at,
                                   .endedAt = at,
                                   .observationCount = observationID ? 1 : 0};
    if (openEpisode_->endedAt < at) openEpisode_->endedAt = at;
    change.segments.push_back(*openSegment_);
    if (observationID) change.observationLinks.push_back({openSegment_->id, *observationID});
    if (closed && closed->episodeID == openEpisode_->id && closed->context.key != context.key) {
        change.transitions.push_back({.id = makeID_(),
                                      .episodeID = openEpisode_->id,
                                      .fromSegmentID = closed->id,
                                      .toSegmentID = openSegment_->id,
                                      .occurredAt = at});
    }
    refreshOpenEpisode(change);
}

std::optional<ActivitySegment> ActivitySegmenter::closeOpenSegment(Date at, ActivityDerivationChange& change) {
    if (!openSegment_) return std::nullopt;
    ActivitySegment segment = std::move(*openSegment_);
    openSegment_.reset();
    // A segment lasts until the next evidence, but at most a merge window past its own latest.
    segment.endedAt = std::max(segment.startedAt, std::min(at, segment.endedAt.addingSeconds(mergeWindow_)));
    if (openEpisode_ && openEpisode_->endedAt < segment.endedAt) openEpisode_->endedAt = segment.endedAt;
    change.segments.push_back(segment);
    return segment;
}

void ActivitySegmenter::closeOpenEpisode(ActivityEpisodeBoundary boundary, Date at, ActivityDerivationChange& change) {
    closeOpenSegment(at, change);
    if (!openEpisode_) return;
    ActivityEpisode episode = std::move(*openEpisode_);
    openEpisode_.reset();
    episode.endedAt = boundary == ActivityEpisodeBoundary::idle
                          ? std::min(at, std::max(episode.startedAt, episode.endedAt))
                          : std::max(at, episode.startedAt);
    episode.boundary = boundary;
    change.episodes.push_back(std::move(episode));
}

void ActivitySegmenter::refreshOpenEpisode(ActivityDerivationChange& change) const {
    if (!openEpisode_) return;
    std::erase_if(change.episodes, [&](const ActivityEpisode& episode) {
        return episode.id == openEpisode_->id && !episode.boundary;
    });
    change.episodes.push_back(*openEpisode_);
}

}  // namespace tarvik
