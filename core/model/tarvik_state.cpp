#include "model/tarvik_state.hpp"

#include <algorithm>
#include <utility>

#include "foundation/list_limits.hpp"

namespace tarvik {

namespace {

template <class T>
Json encodedEach(const JsonEncoder& encoder, const SharedRows<T>& list) {
    Json array = Json::array();
    for (const T& element : list) array.push_back(encoder.encode(element));
    return array;
}

template <class T>
std::vector<T> optionalLossyList(const JsonReader& reader, std::string_view key) {
    return reader.has(key) ? reader.decodeLossyArray<T>(key) : std::vector<T>{};
}

// A map keyed by message id, stored as an object keyed by the id's text.
template <class T>
std::map<Uuid, T> readMessageKeyedMap(const JsonReader& reader, std::string_view key) {
    std::map<Uuid, T> result;
    if (!reader.has(key)) return result;
    const JsonReader entries = reader.at(key);
    for (auto& [text, value] : entries.read<std::map<std::string, T>>()) {
        const auto id = Uuid::parse(text);
        if (!id) entries.fail("expected message ids as keys, found \"" + text + "\"");
        result[*id] = std::move(value);
    }
    return result;
}

template <class T>
Json writeMessageKeyedMap(const JsonEncoder& encoder, const std::map<Uuid, T>& map) {
    Json object = Json::object();
    for (const auto& [id, value] : map) object[id.text()] = encoder.encode(value);
    return object;
}

// The file's form of an applied-change reference: the entity is read as text so that a kind
// this build does not know drops the reference instead of the file.
struct StoredAppliedChangeReference {
    std::string summary;
    std::string entity;
    Uuid entityID;

    static StoredAppliedChangeReference decode(const JsonReader& reader) {
        return {
            .summary = reader.decode<std::string>("summary"),
            .entity = reader.decode<std::string>("entity"),
            .entityID = reader.decode<Uuid>("entityID"),
        };
    }
};

std::map<Uuid, std::vector<AppliedChangeReference>> readReferences(const JsonReader& reader) {
    std::map<Uuid, std::vector<AppliedChangeReference>> result;
    for (auto& [id, stored] : readMessageKeyedMap<std::vector<StoredAppliedChangeReference>>(
             reader, "appliedChangeReferencesByMessageID")) {
        std::vector<AppliedChangeReference> references;
        for (StoredAppliedChangeReference& reference : stored) {
            const auto entity = enumFromRaw<AppliedChangeEntity>(reference.entity);
            if (!entity) continue;
            references.push_back({std::move(reference.summary), *entity, reference.entityID});
        }
        if (!references.empty()) result.emplace(id, std::move(references));
    }
    return result;
}

}  // namespace

TarvikState::TarvikState(TarvikStateFields fields) : TarvikStateFields(std::move(fields)) {
    keepFirst(watchVerdicts, WatchVerdictFact::storedLimit);
}

TarvikState TarvikState::decode(const JsonReader& reader) {
    reader.expectObject();
    TarvikStateFields state;
    state.version = reader.decodeOr<int64_t>("version", 1);
    state.preferences = reader.decode<TarvikPreferences>("preferences");
    state.pendingThreads = reader.decodeLossyArray<PendingThread>("pendingThreads");
    state.heldWorkCandidates = optionalLossyList<HeldWorkCandidate>(reader, "heldWorkCandidates");
    if (reader.has("tracks")) {
        state.tracks = reader.decodeLossyArray<Track>("tracks");
    } else {
        state.tracks = optionalLossyList<Track>(reader, "storylines");
    }
    state.todoEntries = optionalLossyList<TodoEntry>(reader, "todoEntries");
    state.closedTodoEntries = optionalLossyList<ClosedTodoEntry>(reader, "closedTodoEntries");
    state.rowFeedback = optionalLossyList<RowFeedback>(reader, "rowFeedback");
    state.suppressedRowSignatures = optionalLossyList<SuppressedRowSignature>(reader, "suppressedRowSignatures");
    state.memories = optionalLossyList<MemoryRecord>(reader, "memories");
    state.conversation = optionalLossyList<ChatMessage>(reader, "conversation");
    state.appliedChangeSummariesByMessageID =
        readMessageKeyedMap<std::vector<std::string>>(reader, "appliedChangeSummariesByMessageID");
    state.appliedChangeReferencesByMessageID = readReferences(reader);
    state.accountedWindowEnd = reader.decodeIfPresent<Date>("accountedWindowEnd");
    state.fourHourAccountedThrough = reader.decodeIfPresent<Date>("fourHourAccountedThrough");
    state.dayAccountedThrough = reader.decodeIfPresent<Date>("dayAccountedThrough");
    state.weekAccountedThrough = reader.decodeIfPresent<Date>("weekAccountedThrough");
    state.taskPassAccountedThrough = reader.decodeIfPresent<Date>("taskPassAccountedThrough");
    state.accountBackfillCompletedAt = reader.decodeIfPresent<Date>("accountBackfillCompletedAt");
    state.watchVerdicts = optionalLossyList<WatchVerdictFact>(reader, "watchVerdicts");
    state.evidenceDelivery = reader.decodeOr<EvidenceDeliveryState>("evidenceDelivery", {});
    state.workstreamMap = reader.decodeOr<WorkstreamMap>("effortMap", {});
    state.rowReview = reader.decodeIfReadable<RowReviewState>("rowReview").value_or(RowReviewState{});
    state.loginItemReminder =
        reader.decodeIfReadable<LoginItemReminderState>("loginItemReminder").value_or(LoginItemReminderState{});
    std::vector<AgentActivityEntry> activity = optionalLossyList<AgentActivityEntry>(reader, "agentActivity");
    keepFirst(activity, agentActivityLimit);
    state.agentActivity = std::move(activity);
    return TarvikState(std::move(state));
}

Json TarvikState::encode(const JsonEncoder& encoder) const {
    Json object = encodeOmittingRows(encoder);
    object["pendingThreads"] = encodedEach(encoder, pendingThreads);
    return object;
}

Json TarvikState::encodeOmittingRows(const JsonEncoder& encoder) const {
    Json object = Json::object();
    encoder.put(object, "version", version);
    encoder.put(object, "preferences", preferences);
    object["pendingThreads"] = Json::array();
    encoder.put(object, "heldWorkCandidates", heldWorkCandidates);
    encoder.put(object, "tracks", tracks);
    encoder.put(object, "todoEntries", todoEntries);
    encoder.put(object, "closedTodoEntries", closedTodoEntries);
    encoder.put(object, "rowFeedback", rowFeedback);
    encoder.put(object, "suppressedRowSignatures", suppressedRowSignatures);
    object["appliedChangeSummariesByMessageID"] = writeMessageKeyedMap(encoder, appliedChangeSummariesByMessageID);
    object["appliedChangeReferencesByMessageID"] = writeMessageKeyedMap(encoder, appliedChangeReferencesByMessageID);
    encoder.putIfPresent(object, "accountedWindowEnd", accountedWindowEnd);
    encoder.putIfPresent(object, "fourHourAccountedThrough", fourHourAccountedThrough);
    encoder.putIfPresent(object, "dayAccountedThrough", dayAccountedThrough);
    encoder.putIfPresent(object, "weekAccountedThrough", weekAccountedThrough);
    encoder.putIfPresent(object, "taskPassAccountedThrough", taskPassAccountedThrough);
    encoder.putIfPresent(object, "accountBackfillCompletedAt", accountBackfillCompletedAt);
    encoder.put(object, "watchVerdicts", watchVerdicts);
    encoder.put(object, "evidenceDelivery", evidenceDelivery);
    encoder.put(object, "effortMap", workstreamMap);
    encoder.put(object, "rowReview", rowReview);
    encoder.put(object, "loginItemReminder", loginItemReminder);
    if (!agentActivity.empty()) object["agentActivity"] = encodedEach(encoder, agentActivity);
    return object;
}

}  // namespace tarvik
