#include "model/login_item_reminder_state.hpp"

namespace tarvik {

LoginItemReminderState LoginItemReminderState::decode(const JsonReader& reader) {
    return {
        .lastShownAt = reader.decodeIfPresent<Date>("lastShownAt"),
        .shownCount = reader.decodeOr<int64_t>("shownCount", 0),
        .lastKnownEnabled = reader.decodeIfPresent<bool>("lastKnownEnabled"),
        .turnedOffAt = reader.decodeIfPresent<Date>("turnedOffAt"),
        .lastLoginSessionID = reader.decodeIfPresent<std::string>("lastLoginSessionID"),
    };
}

Json LoginItemReminderState::encode(const JsonEncoder& encoder) const {
    Json object = Json::object();
    encoder.putIfPresent(object, "lastShownAt", lastShownAt);
    encoder.put(object, "shownCount", shownCount);
    encoder.putIfPresent(object, "lastKnownEnabled", lastKnownEnabled);
    encoder.putIfPresent(object, "turnedOffAt", turnedOffAt);
    encoder.putIfPresent(object, "lastLoginSessionID", lastLoginSessionID);
    return object;
}

}  // namespace tarvik
