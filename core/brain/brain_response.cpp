#include "brain/brain_response.hpp"

#include "brain/answer_json.hpp"

namespace tarvik {

BrainResponse BrainResponse::decode(const JsonReader& reader) {
    reader.expectObject();
    BrainResponse response;
    response.reply = reader.decode<std::string>("reply");
    response.mood = reader.decodeIfPresent<PetMood>("mood");
    response.memoryUpserts = reader.decode<std::vector<MemoryUpsert>>("memoryUpserts");
    response.memoryForgetIDs = reader.decode<std::vector<std::string>>("memoryForgetIDs");
    response.threadChanges = reader.decode<std::vector<ThreadChange>>("threadChanges");
    response.decisionAudits = reader.decodeOr<std::vector<DecisionAudit>>("decisionAudits", {});
    response.preferenceChanges = reader.decode<std::vector<PreferenceChange>>("preferenceChanges");
    response.todoChanges = reader.decodeOr<std::vector<TodoChange>>("todoChanges", {});
    response.priorityChanges = reader.decodeOr<std::vector<PriorityChange>>("priorityChanges", {});
    response.backgroundWatchChanges = reader.decode<std::vector<BackgroundWatchChange>>("backgroundWatchChanges");
    response.backgroundWatchProposals =
        reader.decode<std::vector<BackgroundWatchProposal>>("backgroundWatchProposals");
    response.detectedThreads = reader.decode<std::vector<DetectedThread>>("detectedThreads");
    response.trackChanges = reader.decode<std::vector<TrackChange>>("trackChanges");
    response.clearHistory = reader.decodeIfPresent<ClearHistoryMutation>("clearHistory");
    response.memoryLookup = reader.decodeIfPresent<std::string>("memoryLookup");
    response.account = reader.decodeIfPresent<ProposedAccount>("account");
    return response;
}

BrainResponse BrainResponses::decode(BrainPurpose purpose, std::string_view text) {
    return decodeDocument(purpose, AnswerJson::parse(text));
}

namespace {

template <class T>
T decodeAnswer(const Json& answer) {
    const JsonReader reader(answer);
    reader.expectObject();
    return reader.read<T>();
}

}  // namespace

BrainResponse BrainResponses::decodeDocument(BrainPurpose purpose, const Json& answer) {
    BrainResponse response;
    switch (purpose) {
        case BrainPurpose::chat:
            return decodeAnswer<BrainResponse>(answer);
        case BrainPurpose::threadDiscovery:
        case BrainPurpose::accountWriting:
            response = decodeAnswer<BrainResponse>(answer);
            response.memoryLookup = std::nullopt;
            return response;
        case BrainPurpose::workstreamAccount:
            response.workstreamAccountAnswer = decodeAnswer<WorkstreamAccountAnswer>(answer);
            return response;
        case BrainPurpose::workstreamMapSeed:
            response.workstreamMapAnswer = decodeAnswer<WorkstreamMapAnswer>(answer);
            return response;
        case BrainPurpose::mapRevision:
            response.workstreamMapPlacementAnswer = decodeAnswer<WorkstreamMapPlacementAnswer>(answer);
            return response;
        case BrainPurpose::shortNames:
            response.shortNamesAnswer = decodeAnswer<ShortNamesAnswer>(answer);
            return response;
        case BrainPurpose::mapFiling:
            response.mapFilingAnswer = decodeAnswer<MapFilingAnswer>(answer);
            return response;
        case BrainPurpose::areaFiling:
            response.areaFilingAnswer = decodeAnswer<AreaFilingAnswer>(answer);
            return response;
        case BrainPurpose::rowReview:
            response.rowReviewAnswer = decodeAnswer<RowReviewAnswer>(answer);
            return response;
        case BrainPurpose::rowReviewConfirm:
            response.rowReviewConfirmAnswer = decodeAnswer<RowReviewConfirmAnswer>(answer);
            return response;
    }
    throw DecodingError({}, "unknown purpose");
}

}  // namespace tarvik
