#include "model/background_task_watch.hpp"

#include <utility>

#include "foundation/text.hpp"

namespace tarvik {

BackgroundTaskWatch BackgroundTaskWatch::make(Uuid id, std::string sourceEventID, std::string windowID,
                                              int32_t processIdentifier, std::string_view appName,
                                              std::string_view windowName, std::string_view taskDescription,
                                              std::string_view completionQuestion, std::optional<Uuid> relatedThreadID,
                                              Date createdAt, std::optional<int64_t> expectedMinutes,
                                              std::string_view lastCheckedText) {
    std::optional<Date> deadline;
    if (expectedMinutes) deadline = createdAt.addingSeconds(static_cast<double>(*expectedMinutes) * 60.0);
    BackgroundTaskWatch watch;
    watch.id = id;
    watch.sourceEventID = std::move(sourceEventID);
    watch.windowID = std::move(windowID);
    watch.processIdentifier = processIdentifier;
    watch.appName = text::prefixGraphemes(appName, maximumAppNameCharacters);
    watch.windowName = text::prefixGraphemes(windowName, maximumWindowNameCharacters);
    watch.taskDescription = text::prefixGraphemes(taskDescription, maximumTaskDescriptionCharacters);
    watch.completionQuestion = text::prefixGraphemes(completionQuestion, maximumCompletionQuestionCharacters);
    watch.relatedThreadID = relatedThreadID;
    watch.createdAt = createdAt;
    watch.deadline = deadline;
    watch.lastCheckedText = text::prefixGraphemes(lastCheckedText, maximumCheckedTextCharacters);
    return watch;
}

BackgroundWatchRuntimeItem BackgroundWatchRuntimeItem::of(const BackgroundTaskWatch& watch) {
    return BackgroundWatchRuntimeItem{watch.id, watch.appName, watch.windowName, watch.taskDescription};
}

BackgroundWatchProposal BackgroundWatchProposal::decode(const JsonReader& reader) {
    return BackgroundWatchProposal{
        .eventID = reader.decode<std::string>("eventID"),
        .windowID = reader.decode<std::string>("windowID"),
        .taskDescription = reader.decode<std::string>("taskDescription"),
        .completionQuestion = reader.decode<std::string>("completionQuestion"),
        .expectedMinutes = reader.decodeIfPresent<int64_t>("expectedMinutes"),
        .relatedThreadID = reader.decodeIfPresent<std::string>("relatedThreadID"),
    };
}

Json BackgroundWatchProposal::encode(const JsonEncoder& encoder) const {
    Json object = Json::object();
    encoder.put(object, "eventID", eventID);
    encoder.put(object, "windowID", windowID);
    encoder.put(object, "taskDescription", taskDescription);
    encoder.put(object, "completionQuestion", completionQuestion);
    encoder.putIfPresent(object, "expectedMinutes", expectedMinutes);
    encoder.putIfPresent(object, "relatedThreadID", relatedThreadID);
    return object;
}

BackgroundWatchChange BackgroundWatchChange::decode(const JsonReader& reader) {
    return BackgroundWatchChange{reader.decode<std::string>("id"),
                                 reader.decode<BackgroundWatchChangeAction>("action")};
}

Json BackgroundWatchChange::encode(const JsonEncoder& encoder) const {
    Json object = Json::object();
    encoder.put(object, "id", id);
    encoder.put(object, "action", action);
    return object;
}

WatchVerdictFact::WatchVerdictFact(WatchVerdictFactFields fields) : WatchVerdictFactFields(std::move(fields)) {
    taskDescription = text::prefixGraphemes(taskDescription, BackgroundTaskWatch::maximumTaskDescriptionCharacters);
    appName = text::prefixGraphemes(appName, BackgroundTaskWatch::maximumAppNameCharacters);
    windowName = text::prefixGraphemes(windowName, BackgroundTaskWatch::maximumWindowNameCharacters);
    outcomeSentence = text::prefixGraphemes(outcomeSentence, maximumOutcomeSentenceCharacters);
}

WatchVerdictFact WatchVerdictFact::decode(const JsonReader& reader) {
    WatchVerdictFact fact;
    static_cast<WatchVerdictFactFields&>(fact) = {
        .id = reader.decode<Uuid>("id"),
        .watchID = reader.decode<Uuid>("watchID"),
        .relatedThreadID = reader.decodeIfPresent<Uuid>("relatedThreadID"),
        .taskDescription = reader.decode<std::string>("taskDescription"),
        .appName = reader.decode<std::string>("appName"),
        .windowName = reader.decode<std::string>("windowName"),
        .outcome = reader.decode<WatchVerdictOutcome>("outcome"),
        .outcomeSentence = reader.decode<std::string>("outcomeSentence"),
        .recordedAt = reader.decode<Date>("recordedAt"),
    };
    return fact;
}

Json WatchVerdictFact::encode(const JsonEncoder& encoder) const {
    Json object = Json::object();
    encoder.put(object, "id", id);
    encoder.put(object, "watchID", watchID);
    encoder.putIfPresent(object, "relatedThreadID", relatedThreadID);
    encoder.put(object, "taskDescription", taskDescription);
    encoder.put(object, "appName", appName);
    encoder.put(object, "windowName", windowName);
    encoder.put(object, "outcome", outcome);
    encoder.put(object, "outcomeSentence", outcomeSentence);
    encoder.put(object, "recordedAt", recordedAt);
    return object;
}

}  // namespace tarvik
