#pragma once

// Messages from the MCP client, one JSON-RPC message per line on standard input. An "initialize"
// request loses the "experimental" member of its capabilities before the server reads it;
// everything else passes byte for byte.

#include <string>
#include <string_view>

namespace tarvik::ClientTransport {

std::string withoutExperimentalCapabilities(std::string_view message);

}  // namespace tarvik::ClientTransport
