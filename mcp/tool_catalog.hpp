#pragma once

// The tools tarvik-mcp lists, answered without asking the application: one for each agent tool,
// in catalogue order, with its description, input schema and hints.

#include <map>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "agent_protocol/agent_tool.hpp"

namespace tarvik::ToolCatalog {

// The 14 tool records as the tools/list result carries them; built once.
const nlohmann::json& tools();
nlohmann::json tool(AgentTool tool);
// {"type":"object","properties":…,"required":…,"additionalProperties":false}
nlohmann::json schema(const std::map<std::string, nlohmann::json>& properties, const std::vector<std::string>& required);
// The property schema of every tool that takes a task.
const nlohmann::json& id();

}  // namespace tarvik::ToolCatalog
