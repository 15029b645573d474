#include "model/row_review_state.hpp"

namespace tarvik {

RowReviewState RowReviewState::decode(const JsonReader& reader) {
    return {
        .lastStartedAt = reader.decodeIfPresent<Date>("lastStartedAt"),
        .queue = reader.decodeOr<std::vector<Uuid>>("queue", {}),
    };
}

Json RowReviewState::encode(const JsonEncoder& encoder) const {
    Json object = Json::object();
    encoder.putIfPresent(object, "lastStartedAt", lastStartedAt);
    encoder.put(object, "queue", queue);
    return object;
}

}  // namespace tarvik
