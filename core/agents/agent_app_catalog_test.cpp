#include <gtest/gtest.h>

#include "agents/agent_app_catalog.hpp"

namespace tarvik {
namespace {

using namespace AgentAppCatalog;

const Entry& named(std::string_view id) { return *entry(id); }

TEST(AgentAppCatalog, EntriesInOrder) {
    std::vector<std::string> ids;
    for (const Entry& e : entries()) ids.push_back(e.id);
    EXPECT_EQ(ids, (std::vector<std::string>{"claude", "claude-code", "cursor", "codex", "vscode", "gemini-cli"}));
    EXPECT_FALSE(entry("Claude"));
    EXPECT_FALSE(named("claude").hasLinuxBuild);
}

TEST(AgentAppCatalog, Commands) {
    struct Case {
        const char* id;
        const char* helper;
        std::optional<std::string> app;
        std::optional<std::string> command;
    };
    const Case cases[] = {
        {"claude-code", "/opt/tarvik/tarvik-mcp", std::nullopt,
         "claude mcp add --scope user tarvik -- /opt/tarvik/tarvik-mcp; claude mcp get tarvik"},
        {"claude-code", "/home/a b/it's/tarvik-mcp", std::nullopt,
         R"(claude mcp add --scope user tarvik -- '/home/a b/it'\''s/tarvik-mcp'; claude mcp get tarvik)"},
        {"vscode", "/opt/tarvik/tarvik-mcp", std::nullopt, std::nullopt},
        {"vscode", "/opt/tarvik/tarvik-mcp", "/opt/VS Code",
         R"('/opt/VS Code'/bin/code --add-mcp '{"name":"tarvik","command":"/opt/tarvik/tarvik-mcp"}')"},
        {"codex", "/opt/t/tarvik-mcp", std::nullopt, "codex mcp add tarvik -- /opt/t/tarvik-mcp"},
        {"gemini-cli", "/opt/t/tarvik-mcp", std::nullopt, "gemini mcp add --scope user tarvik /opt/t/tarvik-mcp"},
        {"cursor", "/opt/t/tarvik-mcp", std::nullopt, std::nullopt},
        {"claude", "/opt/t/tarvik-mcp", std::nullopt, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.id) + " " + c.helper);
        EXPECT_EQ(named(c.id).command(c.helper, c.app), c.command);
    }
    EXPECT_EQ(named("codex").repairCommand("/t", std::nullopt), named("codex").command("/t", std::nullopt));
    EXPECT_EQ(named("claude-code").repairCommand("/t", std::nullopt),
              "claude mcp remove --scope user tarvik; claude mcp add --scope user tarvik -- /t; claude mcp get tarvik");
}

TEST(AgentAppCatalog, CursorInstallLinkOnly) {
    const std::optional<std::string> link = named("cursor").installURL("/opt/tarvik/tarvik-mcp");
    ASSERT_TRUE(link);
    const std::string prefix = "cursor://anysphere.cursor-deeplink/mcp/install?name=tarvik&config=";
    ASSERT_TRUE(link->starts_with(prefix));
    const std::string config = link->substr(prefix.size());
    // {"command":"/opt/tarvik/tarvik-mcp"} in Base64, with "+", "/" and "=" escaped.
    EXPECT_EQ(config, "eyJjb21tYW5kIjoiL29wdC90YXJ2aWsvdGFydmlrLW1jcCJ9");
    EXPECT_EQ(named("cursor").installURL("/a?")->substr(prefix.size()), "eyJjb21tYW5kIjoiL2E%2FIn0%3D");
    for (const Entry& e : entries()) {
        if (e.id != "cursor") {
            EXPECT_FALSE(e.installURL("/t")) << e.id;
        }
    }
}

TEST(AgentAppCatalog, SignatureMatching) {
    struct Case {
        const char* identity;
        const char* id;
    };
    const Case cases[] = {
        {"code (/usr/share/code)", "vscode"},
        {"cursor (/tmp/.mount_cursor/usr/share/cursor)", "cursor"},
        {"codex (/home/a/.cargo/bin)", "codex"},
        {"node @google/gemini-cli", "gemini-cli"},
        {"node @anthropic-ai/claude-code", "claude-code"},
        {"com.todesktop.230313mzl4w4u92 (TEAM)", "cursor"},
        {"codex", nullptr},
        {"com.openai.codex (2DC432GLL2)", nullptr},
        {"Code (/usr/share/code)", nullptr},
        {"node @google/gemini-cli-extra", nullptr},
    };
    for (const Case& c : cases) {
        const Entry* found = entryMatching(c.identity);
        if (c.id) EXPECT_EQ(found ? found->id : "", c.id) << c.identity;
        else EXPECT_FALSE(found) << c.identity;
    }
}

TEST(AgentAppCatalog, ExtensionPathAndQuoting) {
    EXPECT_TRUE(extensionReaches("/Applications/Tarvik.app"));
    EXPECT_TRUE(extensionReaches("/Applications/Tarvik.app/"));
    EXPECT_TRUE(extensionReaches("/Applications/x/../Tarvik.app"));
    EXPECT_FALSE(extensionReaches("/home/a/Tarvik.app"));
    EXPECT_EQ(shellQuoted(""), "''");
    EXPECT_EQ(shellQuoted("a-b_c.d/e+f:g@h%i"), "a-b_c.d/e+f:g@h%i");
    EXPECT_EQ(shellQuoted("a b"), "'a b'");
    EXPECT_EQ(jsonString("a/\"b\"\n"), R"("a/\"b\"\n")");
}

TEST(AgentAppCatalog, Snippets) {
    EXPECT_EQ(mcpJSON("/t/tarvik-mcp"),
              "{\n  \"mcpServers\": {\n    \"tarvik\": {\n      \"command\": \"/t/tarvik-mcp\"\n    }\n  }\n}");
    EXPECT_EQ(zedJSON("/t"),
              "{\n  \"context_servers\": {\n    \"tarvik\": {\n      \"command\": \"/t\",\n      \"args\": []\n    }\n  "
              "}\n}");
    const std::string request = agentRequest("/t/tarvik-mcp");
    EXPECT_EQ(std::count(request.begin(), request.end(), '\n'), 4);
    EXPECT_NE(request.find("\n/t/tarvik-mcp\n"), std::string::npos);
    for (OtherApp app : otherApps()) {
        EXPECT_EQ(snippets(app, "/t").size(), app == OtherApp::somethingElse ? 2u : 1u) << id(app);
    }
    EXPECT_EQ(snippets(OtherApp::somethingElse, "/t")[0].text, "/t");
    EXPECT_EQ(name(OtherApp::lmStudio), "LM Studio");
}

}  // namespace
}  // namespace tarvik
