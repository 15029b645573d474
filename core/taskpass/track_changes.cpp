#include <algorithm>

#include "model/observation_provenance.hpp"
#include "taskpass/answer_steps.hpp"
#include "workstreams/track_validator.hpp"

namespace tarvik::AnswerSteps {

namespace {

constexpr double situationRetryDelays[] = {60, 300, 900};

// Every text read as a UUID with no repeats; absent otherwise.
std::optional<std::vector<Uuid>> parsedUniqueIDs(const std::optional<std::vector<std::string>>& texts) {
    if (!texts) return std::nullopt;
    std::vector<Uuid> ids;
    for (const std::string& value : *texts) {
        const std::optional<Uuid> id = Uuid::parse(value);
        if (!id || std::find(ids.begin(), ids.end(), *id) != ids.end()) return std::nullopt;
        ids.push_back(*id);
    }
    return ids;
}

std::optional<Uuid> parsedID(const std::optional<std::string>& value) {
    return value ? Uuid::parse(*value) : std::nullopt;
}

bool isOpenThread(const Uuid& id, const TarvikState& state) {
    return std::any_of(state.pendingThreads.begin(), state.pendingThreads.end(),
                       [&](const PendingThread& row) { return row.id == id && row.isOpen(); });
}

Track* openTrack(TarvikState& state, const Uuid& id) {
    for (Track& track : state.tracks) {
        if (track.id == id && track.status == TrackStatus::open) return &track;
    }
    return nullptr;
}

std::optional<Uuid> trackContaining(const Uuid& row, const TarvikState& state) {
    for (const Track& track : state.tracks) {
        const auto& members = track.memberThreadIDs;
        if (track.status == TrackStatus::open && std::find(members.begin(), members.end(), row) != members.end()) {
            return track.id;
        }
    }
    return std::nullopt;
}

void scheduleSituationRetry(Track& track, Date now) {
    if (track.situationRetryAt && *track.situationRetryAt > now) return;
    const auto index = static_cast<size_t>(std::clamp<int64_t>(track.situationRetryCount, 0, 2));
    track.situationRetryAt = now.addingSeconds(situationRetryDelays[index]);
    ++track.situationRetryCount;
}

void touch(Track& track, const std::vector<std::string>& provenance, Date now) {
    track.updatedAt = now;
    track.sourceObservationIDs = ObservationProvenance::accumulating(provenance, track.sourceObservationIDs);
}

class TrackStep {
public:
    TrackStep(TarvikState& state, Date now) : state_(state), now_(now) {}

    void apply(const TrackChange& change, const std::vector<std::string>& provenance) {
        switch (change.action) {
        case TrackChangeAction::create:
            return create(change, provenance);
        case TrackChangeAction::assign:
            return assign(change, provenance);
        case TrackChangeAction::unassign:
            return unassign(change, provenance);
        case TrackChangeAction::revise:
            return revise(change, provenance);
        case TrackChangeAction::merge:
            return merge(change, provenance);
        case TrackChangeAction::dissolve:
            return dissolve(change);
        }
    }

private:
    void create(const TrackChange& change, const std::vector<std::string>& provenance) {
        const std::optional<std::string> title = validator_.validatedTitle(change.title);
        const std::optional<std::string> situation =
            title ? validator_.validatedSituation(change.situation, *title) : std::nullopt;
        const std::optional<std::vector<Uuid>> members = parsedUniqueIDs(change.memberThreadIDs);
        if (!title || !situation || !members || members->size() < 2) return;
        for (const Uuid& member : *members) {
            if (!isOpenThread(member, state_) || trackContaining(member, state_)) return;
        }
        TrackFields fields;
        fields.id = Uuid::random();
        fields.title = *title;
        fields.situation = *situation;
        fields.memberThreadIDs = *members;
        fields.color = TrackColors::leastUsed(state_.tracks);
        fields.createdAt = now_;
        fields.updatedAt = now_;
        fields.status = TrackStatus::open;
        fields.sourceObservationIDs = provenance;
        fields.workstreamID = change.workstreamID;
        state_.tracks.emplace_back(std::move(fields));
    }

    void assign(const TrackChange& change, const std::vector<std::string>& provenance) {
        const std::optional<Uuid> trackID = parsedID(change.trackID);
        const std::optional<Uuid> rowID = parsedID(change.threadID);
        Track* target = trackID && rowID ? openTrack(state_, *trackID) : nullptr;
        if (!target || !isOpenThread(*rowID, state_) || trackContaining(*rowID, state_)) return;
        target->memberThreadIDs.push_back(*rowID);
        touch(*target, provenance, now_);
    }

    void unassign(const TrackChange& change, const std::vector<std::string>& provenance) {
        const std::optional<Uuid> trackID = parsedID(change.trackID);
        const std::optional<Uuid> rowID = parsedID(change.threadID);
        if (!trackID || !rowID) return;
        for (Track& track : state_.tracks) {
            auto& members = track.memberThreadIDs;
            if (track.id != *trackID || track.status != TrackStatus::open ||
                std::find(members.begin(), members.end(), *rowID) == members.end()) {
                continue;
            }
            std::erase(members, *rowID);
            touch(track, provenance, now_);
            return;
        }
    }

    void revise(const TrackChange& change, const std::vector<std::string>& provenance) {
        const std::optional<Uuid> trackID = parsedID(change.trackID);
        Track* track = trackID ? openTrack(state_, *trackID) : nullptr;
        if (!track) return;
        bool replaced = false;
        if (const std::optional<std::string> title = validator_.validatedTitle(change.title)) {
            const bool newSituationFits = change.situation && validator_.validatedSituation(change.situation, *title);
            if (newSituationFits || validator_.validatedSituation(track->situation, *title)) {
                track->title = *title;
                replaced = true;
            }
        }
        if (change.situation) {
            if (const std::optional<std::string> situation = validator_.validatedSituation(change.situation, track->title)) {
                track->situation = *situation;
                track->situationRetryCount = 0;
                track->situationRetryAt.reset();
                replaced = true;
            } else {
                scheduleSituationRetry(*track, now_);
            }
        }
        if (replaced) touch(*track, provenance, now_);
    }

    void merge(const TrackChange& change, const std::vector<std::string>& provenance) {
        const std::optional<Uuid> firstID = parsedID(change.trackID);
        const std::optional<Uuid> otherID = parsedID(change.otherTrackID);
        const std::optional<Uuid> survivorID = parsedID(change.survivorTrackID);
        if (!firstID || !otherID || !survivorID || *firstID == *otherID) return;
        if (*survivorID != *firstID && *survivorID != *otherID) return;
        Track* survivor = openTrack(state_, *survivorID);
        const Uuid absorbedID = *survivorID == *firstID ? *otherID : *firstID;
        Track* absorbed = openTrack(state_, absorbedID);
        if (!survivor || !absorbed) return;

        std::string title = survivor->title;
        if (change.title) {
            const std::optional<std::string> validated = validator_.validatedTitle(change.title);
            if (!validated) return;
            title = *validated;
        }
        const std::optional<std::string> situation = validator_.validatedSituation(change.situation, title);
        if (!situation && !validator_.validatedSituation(survivor->situation, title)) return;

        survivor->title = title;
        for (const Uuid& member : absorbed->memberThreadIDs) {
            auto& members = survivor->memberThreadIDs;
            if (std::find(members.begin(), members.end(), member) == members.end()) members.push_back(member);
        }
        survivor->updatedAt = now_;
        std::vector<std::string> ids = absorbed->sourceObservationIDs;
        ids.insert(ids.end(), provenance.begin(), provenance.end());
        survivor->sourceObservationIDs = ObservationProvenance::accumulating(ids, survivor->sourceObservationIDs);
        survivor->unavailableSourceObservationCount += absorbed->unavailableSourceObservationCount;
        if (situation) {
            survivor->situation = *situation;
            survivor->situationRetryCount = 0;
            survivor->situationRetryAt.reset();
        } else {
            scheduleSituationRetry(*survivor, now_);
        }
        std::erase_if(state_.tracks, [&](const Track& track) { return track.id == absorbedID; });
    }

    void dissolve(const TrackChange& change) {
        const std::optional<Uuid> trackID = parsedID(change.trackID);
        if (!trackID || !openTrack(state_, *trackID)) return;
        std::erase_if(state_.tracks,
                      [&](const Track& track) { return track.id == *trackID && track.status == TrackStatus::open; });
    }

    TarvikState& state_;
    Date now_;
    TrackValidator validator_;
};

// The ids of every track holding the row, in track order.
std::vector<Uuid> tracksHolding(const Uuid& row, const std::vector<Track>& tracks) {
    std::vector<Uuid> ids;
    for (const Track& track : tracks) {
        const auto& members = track.memberThreadIDs;
        if (std::find(members.begin(), members.end(), row) != members.end()) ids.push_back(track.id);
    }
    return ids;
}

}  // namespace

void applyTrackChanges(const std::vector<TrackChange>& changes, TarvikState& state,
                       const std::set<Uuid>& preservingMembershipOf, Date now, const MemoryEvidenceContext& context,
                       AnswerLedger& ledger) {
    for (const TrackChange& change : changes) {
        const std::string diagnosticContext = "track " + std::string(rawValue(change.action)) + " change";
        const std::vector<std::string> provenance =
            AnswerChecks::validatedSourceObservationIDs(change.sourceObservationIDs, context, diagnosticContext, ledger);
        // Only the tracks change, so only they are kept for putting back.
        std::vector<Track> before = state.tracks;
        TrackStep(state, now).apply(change, provenance);
        const bool movesProtectedRow =
            std::any_of(preservingMembershipOf.begin(), preservingMembershipOf.end(), [&](const Uuid& row) {
                return tracksHolding(row, before) != tracksHolding(row, state.tracks);
            });
        if (movesProtectedRow) {
            ledger.diagnostics.emplace_back("Dropped track change that would move a preserved To-do merge survivor.");
            state.tracks = std::move(before);
        }
    }
}

}  // namespace tarvik::AnswerSteps
