#include "mcp/client_transport.hpp"

namespace tarvik::ClientTransport {

nlohmann::json parse(std::string_view message, bool& tooDeep) {
    tooDeep = false;
    nlohmann::json::parser_callback_t bound = [&tooDeep](int depth, nlohmann::json::parse_event_t, nlohmann::json&) {
        if (depth <= maximumDepth) return true;
        tooDeep = true;
        return false;
    };
    return nlohmann::json::parse(message.begin(), message.end(), bound, false);
}

std::string withoutExperimentalCapabilities(std::string_view message) {
    bool tooDeep = false;
    nlohmann::json parsed = parse(message, tooDeep);
    // A message too deep to read whole is the server's to refuse, as sent.
    if (tooDeep || parsed.is_discarded() || !parsed.is_object()) return std::string(message);
    const auto method = parsed.find("method");
    if (method == parsed.end() || *method != "initialize") return std::string(message);
    const auto params = parsed.find("params");
    if (params == parsed.end() || !params->is_object()) return std::string(message);
    const auto capabilities = params->find("capabilities");
    if (capabilities == params->end() || !capabilities->is_object() || !capabilities->contains("experimental")) {
        return std::string(message);
    }
    capabilities->erase("experimental");
    try {
        return parsed.dump();
    } catch (const nlohmann::json::exception&) {
        return std::string(message);
    }
}

}  // namespace tarvik::ClientTransport
