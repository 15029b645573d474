#pragma once

// Answers every line on the agent socket with one error sentence, on the server's thread: no
// state, no main thread. While start-up waits for the person, agents learn why Tarvik does not
// answer them yet.

#include <optional>
#include <string>
#include <string_view>

#include "agent_protocol/agent_messages.hpp"
#include "agents/agent_socket_server.hpp"

namespace tarvik {

class AgentStandingReply final : public AgentRequestHandling {
public:
    explicit AgentStandingReply(std::string_view sentence) : line_(AgentMessages::errorLine(sentence)) {}
    std::string answer(std::string_view, const AgentPeer&) override { return line_; }
    std::optional<std::string> replyWithoutState(std::string_view) const override { return line_; }

private:
    std::string line_;
};

}  // namespace tarvik
