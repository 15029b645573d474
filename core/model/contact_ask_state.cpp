#include "model/contact_ask_state.hpp"

namespace tarvik {

ContactSubmission ContactSubmission::decode(const JsonReader& reader) {
    return {
        .installId = reader.decodeIfPresent<std::string>("installId"),
        .name = reader.decode<std::string>("name"),
        .email = reader.decode<std::string>("email"),
        .use = reader.decode<std::string>("use"),
        .wantsUpdates = reader.decode<bool>("wantsUpdates"),
        .appVersion = reader.decode<std::string>("appVersion"),
        .askedAt = reader.decode<ContactAskVariant>("askedAt"),
    };
}

Json ContactSubmission::encode(const JsonEncoder& encoder) const {
    Json object = Json::object();
    encoder.put(object, "installId", installId);
    encoder.put(object, "name", name);
    encoder.put(object, "email", email);
    encoder.put(object, "use", use);
    encoder.put(object, "wantsUpdates", wantsUpdates);
    encoder.put(object, "appVersion", appVersion);
    encoder.put(object, "askedAt", askedAt);
    return object;
}

ContactAskState ContactAskState::decode(const JsonReader& reader) {
    reader.expectObject();
    return {
        .lastShownVersion = reader.decodeIfReadable<std::string>("lastShownVersion"),
        .sent = reader.decodeIfReadable<bool>("sent").value_or(false),
        .declined = reader.decodeIfReadable<bool>("declined").value_or(false),
        .pending = reader.decodeIfReadable<ContactSubmission>("pending"),
    };
}

Json ContactAskState::encode(const JsonEncoder& encoder) const {
    Json object = Json::object();
    encoder.putIfPresent(object, "lastShownVersion", lastShownVersion);
    encoder.put(object, "sent", sent);
    encoder.put(object, "declined", declined);
    encoder.putIfPresent(object, "pending", pending);
    return object;
}

}  // namespace tarvik
