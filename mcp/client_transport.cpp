#include "mcp/client_transport.hpp"

#include <nlohmann/json.hpp>

namespace tarvik::ClientTransport {

std::string withoutExperimentalCapabilities(std::string_view message) {
    nlohmann::json parsed = nlohmann::json::parse(message, nullptr, false);
    if (parsed.is_discarded() || !parsed.is_object()) return std::string(message);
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
