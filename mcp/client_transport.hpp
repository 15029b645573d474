#pragma once

// Messages from the MCP client, one JSON-RPC message per line on standard input. An "initialize"
// request loses the "experimental" member of its capabilities before the server reads it;
// everything else passes byte for byte.

#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace tarvik::ClientTransport {

// Messages nest far less than this; deeper members are never walked.
inline constexpr int maximumDepth = 64;

// A client's message, parsed in linear time and without recursion. Members nested deeper than
// `maximumDepth` are left out, so the envelope and its id survive, and `tooDeep` is set.
// Discarded when the text is no JSON.
nlohmann::json parse(std::string_view message, bool& tooDeep);

std::string withoutExperimentalCapabilities(std::string_view message);

}  // namespace tarvik::ClientTransport
