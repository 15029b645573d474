#pragma once

// Reading a tool's "arguments" object as sent by an agent: every value is outside input, read
// strictly (texts as texts, integers as whole numbers, ids in the 36-character form), and any
// value of the wrong shape is a mismatch the agent is told about in one sentence.

#include <cstdint>
#include <exception>
#include <optional>
#include <string>
#include <string_view>

#include "agents/agent_work_log.hpp"
#include "foundation/json.hpp"

namespace tarvik::AgentBridgeArguments {

// The arguments do not match the tool's input.
struct Mismatch {};

// The arguments as an object; a mismatch for anything else, a missing object included.
const Json& object(const Json& arguments);
std::string text(const Json& arguments, std::string_view key);
// Absent or null give nothing.
std::optional<std::string> optionalText(const Json& arguments, std::string_view key);
// Whole numbers only; one beyond the 64-bit range is read as the nearest value in it.
std::optional<int64_t> optionalInteger(const Json& arguments, std::string_view key);
int64_t integer(const Json& arguments, std::string_view key);
Uuid id(const Json& arguments, std::string_view key = "id");

// The work-log read's tier, start and end checked into a query; throws the bridge's refusal
// with the sentence that says what to send instead.
AgentWorkLog::Query workLogQuery(const Json& arguments);

// The reply line for a failed call: a refusal's sentence, the mismatch sentence, or "Tarvik
// could not answer: " and what went wrong.
std::string failureLine(std::exception_ptr failure);

}  // namespace tarvik::AgentBridgeArguments
