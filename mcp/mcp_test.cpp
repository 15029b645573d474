#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <fstream>
#include <functional>
#include <set>
#include <sstream>
#include <thread>

#include <gtest/gtest.h>

#include "agent_protocol/agent_app_launch.hpp"
#include "agent_protocol/agent_socket.hpp"
#include "agents/agent_socket_server.hpp"
#include "foundation/timer_service.hpp"
#include "mcp/client_transport.hpp"
#include "lifecycle/data_folder_lock.hpp"
#include "mcp/mcp_server.hpp"
#include "mcp/running_copy.hpp"
#include "mcp/session_environment.hpp"
#include "mcp/tool_catalog.hpp"
#include "support/mcp_client.hpp"
#include "support/queue_executor.hpp"
#include "support/temp_data_folder.hpp"
#include "support/test_desktop.hpp"
#include "support/user_manager_stand_in.hpp"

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
        // No user manager answers in this runtime folder.
        return {{"HOME", temp.path().string()},
                {"TARVIK_DATA_DIRECTORY", data.string()},
                {"XDG_DATA_DIRS", (temp / "nothing").string()},
                {"XDG_RUNTIME_DIR", (temp / "nothing").string()},
                {"PATH", "/usr/bin:/bin"}};
    }
    // An installation: tarvik-mcp with `application` beside it as the application.
    std::filesystem::path install(const std::filesystem::path& application) {
        const std::filesystem::path bin = temp / "bin";
        std::filesystem::create_directories(bin);
        std::filesystem::copy_file(TARVIK_MCP, bin / "tarvik-mcp");
        std::filesystem::copy_file(application, bin / "tarvik");
        return bin / "tarvik-mcp";
    }
    pid_t standInProcess() const {
        pid_t process = 0;
        std::ifstream(data / "stand-in.pid") >> process;
        return process;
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
        {{"protocolVersion", "2025-06-18"},
         {"capabilities", {{"experimental", {{"x", 1}}}, {"roots", Json::object()}}},
         {"clientInfo", {{"name", "scripted"}, {"version", "1"}}}});
    EXPECT_EQ(initialized["id"], 1);
    EXPECT_EQ(initialized["result"]["protocolVersion"], "2025-06-18");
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
    Environment withDisplay = environment();
    withDisplay["DISPLAY"] = ":99";
    Client client(install(TARVIK_APP_STAND_IN), withDisplay);
    const Json result = client.call(1, "list_tasks", Json{{"limit", 3}});
    const pid_t standIn = standInProcess();
    EXPECT_EQ(result["isError"], false) << result;
    EXPECT_EQ(Json::parse(mcpResultText(result))["arguments"], (Json{{"limit", 3}}));
    ASSERT_GT(standIn, 0);
    // The started application is no child of tarvik-mcp, and outlives it.
    std::string stat;
    std::getline(std::ifstream("/proc/" + std::to_string(standIn) + "/stat"), stat);
    EXPECT_NE(stat.substr(stat.rfind(')') + 4).find(std::to_string(client.process().pid()) + " "), 0u);
    // It knows that an agent started it, not the person.
    std::ifstream environ("/proc/" + std::to_string(standIn) + "/environ");
    const std::string started((std::istreambuf_iterator<char>(environ)), std::istreambuf_iterator<char>());
    EXPECT_NE(started.find(std::string(AgentAppLaunch::agentStartVariable) + "=1" + '\0'), std::string::npos);
    EXPECT_TRUE(client.finish()->succeeded());
    EXPECT_EQ(::kill(standIn, 0), 0);
    ::kill(standIn, SIGTERM);
}

// The data folder lies in a folder everyone may write to, as a bare tmpfs is: the application
// makes no socket there and says why, and the agent hears the same at once instead of waiting for
// a socket that never comes.
TEST_F(McpProgramTest, ASocketFolderThatIsNotPrivateIsNamed) {
    const std::filesystem::path shared = temp / "shared";
    std::filesystem::create_directory(shared);
    ASSERT_EQ(::chmod(shared.c_str(), 01777), 0);
    data = shared / "data";
    try {
        serve();
        FAIL() << "the socket was made in a folder others may write to";
    } catch (const AgentSocketError& error) {
        EXPECT_EQ(error.kind(), AgentSocketError::Kind::folderNotPrivate);
        EXPECT_NE(std::string(error.what()).find("the socket's folder is not private: other users may write to " +
                                                 shared.string()),
                  std::string::npos)
            << error.what();
    }
    Environment withDisplay = environment();
    withDisplay["DISPLAY"] = ":99";
    Client client(install(TARVIK_APP_STAND_IN), withDisplay);
    const auto asked = std::chrono::steady_clock::now();
    const Json result = client.call(1, "list_todo");
    EXPECT_EQ(result["isError"], true);
    EXPECT_EQ(mcpResultText(result).find("Tarvik cannot open its agent socket because the socket's folder is not "
                                         "private: other users may write to " + shared.string() + ". "),
              0u)
        << result;
    EXPECT_LT(std::chrono::steady_clock::now() - asked, std::chrono::seconds(3));
    EXPECT_FALSE(std::filesystem::exists(data / "stand-in.pid")) << "nothing was opened";
    EXPECT_TRUE(client.finish()->succeeded());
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

TEST(TarvikOpener, OneFailedStartAndItGivesUp) {
    using Outcome = TarvikOpener::Outcome;
    struct Case {
        const char* name;
        // The command, given the folder where it may leave a mark of each attempt.
        std::function<std::optional<AgentAppLaunch::Command>(const std::filesystem::path&)> command;
        Outcome first;
        size_t attempts;
    };
    const Case cases[] = {
        // A launcher that hands over and exits, leaving a mark but no socket: the time-out.
        {"no socket in time",
         [](const std::filesystem::path& folder) {
             return AgentAppLaunch::Command{"/usr/bin/mktemp", {"-p", folder.string(), "attemptXXXX"}, true};
         },
         Outcome::notRunning, 1},
        // An application that ends at once is seen when it ends, long before the time-out.
        {"ends at once",
         [](const std::filesystem::path& folder) {
             return AgentAppLaunch::Command{"/usr/bin/mktemp", {"-p", folder.string(), "attemptXXXX"}};
         },
         Outcome::couldNotStart, 1},
        {"cannot be run", [](const std::filesystem::path& folder) { return AgentAppLaunch::Command{folder / "missing"}; },
         Outcome::couldNotStart, 0},
        {"nothing to open", [](const std::filesystem::path&) { return std::nullopt; }, Outcome::notRunning, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        testing::TempDataFolder temp;
        const AppConnection connection(temp / "never.sock");
        const double timeout = c.first == Outcome::couldNotStart ? 20 : 0.3;
        TarvikOpener opener(c.command(temp.path()), [] { return Environment{}; }, connection, timeout);
        const auto started = std::chrono::steady_clock::now();
        EXPECT_EQ(opener.openAndWait(), c.first);
        EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(5));
        // Later calls fail at once, without another attempt.
        EXPECT_EQ(opener.openAndWait(), Outcome::notRunning);
        size_t attempts = 0;
        for (const auto& entry : std::filesystem::directory_iterator(temp.path()))
            attempts += entry.path().filename().string().starts_with("attempt");
        EXPECT_EQ(attempts, c.attempts);
    }
}

TEST(SessionEnvironment, TheSessionOverTheHelperWithTheHelpersDataFolder) {
    struct Case {
        const char* name;
        Environment helper;
        std::vector<std::string> session;
        Environment expected;
    };
    const Case cases[] = {
        {"the session's display and bus; the helper's data folder",
         {{"HOME", "/h"}, {"PATH", "/bin"}, {"TARVIK_DATA_DIRECTORY", "/d"}},
         {"DISPLAY=:5", "DBUS_SESSION_BUS_ADDRESS=unix:path=/run/user/1/bus", "TARVIK_DATA_DIRECTORY=/elsewhere",
          "PATH=/usr/bin:/bin"},
         {{"HOME", "/h"},
          {"PATH", "/usr/bin:/bin"},
          {"TARVIK_DATA_DIRECTORY", "/d"},
          {"DISPLAY", ":5"},
          {"DBUS_SESSION_BUS_ADDRESS", "unix:path=/run/user/1/bus"}}},
        {"a session data folder the helper does not use",
         {{"HOME", "/h"}},
         {"TARVIK_DATA_DIRECTORY=/elsewhere", "WAYLAND_DISPLAY=wayland-0", "not an entry", "=nameless"},
         {{"HOME", "/h"}, {"WAYLAND_DISPLAY", "wayland-0"}}},
        {"a session that would move the default folder",
         {{"HOME", "/h"}},
         {"XDG_DATA_HOME=/x", "DISPLAY=:0"},
         {{"HOME", "/h"}, {"XDG_DATA_HOME", "/x"}, {"DISPLAY", ":0"}, {"TARVIK_DATA_DIRECTORY", "/h/.local/share/Tarvik"}}},
    };
    for (const Case& c : cases) EXPECT_EQ(SessionEnvironment::merged(c.helper, c.session), c.expected) << c.name;

    EXPECT_EQ(SessionEnvironment::userBusPath({{"XDG_RUNTIME_DIR", "/run/user/5"}}, 7), "/run/user/5/bus");
    EXPECT_EQ(SessionEnvironment::userBusPath({{"XDG_RUNTIME_DIR", "relative"}}, 7), "/run/user/7/bus");
    EXPECT_EQ(SessionEnvironment::userBusPath({}, 7), "/run/user/7/bus");
    // No bus there: the helper's own environment.
    testing::TempDataFolder temp;
    const Environment helper{{"HOME", "/h"}, {"XDG_RUNTIME_DIR", temp.path().string()}};
    EXPECT_EQ(SessionEnvironment::forApplication(helper, ::getuid()), helper);
}

// A bare environment, as MCP clients give their servers: a home, a path and the runtime folder.
TEST_F(McpProgramTest, ABareEnvironmentStartsTheApplicationInThePersonsSession) {
    TARVIK_START_TEST_DESKTOP(desktop, (testing::TestDesktop::Options{.accessibility = false}));
    const std::string runtime = (desktop->folder() / "runtime").string();
    ASSERT_EQ(SessionEnvironment::userBusPath({{"XDG_RUNTIME_DIR", runtime}}, ::getuid()),
              desktop->folder() / "runtime" / "bus")
        << "the desktop's session bus is where the user manager is looked for";
    testing::UserManagerStandIn manager(desktop->sessionBusAddress(),
                                        {"DISPLAY=" + desktop->display(),
                                         "DBUS_SESSION_BUS_ADDRESS=" + desktop->sessionBusAddress(),
                                         "XDG_RUNTIME_DIR=" + runtime});
    const Environment bare{{"HOME", temp.path().string()}, {"PATH", "/usr/bin:/bin"}, {"XDG_RUNTIME_DIR", runtime}};
    data = temp / ".local" / "share" / "Tarvik";

    Client client(install(TARVIK_APP_STAND_IN), bare);
    const Json result = client.call(1, "list_todo");
    const pid_t standIn = standInProcess();
    EXPECT_EQ(result["isError"], false) << result;
    ASSERT_GT(standIn, 0);
    std::ifstream environ("/proc/" + std::to_string(standIn) + "/environ");
    std::string started((std::istreambuf_iterator<char>(environ)), std::istreambuf_iterator<char>());
    EXPECT_NE(started.find("DISPLAY=" + desktop->display() + '\0'), std::string::npos);
    EXPECT_NE(started.find("HOME=" + temp.path().string() + '\0'), std::string::npos);
    EXPECT_TRUE(client.finish()->succeeded());
    ::kill(standIn, SIGTERM);
}

TEST_F(McpProgramTest, AnApplicationThatEndsAtOnceIsNotRunning) {
    // The stand-in without a display ends at once, as the application's toolkit does.
    Client client(install(TARVIK_APP_STAND_IN), environment());
    const auto started = std::chrono::steady_clock::now();
    EXPECT_EQ(client.call(1, "list_todo"), McpServer::answer("Tarvik is not running. Open Tarvik and try again.", true));
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(5)) << "its end was seen, not the time-out";
    EXPECT_EQ(client.call(2, "list_todo"), McpServer::answer("Tarvik is not running. Open Tarvik and try again.", true));
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(6));
    EXPECT_TRUE(client.finish()->succeeded());
}

// The person launched Tarvik and it is still opening its state: it holds the data folder's lock
// and does not listen yet. The copy tarvik-mcp starts hands over to it and ends; the call waits
// for the socket of the copy that runs, and fails once that copy has ended without one.
TEST_F(McpProgramTest, ACallWaitsForTheCopyThatIsStillStarting) {
    const std::filesystem::path helper = install(TARVIK_APP_STAND_IN);
    Environment withDisplay = environment();
    withDisplay["DISPLAY"] = ":99";
    const Json call = {{"jsonrpc", "2.0"}, {"id", 1}, {"method", "tools/call"}, {"params", {{"name", "list_todo"}}}};
    for (const bool listens : {true, false}) {
        SCOPED_TRACE(listens ? "the starting copy listens" : "the starting copy ends without listening");
        auto starting = std::get<std::unique_ptr<DataFolderLock>>(DataFolderLock::acquire(data, ::getpid()));
        Client client(helper, withDisplay);
        const auto asked = std::chrono::steady_clock::now();
        client.send(call);
        // The copy started for the call found the lock held and ended.
        const std::filesystem::path handedOver = data / "stand-in.handed-over";
        for (int tries = 0; tries < 2000 && !std::filesystem::exists(handedOver); ++tries) client.pump(0.01);
        ASSERT_TRUE(std::filesystem::exists(handedOver));
        std::filesystem::remove(handedOver);
        // A moment to see the end, as tarvik-mcp's next look at the socket does.
        client.pump(0.5);
        if (listens) serve();
        else starting.reset();
        const Json result = client.next()["result"];
        if (listens) {
            EXPECT_EQ(result["isError"], false) << result;
            EXPECT_EQ(application->received().size(), 1u) << "the starting copy answered";
        } else {
            EXPECT_EQ(result, McpServer::answer("Tarvik is not running. Open Tarvik and try again.", true));
            EXPECT_LT(std::chrono::steady_clock::now() - asked, std::chrono::seconds(8)) << "its end was seen, not the time-out";
        }
        EXPECT_TRUE(client.finish()->succeeded());
        server.reset();
    }
}

TEST(RunningCopy, OnlyAGrantedExclusiveFlockOfTheLockFileCounts) {
    const dev_t device = makedev(0x103, 0x2f);
    const ino_t inode = 1234;
    struct Case {
        const char* name;
        std::string table;
        bool held;
    };
    const Case cases[] = {
        {"held", "1: FLOCK  ADVISORY  WRITE 4242 103:2f:1234 0 EOF\n", true},
        {"among other locks, the last line unended",
         "1: POSIX  ADVISORY  WRITE 7 103:2f:99 0 EOF\n2: FLOCK  ADVISORY  WRITE 4242 103:2f:1234 0 EOF", true},
        {"another file", "1: FLOCK  ADVISORY  WRITE 4242 103:2f:12345 0 EOF\n", false},
        {"another file system", "1: FLOCK  ADVISORY  WRITE 4242 103:30:1234 0 EOF\n", false},
        {"a shared lock", "1: FLOCK  ADVISORY  READ 4242 103:2f:1234 0 EOF\n", false},
        {"a record lock", "1: POSIX  ADVISORY  WRITE 4242 103:2f:1234 0 EOF\n", false},
        {"a process only waiting for it", "1: -> FLOCK  ADVISORY  WRITE 4243 103:2f:1234 0 EOF\n", false},
        {"no locks", "", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(RunningCopy::listsExclusiveFlock(c.table, device, inode), c.held) << c.name;
    }

    // The lock the application takes, on a data folder reached through a link.
    testing::TempDataFolder temp;
    const std::filesystem::path folder = temp / "real";
    const std::filesystem::path link = temp / "link";
    EXPECT_FALSE(RunningCopy::holdsLock(link)) << "no folder yet";
    std::filesystem::create_directories(folder);
    std::filesystem::create_directory_symlink(folder, link);
    EXPECT_FALSE(RunningCopy::holdsLock(link));
    {
        auto lock = std::get<std::unique_ptr<DataFolderLock>>(DataFolderLock::acquire(folder, ::getpid()));
        EXPECT_TRUE(RunningCopy::holdsLock(link));
    }
    EXPECT_FALSE(RunningCopy::holdsLock(link));
}

TEST_F(McpProgramTest, HostileInputIsAnsweredAndTheSessionGoesOn) {
    serve();
    Client client(TARVIK_MCP, environment());
    const auto nested = [](size_t depth) { return std::string(depth, '[') + std::string(depth, ']'); };
    struct Case {
        const char* name;
        std::string line;
        Json id;
        int code;
    };
    const Case cases[] = {
        {"arguments nested 80,000 levels",
         R"({"jsonrpc":"2.0","id":7,"method":"tools/call","params":{"name":"list_todo","arguments":{"a":)" +
             nested(80'000) + "}}}",
         7, -32600},
        {"an initialize nested deep under its capabilities",
         R"({"jsonrpc":"2.0","id":"deep","method":"initialize","params":{"capabilities":{"experimental":)" +
             nested(80'000) + "}}}",
         "deep", -32600},
        {"a batch", R"([{"jsonrpc":"2.0","id":9,"method":"ping"}])", nullptr, -32600},
        {"bytes that are no JSON", std::string("\xff\xfe{", 3), nullptr, -32700},
        // Refused, never stored with its text mangled, but answered under the client's own id.
        {"a call with ill-formed UTF-8 in its text",
         "{\"jsonrpc\":\"2.0\",\"id\":8,\"method\":\"tools/call\",\"params\":{\"name\":\"add_task\",\"arguments\":{"
         "\"title\":\"caf\xe9 \xed\xa0\x80\"}}}",
         8, -32700},
        {"ill-formed UTF-8 outside any text", "{\"jsonrpc\":\"2.0\",\"id\":9,\"method\":\"ping\"\xff}", nullptr, -32700},
        // An id that cannot be read: a repaired one would match none of the client's.
        {"ill-formed UTF-8 in the id", "{\"jsonrpc\":\"2.0\",\"id\":\"a\xff" "b\",\"method\":\"ping\"}", nullptr, -32700},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        client.sendLine(c.line);
        const Json reply = client.next();
        EXPECT_EQ(reply["id"], c.id);
        EXPECT_EQ(reply["error"]["code"], c.code);
    }
    EXPECT_TRUE(application->received().empty());
    // Nesting within the bound still reaches the application.
    Json within = Json::array();
    for (int level = 0; level < 50; ++level) within = Json::array({within});
    EXPECT_EQ(client.call(10, "list_todo", Json{{"a", within}})["isError"], false);

    // A request line over the application's limit gets its answer, and nothing is sent.
    const size_t linesBefore = application->received().size();
    const Json tooLong = client.call(11, "add_task", Json{{"title", std::string(AgentMessages::maximumLineBytes, 't')}});
    EXPECT_EQ(tooLong, McpServer::answer("The request is too long.", true));
    EXPECT_EQ(application->received().size(), linesBefore);

    EXPECT_EQ(client.request(12, "ping")["result"], Json::object());
    const std::optional<ChildExit> ended = client.finish();
    ASSERT_TRUE(ended);
    EXPECT_TRUE(ended->succeeded());
}

// The application's side: each connection served on its own; "list_done" calls are held until
// released.
class HeldApplication {
public:
    explicit HeldApplication(const std::filesystem::path& path) {
        std::filesystem::create_directories(path.parent_path());
        listener_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
        if (::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || ::listen(listener_, 16) != 0)
            throw std::runtime_error("no socket");
        acceptor_ = std::thread([this] {
            for (;;) {
                pollfd entry{.fd = listener_, .events = POLLIN, .revents = 0};
                if (::poll(&entry, 1, 50) == 0) {
                    if (stopping_) return;
                    continue;
                }
                const int connection = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
                if (connection < 0) return;
                std::lock_guard lock(mutex_);
                connections_.emplace_back([this, connection] { serve(connection); });
            }
        });
    }
    ~HeldApplication() {
        release();
        stopping_ = true;
        acceptor_.join();
        for (std::thread& connection : connections_) connection.join();
        ::close(listener_);
    }
    // Waits until `count` held calls have arrived in all.
    bool waitForArrivals(size_t count) {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, std::chrono::seconds(20), [&] { return arrivals_ >= count; });
    }
    void release() {
        std::lock_guard lock(mutex_);
        released_ = true;
        changed_.notify_all();
    }
    size_t arrivals() {
        std::lock_guard lock(mutex_);
        return arrivals_;
    }

private:
    void serve(int connection) {
        std::string line;
        char byte = 0;
        while (::read(connection, &byte, 1) == 1 && byte != '\n') line += byte;
        const auto request = AgentMessages::decodeRequest(line);
        const std::string tool = request && request->tool ? *request->tool : "";
        if (tool == "list_done") {
            std::unique_lock lock(mutex_);
            ++arrivals_;
            changed_.notify_all();
            changed_.wait(lock, [&] { return released_; });
        }
        const std::string reply = AgentMessages::resultLine(tool) + "\n";
        ::send(connection, reply.data(), reply.size(), MSG_NOSIGNAL);
        ::close(connection);
    }

    int listener_ = -1;
    std::atomic<bool> stopping_{false};
    std::mutex mutex_;
    std::condition_variable changed_;
    size_t arrivals_ = 0;
    bool released_ = false;
    std::vector<std::thread> connections_;
    std::thread acceptor_;
};

TEST_F(McpProgramTest, CallsRunAHandfulAtOnceAndAnswerAsTheyFinish) {
    HeldApplication held(AgentSocket::path(data));
    Client client(TARVIK_MCP, environment());
    const auto callMessage = [](int id, const char* tool) {
        return Json{{"jsonrpc", "2.0"}, {"id", id}, {"method", "tools/call"}, {"params", {{"name", tool}}}};
    };
    const Json ping = {{"jsonrpc", "2.0"}, {"id", 3}, {"method", "ping"}};
    // A quick call and a ping pass a held one.
    client.send(callMessage(1, "list_done"));
    client.send(callMessage(2, "list_todo"));
    client.send(ping);
    std::set<int> answered;
    for (int count = 0; count < 2; ++count) answered.insert(client.next()["id"].get<int>());
    EXPECT_EQ(answered, (std::set<int>{2, 3}));
    ASSERT_TRUE(held.waitForArrivals(1));

    // No more than a handful at once: the rest wait for a worker.
    for (int id = 4; id <= 9; ++id) client.send(callMessage(id, "list_done"));
    client.send(ping);
    EXPECT_EQ(client.next()["id"], 3);
    ASSERT_TRUE(held.waitForArrivals(McpServer::concurrentCalls));
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_EQ(held.arrivals(), McpServer::concurrentCalls);
    held.release();
    answered.clear();
    for (int count = 0; count < 7; ++count) answered.insert(client.next()["id"].get<int>());
    EXPECT_EQ(answered, (std::set<int>{1, 4, 5, 6, 7, 8, 9}));
    EXPECT_TRUE(client.finish()->succeeded());
}

// The official TypeScript SDK's client, as agent applications use it: it starts tarvik-mcp with
// its default environment (HOME, LOGNAME, PATH, SHELL, TERM, USER) and negotiates its newest version.
TEST_F(McpProgramTest, TheOfficialSdkClientIsServed) {
    const Environment here = currentEnvironment();
    const std::optional<std::filesystem::path> node = AgentAppLaunch::findInPath("node", here);
    const std::optional<std::filesystem::path> npm = AgentAppLaunch::findInPath("npm", here);
    if (!node || !npm) GTEST_SKIP() << "Node.js is not installed (scripts/install-deps installs it)";
    const ChildRunResult root = runChildProcess({.executable = *npm, .arguments = {"root", "-g"}, .output = ChildStream::pipe()}, "", 60, 5);
    std::string modules = root.output.substr(0, root.output.find('\n'));
    if (!std::filesystem::exists(std::filesystem::path(modules) / "@modelcontextprotocol/sdk/package.json"))
        GTEST_SKIP() << "the MCP SDK is not installed (scripts/install-deps installs it)";
    // One session of the SDK's client making `calls`: what it printed.
    const auto session = [&](const Json& calls) {
        const ChildRunResult run = runChildProcess(
            {.executable = *node,
             .arguments = {TARVIK_SOURCE_DIR "/tests/support/mcp_sdk_client.cjs", TARVIK_MCP, calls.dump()},
             .environment = Environment{{"HOME", temp.path().string()},
                                        {"PATH", node->parent_path().string() + ":/usr/bin:/bin"},
                                        {"NODE_PATH", modules}},
             .output = ChildStream::pipe(),
             .errorOutput = ChildStream::pipe()},
            "", 60, 5);
        EXPECT_TRUE(run.end == ChildRunResult::End::exited && run.exit.succeeded()) << run.errorOutput;
        return run.output.empty() ? Json() : Json::parse(run.output);
    };

    data = temp / ".local" / "share" / "Tarvik";
    // No application yet, and none beside this helper to open: the person is told what to do.
    const Json alone = session(Json::array({{{"name", "list_todo"}}}));
    ASSERT_EQ(alone["results"].size(), 2u) << alone;
    EXPECT_EQ(alone["results"][0], McpServer::answer("Tarvik is not running. Open Tarvik and try again.", true));

    serve();
    Json deep = 1;
    for (int level = 0; level < 70; ++level) deep = Json::array({deep});
    const Json answered = session(Json::array({
        {{"name", "list_todo"}},
        {{"name", "drop_table"}},
        {{"name", "list_tasks"}, {"arguments", {{"area", deep}}}},
        {{"name", "list_tasks"}, {"arguments", {{"limit", 3}}}},
    }));
    EXPECT_EQ(answered["server"]["name"], "tarvik");
    EXPECT_EQ(answered["tools"].size(), 14u);
    const Json& results = answered["results"];
    ASSERT_EQ(results.size(), 5u) << answered;
    EXPECT_EQ(results[0]["isError"], false);
    EXPECT_EQ(Json::parse(mcpResultText(results[0]))["tool"], "list_todo");
    EXPECT_EQ(results[1], McpServer::answer("Tarvik has no tool named drop_table.", true));
    EXPECT_EQ(results[2]["errorCode"], -32600) << "a call nested too deep gets a JSON-RPC error";
    EXPECT_EQ(Json::parse(mcpResultText(results[3]))["arguments"], (Json{{"limit", 3}}));
    EXPECT_EQ(results[4]["pinged"], true);
}

// A client that writes its last message and closes its end without a line feed still gets the
// answer, as any reader of lines gives the last one.
TEST(McpServer, ALastMessageWithoutItsLineFeedIsAnswered) {
    testing::TempDataFolder temp;
    const AppConnection connection(temp / "none.sock");
    TarvikOpener opener(std::nullopt, {}, connection);
    const auto message = [](int id, const char* method) {
        Json request = {{"jsonrpc", "2.0"}, {"id", id}, {"method", method}};
        if (std::string_view(method) == "tools/call") request["params"] = {{"name", "list_todo"}};
        return request.dump();
    };
    struct Case {
        const char* name;
        std::string input;
        std::vector<int> answered;
    };
    const Case cases[] = {
        {"a ping after a whole line", message(1, "ping") + "\n" + message(2, "ping"), {1, 2}},
        {"a tool call", message(3, "tools/call"), {3}},
        {"only blanks after the last line feed", message(4, "ping") + "\n \r", {4}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        int input[2];
        int output[2];
        ASSERT_EQ(::pipe(input), 0);
        ASSERT_EQ(::pipe(output), 0);
        ASSERT_EQ(::write(input[1], c.input.data(), c.input.size()), static_cast<ssize_t>(c.input.size()));
        ::close(input[1]);
        {
            McpServer server(connection, opener, "test");
            EXPECT_TRUE(server.run(input[0], output[1]));
        }
        ::close(input[0]);
        ::close(output[1]);
        std::string written;
        char buffer[4096];
        for (ssize_t got; (got = ::read(output[0], buffer, sizeof buffer)) > 0;) written.append(buffer, static_cast<size_t>(got));
        ::close(output[0]);
        std::vector<int> answered;
        std::istringstream lines(written);
        for (std::string line; std::getline(lines, line);) answered.push_back(Json::parse(line)["id"].get<int>());
        EXPECT_EQ(answered, c.answered);
    }
}

TEST(McpServer, NegotiatesOnlyTheVersionsItServesInFull) {
    testing::TempDataFolder temp;
    const AppConnection connection(temp / "none.sock");
    TarvikOpener opener(std::nullopt, {}, connection);
    McpServer server(connection, opener, "1");
    for (const auto& [asked, answered] : std::vector<std::pair<Json, std::string>>{
             {"2025-06-18", "2025-06-18"},
             {"2024-11-05", "2024-11-05"},
             // Requires batches, which this server does not take.
             {"2025-03-26", "2025-06-18"},
             {"2099-01-01", "2025-06-18"},
             {7, "2025-06-18"},
         }) {
        const std::optional<Json> reply =
            server.handle(Json{{"jsonrpc", "2.0"}, {"id", 1}, {"method", "initialize"}, {"params", {{"protocolVersion", asked}}}}
                              .dump());
        ASSERT_TRUE(reply);
        EXPECT_EQ((*reply)["result"]["protocolVersion"], answered) << asked;
    }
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
