#pragma once

// An agent application's side of tarvik-mcp: starts the program with pipes and speaks JSON-RPC
// to it, one line per message.

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "foundation/child_process.hpp"
#include "foundation/environment.hpp"

namespace tarvik::testing {

class McpClient {
public:
    using Json = nlohmann::json;

    // Starts `program` with exactly `environment`, plus the sanitizer settings this test runs with;
    // this process is its parent.
    McpClient(const std::filesystem::path& program, Environment environment);
    // Stops the program when it still runs.
    ~McpClient();
    McpClient(const McpClient&) = delete;
    McpClient& operator=(const McpClient&) = delete;

    void sendLine(std::string_view line);
    void send(const Json& message);
    // Sends a request and answers the next line the program writes.
    Json request(int id, const std::string& method, Json params = Json::object());
    // A tools/call request: its result, a failure of the test when the response has none.
    Json call(int id, const std::string& tool, std::optional<Json> arguments = {});
    // The next line the program writes, waiting up to 30 seconds; null when it ends without one.
    Json next();
    // Hands the program what was sent and keeps what it writes for `next`, for `seconds`.
    void pump(double seconds);
    // Closes the program's input and waits up to 30 seconds for it to end.
    std::optional<ChildExit> finish();
    const ChildProcess& process() const { return *process_; }

private:
    std::shared_ptr<ChildProcess> process_;
    std::string buffered_;
};

// The text of a tool result's first content item.
std::string mcpResultText(const nlohmann::json& result);

}  // namespace tarvik::testing
