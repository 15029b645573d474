#pragma once

// The model back end the person chose, kept in the preferences as its text.

#include <string_view>

#include "foundation/json.hpp"
#include "model/assistant_model.hpp"

namespace tarvik {

enum class AssistantSource { chatGPT, key, anthropic };
TARVIK_ENUM_NAMES(AssistantSource,
                  {AssistantSource::chatGPT, "chatgpt"},
                  {AssistantSource::key, "key"},
                  {AssistantSource::anthropic, "anthropic"});

namespace AssistantSources {

// True for every source that needs an API key (all but ChatGPT).
bool usesKey(AssistantSource source);
// The model id the back ends send; only an OpenRouter key depends on the person's model choice.
std::string_view model(AssistantSource source, AssistantModel openRouterModel);

}  // namespace AssistantSources

}  // namespace tarvik
