#include "model/agent_connection.hpp"

namespace tarvik {

namespace {

// A value that reads as absent when malformed, without a loss-report entry.
template <class T>
std::optional<T> readOrAbsent(const JsonReader& reader, std::string_view key) {
    try {
        return reader.decodeIfPresent<T>(key);
    } catch (const DecodingError&) {
        return std::nullopt;
    }
}

}  // namespace

AgentRefusal AgentRefusal::decode(const JsonReader& reader) {
    return {.right = reader.decode<AgentRight>("right"), .at = reader.decode<Date>("at")};
}

Json AgentRefusal::encode(const JsonEncoder& encoder) const {
    Json object = Json::object();
    encoder.put(object, "right", right);
    encoder.put(object, "at", at);
    return object;
}

AgentConnection AgentConnection::decode(const JsonReader& reader) {
    return {
        .identity = reader.decode<std::string>("identity"),
        .displayName = reader.decode<std::string>("displayName"),
        .catalogID = reader.decodeIfPresent<std::string>("catalogID"),
        .appPath = reader.decodeIfPresent<std::string>("appPath"),
        .canChangeTasks = reader.decode<bool>("canChangeTasks"),
        .canReadWorkLog = reader.decode<bool>("canReadWorkLog"),
        .noAccess = reader.decode<bool>("noAccess"),
        .addedAt = reader.decode<Date>("addedAt"),
        .lastSeen = reader.decodeIfPresent<Date>("lastSeen"),
        .lastSeenHost = readOrAbsent<std::string>(reader, "lastSeenHost"),
        .lastRefusal = readOrAbsent<AgentRefusal>(reader, "lastRefusal"),
    };
}

Json AgentConnection::encode(const JsonEncoder& encoder) const {
    Json object = Json::object();
    encoder.put(object, "identity", identity);
    encoder.put(object, "displayName", displayName);
    encoder.putIfPresent(object, "catalogID", catalogID);
    encoder.putIfPresent(object, "appPath", appPath);
    encoder.put(object, "canChangeTasks", canChangeTasks);
    encoder.put(object, "canReadWorkLog", canReadWorkLog);
    encoder.put(object, "noAccess", noAccess);
    encoder.put(object, "addedAt", addedAt);
    encoder.putIfPresent(object, "lastSeen", lastSeen);
    encoder.putIfPresent(object, "lastSeenHost", lastSeenHost);
    encoder.putIfPresent(object, "lastRefusal", lastRefusal);
    return object;
}

}  // namespace tarvik
