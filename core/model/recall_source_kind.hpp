#pragma once

#include "foundation/json.hpp"

namespace tarvik {

// Where a recall hit, or a remembered fact's evidence item, comes from.
enum class RecallSourceKind { message, memory, account };

TARVIK_ENUM_NAMES(RecallSourceKind,
                  {RecallSourceKind::message, "message"},
                  {RecallSourceKind::memory, "memory"},
                  {RecallSourceKind::account, "account"});

}  // namespace tarvik
