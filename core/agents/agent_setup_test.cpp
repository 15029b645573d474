#include <fstream>

#include <gtest/gtest.h>

#include "agents/agent_setup.hpp"
#include "support/temp_data_folder.hpp"

namespace tarvik {
namespace {

const std::string helper = "/opt/tarvik/tarvik-mcp";

class AgentSetupTest : public ::testing::Test {
protected:
    void write(const std::string& relative, const std::string& text) {
        std::filesystem::create_directories((home / relative).parent_path());
        std::ofstream(home / relative) << text;
    }
    AgentSetup read(std::string_view id) {
        return AgentSetup::read(*AgentAppCatalog::entry(id), helper, home.path(), [] { return std::nullopt; });
    }

    testing::TempDataFolder home;
};

TEST_F(AgentSetupTest, JSONConfigurations) {
    struct Case {
        const char* name;
        const char* id;
        const char* path;
        std::optional<std::string> text;
        AgentSetup expected;
    };
    const std::string noHelper = "Tarvik's entry names no helper.";
    const Case cases[] = {
        {"no file", "cursor", ".cursor/mcp.json", std::nullopt, AgentSetup::notAdded()},
        {"empty file", "cursor", ".cursor/mcp.json", "", AgentSetup::cannotCheck("Tarvik could not read ~/.cursor/mcp.json.")},
        {"malformed", "cursor", ".cursor/mcp.json", "{\"mcpServers\":{},}",
         AgentSetup::cannotCheck("Tarvik could not read ~/.cursor/mcp.json.")},
        {"a bare string", "cursor", ".cursor/mcp.json", "\"x\"",
         AgentSetup::cannotCheck("Tarvik could not read ~/.cursor/mcp.json.")},
        {"this helper", "claude-code", ".claude.json", R"({"mcpServers":{"tarvik":{"command":"/opt/tarvik/tarvik-mcp"}}})",
         AgentSetup::added()},
        {"another copy", "gemini-cli", ".gemini/settings.json", R"({"mcpServers":{"tarvik":{"command":"/old/tarvik-mcp"}}})",
         AgentSetup::oldPath("/old/tarvik-mcp")},
        {"command is a list", "cursor", ".cursor/mcp.json", R"({"mcpServers":{"tarvik":{"command":["/t"]}}})",
         AgentSetup::cannotCheck(noHelper)},
        {"no command", "cursor", ".cursor/mcp.json", R"({"mcpServers":{"tarvik":{}}})", AgentSetup::cannotCheck(noHelper)},
        {"servers in a list", "cursor", ".cursor/mcp.json", R"({"mcpServers":[{"tarvik":{}}]})", AgentSetup::notAdded()},
        {"VS Code under its own key", "vscode", ".config/Code/User/mcp.json",
         R"({"servers":{"tarvik":{"command":"/opt/tarvik/tarvik-mcp"}}})", AgentSetup::added()},
        {"VS Code under mcpServers", "vscode", ".config/Code/User/mcp.json",
         R"({"mcpServers":{"tarvik":{"command":"/opt/tarvik/tarvik-mcp"}}})", AgentSetup::notAdded()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove(home / c.path);
        if (c.text) write(c.path, *c.text);
        EXPECT_EQ(read(c.id), c.expected);
    }
}

TEST_F(AgentSetupTest, ExtensionFolder) {
    const std::string folder = AgentAppCatalog::entry("claude")->setup.path;
    EXPECT_EQ(read("claude"), AgentSetup::notAdded());
    write(folder, "a file, not a folder");
    EXPECT_EQ(read("claude"), AgentSetup::notAdded());
    std::filesystem::remove(home / folder);
    std::filesystem::create_directories(home / folder);
    EXPECT_EQ(read("claude"), AgentSetup::added());
}

TEST(AgentSetup, CodexServerList) {
    struct Case {
        const char* name;
        CodexInstallation::ProcessResult result;
        AgentSetup expected;
    };
    const std::string unreadable = "Codex's list of MCP servers could not be read.";
    const std::string unlisted = "Codex did not list its MCP servers.";
    using Finished = CodexInstallation::Finished;
    const Case cases[] = {
        {"this helper", Finished{0, R"([{"name":"x"},{"name":"tarvik","transport":{"command":"/opt/tarvik/tarvik-mcp"}}])"},
         AgentSetup::added()},
        {"first of two decides",
         Finished{0, R"([{"name":"tarvik","transport":{"command":"/old"}},{"name":"tarvik","transport":{"command":"/opt/tarvik/tarvik-mcp"}}])"},
         AgentSetup::oldPath("/old")},
        {"no transport", Finished{0, R"([{"name":"tarvik"}])"}, AgentSetup::notAdded()},
        {"transport without command", Finished{0, R"([{"name":"tarvik","transport":"stdio"}])"},
         AgentSetup::cannotCheck("Tarvik's entry names no helper.")},
        {"none", Finished{0, "[]"}, AgentSetup::notAdded()},
        {"text", Finished{0, "No MCP servers."}, AgentSetup::cannotCheck(unreadable)},
        {"an object", Finished{0, "{}"}, AgentSetup::cannotCheck(unreadable)},
        {"failed", Finished{1, "[]"}, AgentSetup::cannotCheck(unlisted)},
        {"hung", CodexInstallation::TimedOut{}, AgentSetup::cannotCheck(unlisted)},
        {"not started", CodexInstallation::NotStarted{}, AgentSetup::cannotCheck(unlisted)},
    };
    const CodexInstallation codex{"/usr/bin/codex"};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> arguments;
        const AgentSetup setup = AgentSetup::read(
            *AgentAppCatalog::entry("codex"), helper, "/nonexistent", [&] { return codex; },
            [&](const CodexInstallation&, const std::vector<std::string>& given) {
                arguments = given;
                return c.result;
            });
        EXPECT_EQ(setup, c.expected);
        EXPECT_EQ(arguments, (std::vector<std::string>{"mcp", "list", "--json"}));
    }
    EXPECT_EQ(AgentSetup::read(*AgentAppCatalog::entry("codex"), helper, "/nonexistent", [] { return std::nullopt; }),
              AgentSetup::cannotCheck("Tarvik could not find Codex."));
}

}  // namespace
}  // namespace tarvik
