#include "model/work_destination.hpp"

#include "foundation/text.hpp"

namespace tarvik {

WorkDestination WorkDestination::decode(const JsonReader& reader) {
    return WorkDestination{
        .url = reader.decode<std::string>("url"),
        .route = reader.decode<WorkDestinationRoute>("route"),
        .sourceObservationID = reader.decode<std::string>("sourceObservationID"),
        .observedAt = reader.decode<Date>("observedAt"),
        .selectedAt = reader.decode<Date>("selectedAt"),
    };
}

Json WorkDestination::encode(const JsonEncoder& encoder) const {
    Json object = Json::object();
    encoder.put(object, "url", url);
    encoder.put(object, "route", route);
    encoder.put(object, "sourceObservationID", sourceObservationID);
    encoder.put(object, "observedAt", observedAt);
    encoder.put(object, "selectedAt", selectedAt);
    return object;
}

bool WorkDestination::operator==(const WorkDestination& other) const {
    return text::canonicallyEqual(url, other.url) && route == other.route &&
           text::canonicallyEqual(sourceObservationID, other.sourceObservationID) && observedAt == other.observedAt &&
           selectedAt == other.selectedAt;
}

}  // namespace tarvik
