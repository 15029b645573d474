#include "prompts/brain_prompt_builder.hpp"

namespace tarvik {

std::string BrainPromptBuilder::prompt(const BrainRequest& request, const TarvikState& state, Date now,
                                       const std::optional<AnsweredMemoryLookup>& lookup) const {
    std::string text = lunaPrompt(request, state, now, lookup);
    if (model_ == AssistantModel::haiku) return HaikuPromptWording::applied(std::move(text), request);
    return text;
}

std::string BrainPromptBuilder::lunaPrompt(const BrainRequest& request, const TarvikState& state, Date now,
                                           const std::optional<AnsweredMemoryLookup>& lookup) const {
    switch (request.purpose) {
        case BrainPurpose::accountWriting: return accountPrompt(request, now);
        case BrainPurpose::rowReview: return rowReviewPrompt(request, now);
        case BrainPurpose::rowReviewConfirm: return rowReviewConfirmPrompt(request, now);
        case BrainPurpose::workstreamAccount: return workstreamAccountPrompt(request);
        case BrainPurpose::workstreamMapSeed: return workstreamMapSeedPrompt(request, now);
        case BrainPurpose::mapRevision: return mapRevisionPrompt(request, state);
        case BrainPurpose::shortNames: return shortNamePrompt(request, state);
        case BrainPurpose::mapFiling: return mapFilingPrompt(request, state, now);
        case BrainPurpose::areaFiling: return areaFilingPrompt(request, state, now);
        case BrainPurpose::chat:
        case BrainPurpose::threadDiscovery: break;
        default: return {};
    }
    const auto memories =
        MemoryIndex::relevant(request.userMessage.value_or(""), state.memories, relevantMemoryLimit, now);
    if (request.purpose == BrainPurpose::threadDiscovery) return discoveryPrompt(request, state, now, memories);
    return chatPrompt(request, state, now, memories, lookup);
}

}  // namespace tarvik
