#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <condition_variable>
#include <fstream>

#include <gtest/gtest.h>

#include "agent_protocol/agent_socket.hpp"
#include "agents/agent_socket_server.hpp"
#include "foundation/timer_service.hpp"
#include "mcp/client_transport.hpp"
#include "mcp/mcp_server.hpp"
#include "mcp/tool_catalog.hpp"
#include "support/mcp_client.hpp"
#include "support/queue_executor.hpp"
#include "support/temp_data_folder.hpp"

namespace tarvik {
namespace {

using Json = nlohmann::json;

// The application's side, served by the test: replies by tool, and remembers every line.
class ScriptedApplication final : public AgentRequestHandling {
public:
    std::string answer(std::string_view line, const AgentPeer&) override {
        const auto request = AgentMessages::decodeRequest(line);
        {
            std::lock_guard lock(mutex);
            lines.emplace_back(line);
        }
        changed.notify_all();
        if (!request) return AgentMessages::errorLine("The arguments do not match the tool's input.");
        if (request->hello) return AgentMessages::resultLine("hello");
        const std::string tool = request->tool.value_or("");
        if (tool == "mark_done") return AgentMessages::errorLine("No open task has that id.");
        if (tool == "put_back") return R"({"error":7})";
        if (tool == "list_done") return "[1,2]";
        if (tool == "get_task") return AgentMessages::resultLine("a/b \"quoted\"");
        return AgentMessages::resultLine({{"tool", tool}, {"arguments", request->arguments}, {"b", 1}, {"a", 2}});
    }

    // The lines so far, read under the lock they are appended under.
    std::vector<std::string> received() {
        std::lock_guard lock(mutex);
        return lines;
    }

    bool waitForLines(size_t count) {
        std::unique_lock lock(mutex);
        return changed.wait_for(lock, std::chrono::seconds(20), [&] { return lines.size() >= count; });
    }

    std::mutex mutex;
    std::condition_variable changed;
    std::vector<std::string> lines;
};

using Client = testing::McpClient;
using testing::mcpResultText;

class McpProgramTest : public ::testing::Test {
protected:
    Environment environment() const {
        return {{"HOME", temp.path().string()},
                {"TARVIK_DATA_DIRECTORY", data.string()},
                {"XDG_DATA_DIRS", (temp / "nothing").string()},
                {"PATH", "/usr/bin:/bin"}};
    }
    void serve() {
        server = AgentSocketServer::start(AgentSocket::path(data), application, mainThread, timers);
    }

    testing::TempDataFolder temp;
    std::filesystem::path data = temp / "data";
    std::shared_ptr<ScriptedApplication> application = std::make_shared<ScriptedApplication>();
    testing::QueueExecutor mainThread;
    SystemTimerService timers;
    std::unique_ptr<AgentSocketServer> server;
};

TEST_F(McpProgramTest, SessionOverARealSocket) {
    serve();
    Client client(TARVIK_MCP, environment());
    const Json initialized = client.request(
        1, "initialize",
        {{"protocolVersion", "2025-03-26"},
         {"capabilities", {{"experimental", {{"x", 1}}}, {"roots", Json::object()}}},
         {"clientInfo", {{"name", "scripted"}, {"version", "1"}}}});
    EXPECT_EQ(initialized["id"], 1);
    EXPECT_EQ(initialized["result"]["protocolVersion"], "2025-03-26");
    EXPECT_EQ(initialized["result"]["serverInfo"]["name"], "tarvik");
    EXPECT_EQ(initialized["result"]["serverInfo"]["title"], "Tarvik");
    EXPECT_EQ(initialized["result"]["capabilities"], Json::parse(R"({"tools":{"listChanged":false}})"));
    EXPECT_EQ(initialized["result"]["instructions"], McpServer::instructions());
    client.send({{"jsonrpc", "2.0"}, {"method", "notifications/initialized"}});
    // The hello reaches the application on its own.
    ASSERT_TRUE(application->waitForLines(1));
    EXPECT_EQ(application->received().front(), AgentMessages::helloLine);

    const Json listed = client.request(2, "tools/list", {{"cursor", "ignored"}});
    EXPECT_EQ(listed["result"]["tools"], ToolCatalog::tools());
    EXPECT_FALSE(listed["result"].contains("nextCursor"));

    // Every tool reaches the application; its reply becomes the tool's result.
    int id = 10;
    for (const auto& [tool, name] : tarvikEnumNames(AgentTool{})) {
        const Json result = client.call(++id, std::string(name), tool == AgentTool::listTodo ? std::nullopt
                                                                                              : std::optional<Json>(Json{{"id", "A"}}));
        SCOPED_TRACE(std::string(name));
        switch (tool) {
            case AgentTool::markDone:
                EXPECT_EQ(result, McpServer::answer("No open task has that id.", true));
                break;
            case AgentTool::putBack:
                EXPECT_EQ(result, McpServer::answer("Tarvik sent an answer this helper cannot read.", true));
                break;
            case AgentTool::listDone:
                EXPECT_EQ(result, McpServer::answer("Tarvik sent an answer this helper cannot read.", true));
                break;
            case AgentTool::getTask: EXPECT_EQ(result, McpServer::answer(R"("a/b \"quoted\"")", false)); break;
            default: {
                EXPECT_EQ(result["isError"], false);
                const Json echoed = Json::parse(mcpResultText(result));
                EXPECT_EQ(echoed["tool"], name);
                const Json sent = tool == AgentTool::listTodo ? Json::object() : Json{{"id", "A"}};
                EXPECT_EQ(echoed["arguments"], sent);
                // Pretty-printed with sorted keys.
                EXPECT_LT(mcpResultText(result).find("\"a\": 2"), mcpResultText(result).find("\"b\": 1"));
            }
        }
    }
    EXPECT_EQ(application->received().size(), 15u);
    EXPECT_EQ(Json::parse(application->received()[1]), Json::parse(R"({"tool":"list_todo","arguments":{}})"));

    EXPECT_EQ(client.call(40, "drop_table"), McpServer::answer("Tarvik has no tool named drop_table.", true));
    EXPECT_EQ(application->received().size(), 15u);

    // Malformed and unknown requests get JSON-RPC errors; the session goes on.
    client.sendLine("{not json");
    EXPECT_EQ(client.next()["error"]["code"], -32700);
    EXPECT_EQ(client.request(41, "resources/list")["error"]["code"], -32601);
    EXPECT_EQ(client.request(42, "tools/call", {{"arguments", Json::object()}})["error"]["code"], -32602);
    client.sendLine(R"({"jsonrpc":"2.0","id":{"no":1},"method":"ping"})");
    EXPECT_EQ(client.next()["error"]["code"], -32600);
    EXPECT_EQ(client.request(43, "ping")["result"], Json::object());

    const std::optional<ChildExit> ended = client.finish();
    ASSERT_TRUE(ended);
    EXPECT_TRUE(ended->succeeded());
    EXPECT_TRUE(client.process().errorOutput().empty());
}

TEST_F(McpProgramTest, OpensTheApplicationWhenItIsNotRunning) {
    // An installation: tarvik-mcp with the application (the stand-in) beside it.
    const std::filesystem::path bin = temp / "bin";
    std::filesystem::create_directories(bin);
    std::filesystem::copy_file(TARVIK_MCP, bin / "tarvik-mcp");
    std::filesystem::copy_file(TARVIK_APP_STAND_IN, bin / "tarvik");
    Client client(bin / "tarvik-mcp", environment());
    const Json result = client.call(1, "list_tasks", Json{{"limit", 3}});
    std::ifstream pidFile(data / "stand-in.pid");
    pid_t standIn = 0;
    pidFile >> standIn;
    EXPECT_EQ(result["isError"], false) << result;
    EXPECT_EQ(Json::parse(mcpResultText(result))["arguments"], (Json{{"limit", 3}}));
    // The started application is no child of tarvik-mcp.
    EXPECT_TRUE(client.finish()->succeeded());
    ASSERT_GT(standIn, 0);
    ::kill(standIn, SIGTERM);
}

TEST_F(McpProgramTest, NothingToOpen) {
    Client client(TARVIK_MCP, environment());
    EXPECT_EQ(client.call(1, "list_todo"), McpServer::answer("Tarvik is not running. Open Tarvik and try again.", true));
    // A socket file nobody listens on is no application either.
    const std::string path = AgentSocket::path(data).string();
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
    ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ::close(fd);
    EXPECT_EQ(client.call(2, "list_todo"), McpServer::answer("Tarvik is not running. Open Tarvik and try again.", true));
    EXPECT_TRUE(client.finish()->succeeded());
}

TEST(AppConnection, ExchangesAndTheirFailures) {
    testing::TempDataFolder temp;
    const std::filesystem::path path = temp / "s.sock";
    const int listener = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
    ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ASSERT_EQ(::listen(listener, 8), 0);

    // The application answers in pieces, longer than one read, with bytes after the line feed.
    const std::string longReply = "{\"result\":\"" + std::string(100'000, 'r') + "\"}";
    std::thread application([&] {
        for (const std::string& reply : {longReply + "\nignored", std::string("partial")}) {
            const int connection = ::accept(listener, nullptr, nullptr);
            char buffer[256];
            ::read(connection, buffer, sizeof buffer);
            for (size_t at = 0; at < reply.size(); at += 30'000) {
                ::send(connection, reply.data() + at, std::min<size_t>(30'000, reply.size() - at), MSG_NOSIGNAL);
            }
            ::close(connection);
        }
    });
    const AppConnection connection(path);
    EXPECT_EQ(connection.exchange("{}"), AppConnection::Result(longReply));
    EXPECT_EQ(connection.exchange("{}"), AppConnection::Result(AppConnection::Failure::broken));
    application.join();

    // An application that accepts and never answers: the deadline ends the exchange.
    EXPECT_EQ(AppConnection(path, 0.05).exchange("{}"), AppConnection::Result(AppConnection::Failure::broken));
    ::close(listener);
    EXPECT_EQ(connection.exchange("{}"), AppConnection::Result(AppConnection::Failure::notRunning));
    const std::string tooLong = "/" + std::string(103, 'x');
    EXPECT_EQ(AppConnection(tooLong).exchange("{}"), AppConnection::Result(AppConnection::Failure::notRunning));
}

TEST(TarvikOpener, AFailedStartIsTriedAgainNextTime) {
    testing::TempDataFolder temp;
    const AppConnection connection(temp / "never.sock");
    // A launcher that hands over and exits, leaving a mark of each attempt, but no socket.
    TarvikOpener opener(AgentAppLaunch::Command{"/usr/bin/mktemp", {"-p", temp.path().string(), "attemptXXXX"}, true},
                        {}, connection, 0.3);
    EXPECT_FALSE(opener.openAndWait());
    EXPECT_FALSE(opener.openAndWait());
    size_t attempts = 0;
    for (const auto& entry : std::filesystem::directory_iterator(temp.path())) attempts += entry.path().filename().string().starts_with("attempt");
    EXPECT_EQ(attempts, 2u);
    EXPECT_FALSE(TarvikOpener(std::nullopt, {}, connection).openAndWait());
    EXPECT_FALSE(TarvikOpener(AgentAppLaunch::Command{temp / "missing"}, {}, connection, 0.3).openAndWait());
}

TEST(ClientTransport, OnlyExperimentalCapabilitiesOfInitializeAreDropped) {
    const std::string withExperimental =
        R"({"jsonrpc":"2.0","id":1,"method":"initialize","params":{"capabilities":{"experimental":{},"roots":{}},"clientInfo":{"name":"c"}}})";
    EXPECT_EQ(Json::parse(ClientTransport::withoutExperimentalCapabilities(withExperimental)),
              Json::parse(R"({"jsonrpc":"2.0","id":1,"method":"initialize","params":{"capabilities":{"roots":{}},"clientInfo":{"name":"c"}}})"));
    for (const char* unchanged : {
             R"({"jsonrpc":"2.0", "id":1,"method":"initialize","params":{"capabilities":{"roots":{}}}})",
             R"({"id":1,"method":"Initialize","params":{"capabilities":{"experimental":{}}}})",
             R"({"id":1,"method":"initialize","params":{"capabilities":null}})",
             R"([{"method":"initialize","params":{"capabilities":{"experimental":{}}}}])",
             "not json at all",
         }) {
        EXPECT_EQ(ClientTransport::withoutExperimentalCapabilities(unchanged), unchanged);
    }
}

TEST(McpServer, RepliesBecomeToolResults) {
    struct Case {
        const char* reply;
        Json expected;
    };
    const std::string unreadable = "Tarvik sent an answer this helper cannot read.";
    const Case cases[] = {
        {R"({"result":"text"})", McpServer::answer("\"text\"", false)},
        {R"({"result":{"b":1,"a":2}})", McpServer::answer("{\n  \"a\": 2,\n  \"b\": 1\n}", false)},
        {R"({"result":"x/y"})", McpServer::answer("\"x/y\"", false)},
        {R"({"error":"The request is too long."})", McpServer::answer("The request is too long.", true)},
        {R"({"error":7})", McpServer::answer(unreadable, true)},
        {R"({})", McpServer::answer("null", false)},
        {"[1]", McpServer::answer(unreadable, true)},
        {"not json", McpServer::answer(unreadable, true)},
    };
    for (const Case& c : cases) EXPECT_EQ(McpServer::resultOfReply(c.reply), c.expected) << c.reply;
}

TEST(ToolCatalog, Tools) {
    const Json& tools = ToolCatalog::tools();
    ASSERT_EQ(tools.size(), 14u);
    EXPECT_EQ(tools.front()["name"], "list_todo");
    EXPECT_EQ(tools.back()["name"], "read_work_log");
    EXPECT_EQ(tools[0]["inputSchema"],
              Json::parse(R"({"type":"object","properties":{},"required":[],"additionalProperties":false})"));
    EXPECT_EQ(tools[1]["inputSchema"]["required"], Json::array());
    EXPECT_EQ(tools[1]["inputSchema"]["properties"]["limit"]["minimum"], 1);
    EXPECT_EQ(tools[1]["inputSchema"]["properties"]["limit"]["maximum"], 200);
    EXPECT_EQ(tools[13]["inputSchema"]["properties"]["tier"]["enum"],
              Json::parse(R"(["ten_minute","four_hour","day","week"])"));
    for (const Json& tool : tools) {
        const bool reads = tool["annotations"]["readOnlyHint"];
        EXPECT_EQ(tool["annotations"].contains("destructiveHint"), !reads) << tool["name"];
        EXPECT_FALSE(tool["annotations"].contains("idempotentHint"));
        EXPECT_FALSE(tool.contains("title"));
        EXPECT_EQ(tool["annotations"]["openWorldHint"], false);
    }
    EXPECT_EQ(&ToolCatalog::tools(), &tools);
}

}  // namespace
}  // namespace tarvik
