#pragma once

// The agent tools with their JSON form (as their wire names); the list itself is the protocol's.

#include "agent_protocol/agent_tool.hpp"
#include "foundation/json.hpp"
