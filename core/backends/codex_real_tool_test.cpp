// The Codex command-line tool itself (npm's @openai/codex), run offline against a loopback model
// service: what the model would receive from a Tarvik call, and how `login status` reads. Skips
// where the tool is not installed.

#include <gtest/gtest.h>

#include <cstdlib>

#include "backends/codex_exec_runner.hpp"
#include "backends/codex_installation.hpp"
#include "foundation/files.hpp"
#include "support/http_stand_in.hpp"
#include "support/real_codex.hpp"
#include "support/temp_data_folder.hpp"

namespace tarvik {
namespace {

constexpr std::string_view planted = "PLANTED-INSTRUCTIONS";

using testing::streamedAnswer;

class RealCodexTest : public ::testing::Test {
protected:
    void SetUp() override {
        tool = testing::installedCodex();
        if (!tool) GTEST_SKIP() << "the Codex command-line tool is not installed (npm install -g @openai/codex)";
        createPrivateDirectories(person);
        environment = {{"PATH", std::getenv("PATH")}, {"HOME", folder.path().string()},
                       {"CODEX_HOME", person.string()}};
    }

    // A "codex" that runs the real tool with the model service moved to the loopback stand-in.
    std::filesystem::path loopbackCodex() { return testing::loopbackCodex(*tool, folder / "bin" / "codex", service.origin()); }

    testing::TempDataFolder folder;
    testing::HttpStandIn service;
    std::optional<std::filesystem::path> tool;
    std::filesystem::path person = folder / "person-codex";
    Environment environment;
};

TEST_F(RealCodexTest, ACallCarriesOnlyTheHostsPromptAndNoTools) {
    // The person's own instructions and settings, in their Codex home and above the work folder.
    writePrivateFile(person / "auth.json", R"({"auth_mode":"apikey","OPENAI_API_KEY":"sk-loopback"})");
    writePrivateFile(person / "AGENTS.md", std::string(planted) + " from the Codex home");
    writePrivateFile(person / "AGENTS.override.md", std::string(planted) + " overriding");
    writePrivateFile(person / "config.toml", "developer_instructions = \"" + std::string(planted) + " in config\"\n");
    const std::filesystem::path project = folder / "project";
    createPrivateDirectories(project / ".git");
    writePrivateFile(project / "AGENTS.md", std::string(planted) + " of the project");
    const std::filesystem::path root = project / "runtime";
    createPrivateDirectories(root);
    writePrivateFile(root / "AGENTS.md", std::string(planted) + " beside the work folders");

    service.answer("POST", "/v1/responses",
                   {.body = streamedAnswer(R"({"ok":true})"), .contentType = "text/event-stream"});
    const auto controller = std::make_shared<CodexProcessController>(0.1);
    const CodexExecCall call{
        .installation = {loopbackCodex()},
        .temporaryRoot = root,
        .prompt = "Tarvik's prompt.",
        .schema = R"({"type":"object","properties":{"ok":{"type":"boolean"}},"required":["ok"],"additionalProperties":false})",
        .kind = CodexCallKind::modelCheck,
        .promptByteLimit = 1000,
        .reasoningEffort = "low",
        .usageObserver = {},
        .processController = controller,
        .requestID = Uuid::random(),
        .requestTimeout = 120,
        .terminationGrace = 1,
        .environment = environment,
        .codexHome = folder / "data" / "Codex",
    };
    controller->begin(call.requestID);
    EXPECT_EQ(CodexExecRunner::runForDocument(call), Json({{"ok", true}}));

    const std::vector<testing::HttpStandIn::Request> requests = service.requests("/v1/responses");
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].headers.at("authorization"), "Bearer sk-loopback") << "the person's sign-in is used";
    EXPECT_EQ(requests[0].body.find(planted), std::string::npos) << requests[0].body;
    const Json body = parseJson(requests[0].body);
    EXPECT_EQ(body.value("model", ""), "gpt-6-luna");
    EXPECT_TRUE(body.value("tools", Json::array()).empty()) << body["tools"].dump();
    EXPECT_TRUE(body.value("instructions", "").empty());
    ASSERT_TRUE(body["input"].is_array());
    ASSERT_EQ(body["input"].size(), 1u) << body["input"].dump();
    const Json& message = body["input"][0];
    EXPECT_EQ(message.value("type", ""), "message");
    EXPECT_EQ(message.value("role", ""), "user");
    EXPECT_EQ(message["content"], Json::array({{{"type", "input_text"}, {"text", "Tarvik's prompt."}}}));
    EXPECT_EQ(body["reasoning"]["effort"], "low");
}

TEST_F(RealCodexTest, OnlyNotLoggedInIsSignedOut) {
    environment[std::string(CodexInstallation::pathVariable)] = tool->string();
    EXPECT_EQ(CodexInstallation::discoverReady(environment, std::nullopt, 30, 1), CodexDiscoveryOutcome::signedOut());

    writePrivateFile(person / "auth.json", R"({"auth_mode":"apikey","OPENAI_API_KEY":"sk-loopback"})");
    writePrivateFile(person / "config.toml", "model = [unclosed\n");
    const CodexDiscoveryOutcome broken = CodexInstallation::discoverReady(environment, std::nullopt, 30, 1);
    EXPECT_EQ(broken.kind, CodexDiscoveryOutcome::Case::transientFailure);
    ASSERT_TRUE(broken.problem.has_value());
    EXPECT_TRUE(broken.problem->starts_with("Error loading configuration: ")) << *broken.problem;
}

}  // namespace
}  // namespace tarvik
