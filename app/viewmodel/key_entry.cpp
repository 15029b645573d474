#include "viewmodel/key_entry.hpp"

#include "foundation/text.hpp"

namespace tarvik {

std::optional<TypedKey> TypedKey::classify(std::string_view text) {
    std::string trimmed = text::trimmingWhiteSpaceAndNewlines(text);
    if (AnthropicKey::looksValid(trimmed)) return TypedKey{Vendor::anthropic, std::move(trimmed)};
    if (OpenRouterKey::looksValid(trimmed)) return TypedKey{Vendor::openRouter, std::move(trimmed)};
    return std::nullopt;
}

std::string KeyEntry::line(KeyEntryError error) {
    switch (error) {
        case KeyEntryError::notAKey:
            return "That is not a key. A key starts with " + std::string(anthropicPrefix) + " or " +
                   std::string(openRouterPrefix) + ".";
        case KeyEntryError::rejected: return "This key does not work.";
        case KeyEntryError::noCredit: return "This key has no credit left.";
        case KeyEntryError::unreachable: return "Could not reach the service.";
        case KeyEntryError::notSaved: return "Tarvik could not save the key in the keyring.";
    }
    return {};
}

std::string OpenRouterModelSwitchFailure::line() const {
    if (const auto* key = std::get_if<Key>(&value)) return KeyEntry::line(key->error);
    const OpenRouterModelProblem& problem = std::get<Problem>(value).problem;
    const std::string_view tried = assistantModelName(problem.model);
    const std::string_view kept =
        assistantModelName(problem.model == AssistantModel::luna ? AssistantModel::haiku : AssistantModel::luna);
    switch (problem.kind) {
        case OpenRouterModelProblem::Kind::blocked:
            return "This key cannot use " + std::string(tried) + ". Tarvik still uses " + std::string(kept) + ".";
        case OpenRouterModelProblem::Kind::removed:
            return "OpenRouter no longer offers " + std::string(tried) + ". Tarvik still uses " + std::string(kept) + ".";
        case OpenRouterModelProblem::Kind::bothBlocked: break;
    }
    return problem.line();
}

}  // namespace tarvik
