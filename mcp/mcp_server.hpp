#pragma once

// tarvik-mcp's Model Context Protocol server: JSON-RPC 2.0, one message per line on standard
// input and output. It answers initialize, ping and tools/list itself and forwards each tool
// call to the application as one request line, opening the application when nothing answers.
// Tool calls and hellos run on a few worker threads, a handful at once, each answered when it
// finishes; the reader keeps answering (ping, tools/list) while calls wait for the application.

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "mcp/app_connection.hpp"
#include "mcp/tarvik_opener.hpp"

namespace tarvik {

class McpServer {
public:
    static constexpr std::string_view name = "tarvik";
    static constexpr std::string_view title = "Tarvik";
    static const std::string& instructions();
    // Protocol versions this server serves in full, newest first. Versions that require
    // JSON-RPC batches are not among them.
    static const std::vector<std::string>& protocolVersions();
    // The longest message read from the client; a longer line is answered as a parse error.
    static constexpr size_t maximumMessageBytes = 8 * 1024 * 1024;
    // How long a hello may take; it never holds up the calls after it for long.
    static constexpr double helloDeadline = 5;
    // How many tool calls and hellos run at once; later ones wait for a worker.
    static constexpr size_t concurrentCalls = 4;

    McpServer(AppConnection connection, TarvikOpener& opener, std::string version);
    ~McpServer();
    McpServer(const McpServer&) = delete;
    McpServer& operator=(const McpServer&) = delete;

    // Serves until `input` ends, then waits for the calls running and waiting. False when
    // writing to `output` failed.
    bool run(int input, int output);

    // One message from the client (after the transport's filter); what to answer now, if
    // anything. Tool calls are answered later, through `send`.
    std::optional<nlohmann::json> handle(std::string_view message);

    // The result of one tool call; blocks on the application.
    nlohmann::json callTool(std::string_view toolName, const nlohmann::json& arguments);

    // A tool result: one text item and the error flag.
    static nlohmann::json answer(std::string text, bool isError);
    // The tool result of the application's reply line.
    static nlohmann::json resultOfReply(std::string_view reply);

private:
    void post(std::function<void()> job);
    void work(std::stop_token stop);
    void send(const nlohmann::json& message);
    // The application's answer to one request line, opening the application when nothing
    // answers; an error result when it cannot be had.
    nlohmann::json exchange(const std::string& body);

    AppConnection connection_;
    TarvikOpener& opener_;
    std::string version_;

    std::mutex outputMutex_;
    int output_ = -1;
    bool outputFailed_ = false;

    std::mutex jobsMutex_;
    std::condition_variable_any jobsChanged_;
    std::deque<std::function<void()>> jobs_;
    bool inputEnded_ = false;
    std::vector<std::jthread> workers_;
};

}  // namespace tarvik
