#include <cstddef>
#include <cstdint>
#include <string_view>

#include "agent_protocol/agent_messages.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view line(reinterpret_cast<const char*>(data), size);
    if (auto request = tarvik::AgentMessages::decodeRequest(line)) {
        if (request->tool) tarvik::AgentTools::named(*request->tool);
        tarvik::AgentMessages::resultLine(request->arguments);
    }
    tarvik::AgentMessages::decodeReply(line);
    return 0;
}
