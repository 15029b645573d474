#include <sys/stat.h>
#include <unistd.h>

#include <fstream>

#include <gtest/gtest.h>

#include "agent_protocol/agent_app_launch.hpp"
#include "agent_protocol/agent_messages.hpp"
#include "agent_protocol/agent_socket.hpp"
#include "support/temp_data_folder.hpp"

namespace tarvik {
namespace {

using nlohmann::json;

TEST(AgentTools, OnlyExactWireNamesAreTools) {
    EXPECT_EQ(AgentTools::count, 14u);
    EXPECT_EQ(AgentTools::named("read_work_log"), AgentTool::readWorkLog);
    EXPECT_EQ(AgentTools::wireName(AgentTool::moveInTodo), "move_in_todo");
    for (const char* text : {"LIST_TODO", " list_todo", "list-todo", "list_todo ", ""}) {
        EXPECT_FALSE(AgentTools::named(text)) << text;
    }
}

TEST(AgentSocket, DataDirectoryRule) {
    const Environment base{{"HOME", "/home/a"}};
    EXPECT_EQ(AgentSocket::dataDirectory(base), "/home/a/.local/share/Tarvik");
    Environment empty = base;
    empty["TARVIK_DATA_DIRECTORY"] = "";
    EXPECT_EQ(AgentSocket::dataDirectory(empty), "/home/a/.local/share/Tarvik");
    Environment set = base;
    set["TARVIK_DATA_DIRECTORY"] = "~/data";
    EXPECT_EQ(AgentSocket::dataDirectory(set), "~/data");
    Environment xdg = base;
    xdg["XDG_DATA_HOME"] = "/x/share";
    EXPECT_EQ(AgentSocket::dataDirectory(xdg), "/x/share/Tarvik");
    xdg["XDG_DATA_HOME"] = "relative/share";
    EXPECT_EQ(AgentSocket::dataDirectory(xdg), "/home/a/.local/share/Tarvik");
}

TEST(AgentSocket, SocketPathBesideTheCanonicalFolder) {
    testing::TempDataFolder temp;
    const std::filesystem::path root = std::filesystem::canonical(temp.path());
    std::filesystem::create_directories(root / "real" / "data");
    std::filesystem::create_symlink(root / "real", root / "link");
    std::filesystem::create_symlink(root / "real" / "data", root / "real" / "alias");
    const std::string expected = (root / "real" / "data.mcp.sock").string();
    EXPECT_EQ(AgentSocket::path(root / "real" / "data" / ""), expected);
    EXPECT_EQ(AgentSocket::path(root / "real" / "b" / ".." / "data"), expected);
    EXPECT_EQ(AgentSocket::path(root / "real" / "." / "data"), expected);
    // A link in the parent is resolved; a folder that is itself a link keeps its own name.
    EXPECT_EQ(AgentSocket::path(root / "link" / "data"), expected);
    EXPECT_EQ(AgentSocket::path(root / "real" / "alias"), (root / "real" / "alias.mcp.sock").string());
    // A folder that does not exist yet still has its socket path.
    EXPECT_EQ(AgentSocket::path(root / "link" / "missing" / "data"), (root / "real" / "missing" / "data.mcp.sock").string());
}

TEST(AgentMessages, RequestDecoding) {
    struct Case {
        const char* line;
        bool decodes;
        std::optional<std::string> tool;
        bool hello;
    };
    const Case cases[] = {
        {R"({"tool":"list_todo","arguments":{}})", true, "list_todo", false},
        {R"({"hello":true,"tool":"list_todo","arguments":{}})", true, "list_todo", true},
        {R"({"hello":false})", true, std::nullopt, false},
        {R"({"other":1})", true, std::nullopt, false},
        {"{\"tool\":\"get_task\"}\r", true, "get_task", false},
        {R"({"tool":3})", false, std::nullopt, false},
        {R"({"hello":"yes"})", false, std::nullopt, false},
        {R"(["tool"])", false, std::nullopt, false},
        {"", false, std::nullopt, false},
        {"{\"tool\":\"list_todo\"", false, std::nullopt, false},
        {"\xff\xfe", false, std::nullopt, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        const auto request = AgentMessages::decodeRequest(c.line);
        ASSERT_EQ(request.has_value(), c.decodes);
        if (!request) continue;
        EXPECT_EQ(request->tool, c.tool);
        EXPECT_EQ(request->hello, c.hello);
    }
    const std::string deep = std::string(65, '[') + std::string(65, ']');
    EXPECT_FALSE(AgentMessages::decodeRequest(R"({"arguments":)" + deep + "}"));
    const std::string allowed = std::string(60, '[') + std::string(60, ']');
    EXPECT_TRUE(AgentMessages::decodeRequest(R"({"arguments":)" + allowed + "}"));
}

TEST(AgentMessages, LinesBothWays) {
    EXPECT_EQ(AgentMessages::requestLine(AgentTool::getTask, json{{"id", "A/B"}}),
              R"({"arguments":{"id":"A/B"},"tool":"get_task"})");
    EXPECT_EQ(AgentMessages::resultLine(json{{"z", 1}, {"a", "x/y"}}), R"({"result":{"a":"x/y","z":1}})");
    EXPECT_EQ(AgentMessages::errorLine("No \"task\".\n"), R"({"error":"No \"task\".\n"})");
    EXPECT_EQ(AgentMessages::resultLine(json("bad \xff byte")), "{\"result\":\"bad \xEF\xBF\xBD byte\"}");

    const auto error = AgentMessages::decodeReply("{\"error\":\"No.\"}\n{\"result\":1}");
    ASSERT_TRUE(error);
    EXPECT_TRUE(error->isError);
    EXPECT_EQ(error->error, "No.");
    // An error of another shape is still an error.
    const auto oddError = AgentMessages::decodeReply(R"({"error":7,"result":1})");
    ASSERT_TRUE(oddError);
    EXPECT_TRUE(oddError->isError);
    EXPECT_FALSE(oddError->error);
    const auto result = AgentMessages::decodeReply(R"({"result":[1,2]})");
    ASSERT_TRUE(result);
    EXPECT_FALSE(result->isError);
    EXPECT_EQ(result->result, json({1, 2}));
    EXPECT_TRUE(AgentMessages::decodeReply("{}")->result.is_null());
    for (const char* bad : {"", "[1]", "\"x\"", "{\"result\":1"}) {
        EXPECT_FALSE(AgentMessages::decodeReply(bad)) << bad;
    }
}

void makeExecutable(const std::filesystem::path& path) {
    std::ofstream(path) << "#!/bin/true\n";
    ::chmod(path.c_str(), 0700);
}

TEST(AgentAppLaunch, OpensTheApplicationBesideTheHelperElseItsDesktopEntry) {
    testing::TempDataFolder temp;
    const std::filesystem::path root = std::filesystem::canonical(temp.path());
    std::filesystem::create_directories(root / "bin");
    std::filesystem::create_directories(root / "share" / "applications");
    makeExecutable(root / "bin" / "tarvik-mcp");
    makeExecutable(root / "bin" / "gio");
    const Environment environment{{"HOME", root.string()},
                                  {"XDG_DATA_HOME", (root / "share").string()},
                                  {"PATH", "relative:" + (root / "bin").string()}};

    EXPECT_FALSE(AgentAppLaunch::openCommand(root / "bin" / "tarvik-mcp", environment));
    std::ofstream(root / "share" / "applications" / "tarvik.desktop") << "[Desktop Entry]\n";
    EXPECT_EQ(AgentAppLaunch::openCommand(root / "bin" / "tarvik-mcp", environment),
              (AgentAppLaunch::Command{root / "bin" / "gio",
                                       {"launch", (root / "share" / "applications" / "tarvik.desktop").string()},
                                       true}));

    // The executable beside the helper wins, also when the helper is reached through a link.
    std::filesystem::create_directories(root / "elsewhere");
    std::filesystem::create_symlink(root / "bin" / "tarvik-mcp", root / "elsewhere" / "tarvik-mcp");
    std::ofstream(root / "bin" / "tarvik") << "not executable";
    EXPECT_NE(AgentAppLaunch::openCommand(root / "elsewhere" / "tarvik-mcp", environment)->executable,
              root / "bin" / "tarvik");
    makeExecutable(root / "bin" / "tarvik");
    EXPECT_EQ(AgentAppLaunch::openCommand(root / "elsewhere" / "tarvik-mcp", environment),
              (AgentAppLaunch::Command{root / "bin" / "tarvik"}));
}

}  // namespace
}  // namespace tarvik
