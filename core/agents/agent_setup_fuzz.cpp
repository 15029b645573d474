// Texts the agents' own tools write, through the connection check's readers: every catalogue
// entry's JSON configuration file and Codex's printed list of MCP servers. Every text gets a
// judgement (unreadable text cannot be checked), never a crash or an exception.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "agents/agent_app_catalog.hpp"
#include "agents/agent_setup.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace tarvik;
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    constexpr std::string_view helper = "/usr/bin/tarvik-mcp";
    for (const AgentAppCatalog::Entry& entry : AgentAppCatalog::entries()) {
        if (entry.setup.kind != AgentAppCatalog::Setup::Kind::jsonFile) continue;
        const AgentSetup judged = AgentSetup::fileState(input, entry.setup, helper);
        if (judged.kind == AgentSetup::Kind::oldPath && judged.text == helper) std::abort();
    }
    const AgentSetup listed = AgentSetup::codexState(input, helper);
    if (listed.kind == AgentSetup::Kind::oldPath && listed.text == helper) std::abort();
    return 0;
}
