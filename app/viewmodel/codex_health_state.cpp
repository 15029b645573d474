#include "viewmodel/codex_health_state.hpp"

namespace tarvik {

std::string_view assistantModelName(AssistantModel model) {
    return model == AssistantModel::luna ? "GPT-6 Luna" : "Claude Haiku 5.5";
}

std::string OpenRouterModelProblem::line() const {
    const AssistantModel other = model == AssistantModel::luna ? AssistantModel::haiku : AssistantModel::luna;
    switch (kind) {
        case Kind::blocked:
            return "OpenRouter blocks " + std::string(assistantModelName(model)) + " for this key. Pick " +
                   std::string(assistantModelName(other)) + ".";
        case Kind::removed:
            return "OpenRouter no longer offers " + std::string(assistantModelName(model)) + ". Pick " +
                   std::string(assistantModelName(other)) + ".";
        case Kind::bothBlocked:
            break;
    }
    return "This key cannot use GPT-6 Luna or Claude Haiku 5.5. Change the key's rules at OpenRouter.";
}

}  // namespace tarvik
