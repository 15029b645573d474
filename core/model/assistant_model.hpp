#pragma once

// The model family a brain call talks to.

#include "foundation/json.hpp"

namespace tarvik {

enum class AssistantModel { luna, haiku };
TARVIK_ENUM_NAMES(AssistantModel, {AssistantModel::luna, "luna"}, {AssistantModel::haiku, "haiku"});

}  // namespace tarvik
