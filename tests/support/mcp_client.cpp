#include "support/mcp_client.hpp"

#include <gtest/gtest.h>

#include "foundation/clock.hpp"
#include "support/sanitizer_options.hpp"

namespace tarvik::testing {

namespace {

constexpr double replyLimit = 30;

}  // namespace

McpClient::McpClient(const std::filesystem::path& program, Environment environment) {
    process_ = ChildProcess::start({.executable = program,
                                    .environment = withSanitizerOptions(std::move(environment)),
                                    .input = ChildStream::pipe(),
                                    .output = ChildStream::pipe(),
                                    .errorOutput = ChildStream::pipe()});
}

McpClient::~McpClient() {
    if (process_ && !process_->hasExited()) process_->terminate(1);
}

void McpClient::sendLine(std::string_view line) { process_->writeInput(std::string(line) + "\n"); }

void McpClient::send(const Json& message) { sendLine(message.dump()); }

McpClient::Json McpClient::request(int id, const std::string& method, Json params) {
    send({{"jsonrpc", "2.0"}, {"id", id}, {"method", method}, {"params", std::move(params)}});
    return next();
}

McpClient::Json McpClient::call(int id, const std::string& tool, std::optional<Json> arguments) {
    Json params = {{"name", tool}};
    if (arguments) params["arguments"] = *arguments;
    const Json response = request(id, "tools/call", params);
    if (!response.contains("result")) ADD_FAILURE() << response.dump();
    return response.value("result", Json());
}

McpClient::Json McpClient::next() {
    const double deadline = SystemMonotonicClock().seconds() + replyLimit;
    while (buffered_.find('\n') == std::string::npos) {
        const auto end = process_->wait(deadline, {}, [&](std::string_view chunk) {
            buffered_ += chunk;
            return chunk.empty() || buffered_.find('\n') != std::string::npos;
        });
        if (end != ChildProcess::WaitEnd::woken) break;
        if (buffered_.find('\n') == std::string::npos) break;
    }
    const size_t feed = buffered_.find('\n');
    if (feed == std::string::npos) return nullptr;
    const Json line = Json::parse(buffered_.substr(0, feed));
    buffered_.erase(0, feed + 1);
    return line;
}

void McpClient::pump(double seconds) {
    process_->wait(SystemMonotonicClock().seconds() + seconds, {}, [&](std::string_view chunk) {
        buffered_ += chunk;
        return false;
    });
}

std::optional<ChildExit> McpClient::finish() {
    process_->closeInput();
    process_->wait(SystemMonotonicClock().seconds() + replyLimit);
    return process_->exit();
}

std::string mcpResultText(const nlohmann::json& result) { return result["content"][0]["text"].get<std::string>(); }

}  // namespace tarvik::testing
