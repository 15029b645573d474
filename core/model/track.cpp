#include "model/track.hpp"

#include <algorithm>
#include <array>
#include <utility>

#include "foundation/text.hpp"
#include "model/observation_provenance.hpp"

namespace tarvik {

Track::Track(TrackFields fields) : TrackFields(std::move(fields)) {
    situationRetryCount = std::max<int64_t>(0, situationRetryCount);
    unavailableSourceObservationCount = std::max<int64_t>(0, unavailableSourceObservationCount);
    sourceObservationIDs = ObservationProvenance::bounded(sourceObservationIDs);
}

Track Track::decode(const JsonReader& reader) {
    TrackFields track;
    track.id = reader.decode<Uuid>("id");
    track.title = reader.decode<std::string>("title");
    track.situation = reader.decode<std::string>("situation");
    track.memberThreadIDs = reader.decode<std::vector<Uuid>>("memberThreadIDs");
    track.color = reader.decodeIfReadable<TrackColor>("color").value_or(TrackColor::blue);
    track.createdAt = reader.decode<Date>("createdAt");
    track.updatedAt = reader.decode<Date>("updatedAt");
    track.completedAt = reader.decodeIfPresent<Date>("completedAt");
    track.status = reader.decodeOr<TrackStatus>("status", TrackStatus::open);
    track.situationRetryCount = reader.decodeOr<int64_t>("situationRetryCount", 0);
    track.situationRetryAt = reader.decodeIfPresent<Date>("situationRetryAt");
    track.sourceObservationIDs = reader.decodeOr<std::vector<std::string>>("sourceObservationIDs", {});
    track.unavailableSourceObservationCount = reader.decodeOr<int64_t>("unavailableSourceObservationCount", 0);
    track.workstreamID = reader.decodeIfPresent<std::string>("effortID");
    return Track(std::move(track));
}

Json Track::encode(const JsonEncoder& encoder) const {
    Json object = Json::object();
    encoder.put(object, "id", id);
    encoder.put(object, "title", title);
    encoder.put(object, "situation", situation);
    encoder.put(object, "memberThreadIDs", memberThreadIDs);
    encoder.put(object, "color", color);
    encoder.put(object, "createdAt", createdAt);
    encoder.put(object, "updatedAt", updatedAt);
    encoder.putIfPresent(object, "completedAt", completedAt);
    encoder.put(object, "status", status);
    encoder.put(object, "situationRetryCount", situationRetryCount);
    encoder.putIfPresent(object, "situationRetryAt", situationRetryAt);
    encoder.put(object, "sourceObservationIDs", sourceObservationIDs);
    encoder.put(object, "unavailableSourceObservationCount", unavailableSourceObservationCount);
    encoder.putIfPresent(object, "effortID", workstreamID);
    return object;
}

bool Track::operator==(const Track& other) const {
    using text::canonicallyEqual;
    return id == other.id && canonicallyEqual(title, other.title) && canonicallyEqual(situation, other.situation) &&
           memberThreadIDs == other.memberThreadIDs && color == other.color && createdAt == other.createdAt &&
           updatedAt == other.updatedAt && completedAt == other.completedAt && status == other.status &&
           situationRetryCount == other.situationRetryCount && situationRetryAt == other.situationRetryAt &&
           canonicallyEqual(sourceObservationIDs, other.sourceObservationIDs) &&
           unavailableSourceObservationCount == other.unavailableSourceObservationCount &&
           canonicallyEqual(workstreamID, other.workstreamID);
}

namespace TrackColors {

TrackColor leastUsed(const std::vector<Track>& tracks) {
    std::array<size_t, enumCount<TrackColor>()> counts{};
    for (const Track& track : tracks) {
        if (track.status == TrackStatus::open) ++counts[static_cast<size_t>(track.color)];
    }
    TrackColor candidate = TrackColor::blue;
    for (const TrackColor color : allCases<TrackColor>()) {
        if (counts[static_cast<size_t>(color)] < counts[static_cast<size_t>(candidate)]) candidate = color;
    }
    return candidate;
}

}  // namespace TrackColors

}  // namespace tarvik
