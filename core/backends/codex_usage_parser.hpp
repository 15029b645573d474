#pragma once

// The token counts of a Codex call, read from the JSON event stream `codex exec --json` writes
// to its standard output.

#include <optional>
#include <string_view>

#include "backends/codex_usage_ledger.hpp"

namespace tarvik::CodexUsageParser {

// The sum of the "usage" of every "turn.completed" event, one JSON event per line; absent when
// no such event carries a usage. Lines that are not JSON or hold a member of the wrong type are
// skipped. Pure; never throws; linear in the stream's size.
std::optional<CodexTokenUsage> usage(std::string_view eventStream);

}  // namespace tarvik::CodexUsageParser
