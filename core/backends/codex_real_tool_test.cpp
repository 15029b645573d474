// The Codex command-line tool itself (npm's @openai/codex), run offline against a loopback model
// service: what the model would receive from a Tarvik call, and how `login status` reads. Skips
// where the tool is not installed.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <iostream>
#include <set>
#include <thread>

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

    // A call of the tool through the stand-in, signed in with an API key.
    CodexExecCall call(const std::shared_ptr<CodexProcessController>& controller) {
        writePrivateFile(person / "auth.json", R"({"auth_mode":"apikey","OPENAI_API_KEY":"sk-loopback"})");
        const std::filesystem::path root = folder / "runtime";
        createPrivateDirectories(root);
        return CodexExecCall{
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
    }

    // A call of the tool itself, sent where the person's config.toml says, with the chat's time
    // limit; begun.
    CodexExecCall callAsConfigured(const std::shared_ptr<CodexProcessController>& controller) {
        CodexExecCall exec = call(controller);
        exec.installation = {*tool};
        exec.requestTimeout = 300;
        controller->begin(exec.requestID);
        return exec;
    }

    static double secondsSince(std::chrono::steady_clock::time_point started) {
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    }

    // Every file and folder under `root`, relative to it.
    static std::set<std::string> contents(const std::filesystem::path& root) {
        std::set<std::string> found;
        for (const auto& entry : std::filesystem::recursive_directory_iterator(root)) {
            found.insert(std::filesystem::relative(entry.path(), root).string());
        }
        return found;
    }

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
    CodexExecCall call = RealCodexTest::call(controller);
    call.temporaryRoot = root;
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

TEST_F(RealCodexTest, ThePersonsLoginProfileNeverRuns) {
    // The tool's shell snapshot would start a login shell, which runs the person's profile.
    const std::filesystem::path ran = folder / "profile-ran";
    writePrivateFile(folder / ".profile", "touch '" + ran.string() + "'\n");
    service.answer("POST", "/v1/responses",
                   {.body = streamedAnswer(R"({"ok":true})"), .contentType = "text/event-stream"});
    const auto controller = std::make_shared<CodexProcessController>(0.1);
    const CodexExecCall exec = call(controller);
    controller->begin(exec.requestID);
    EXPECT_EQ(CodexExecRunner::runForDocument(exec), Json({{"ok", true}}));
    EXPECT_FALSE(std::filesystem::exists(ran));
}

TEST_F(RealCodexTest, TheServicesRefusalsAreNamed) {
    struct Case {
        std::string name;
        int status;
        Json body;
        CodexServiceRefusal refusal;
    };
    const std::vector<Case> cases = {
        {"key refused", 401,
         {{"error", {{"message", "Incorrect API key provided."}, {"type", "invalid_request_error"}, {"code", "invalid_api_key"}}}},
         CodexServiceRefusal::signInRejected},
        {"plan used up", 429,
         {{"error", {{"type", "usage_limit_reached"}, {"message", "The usage limit has been reached"}, {"resets_at", 1900000000}}}},
         CodexServiceRefusal::limitReached},
        {"rate limited", 429,
         {{"error", {{"message", "Rate limit reached"}, {"type", "requests"}, {"code", "rate_limit_exceeded"}}}},
         CodexServiceRefusal::limitReached},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        service.answer("POST", "/v1/responses", {.status = c.status, .body = c.body.dump()});
        const auto controller = std::make_shared<CodexProcessController>(0.1);
        const CodexExecCall exec = call(controller);
        controller->begin(exec.requestID);
        try {
            CodexExecRunner::runForDocument(exec);
            ADD_FAILURE() << "the call succeeded";
        } catch (const CodexBrainError& error) {
            EXPECT_EQ(error.kind(), CodexBrainError::Case::commandFailed) << error.what();
            EXPECT_EQ(error.refusal(), c.refusal) << error.what();
        }
    }
}

// The person's own configuration sends the tool to a service it cannot reach; the tool itself
// keeps reconnecting for many minutes.
TEST_F(RealCodexTest, ACallToAServiceOutOfReachFailsAsSuchLongBeforeItsTimeLimit) {
    writePrivateFile(person / "auth.json", R"({"auth_mode":"apikey","OPENAI_API_KEY":"sk-loopback"})");
    for (const std::string address : {"http://127.0.0.1:9/v1", "http://tarvik-unreachable.invalid/v1"}) {
        SCOPED_TRACE(address);
        writePrivateFile(person / "config.toml", "openai_base_url = \"" + address + "\"\n");
        const CodexExecCall exec = callAsConfigured(std::make_shared<CodexProcessController>(0.1));
        const auto started = std::chrono::steady_clock::now();
        try {
            CodexExecRunner::runForDocument(exec);
            ADD_FAILURE() << "the call succeeded";
        } catch (const CodexBrainError& error) {
            EXPECT_EQ(error.kind(), CodexBrainError::Case::commandFailed) << error.what();
            EXPECT_EQ(error.refusal(), CodexServiceRefusal::unreachable) << error.what();
        }
        const double seconds = secondsSince(started);
        RecordProperty(address + " seconds", std::to_string(seconds));
        std::cout << address << ": the call failed after " << seconds << " s\n";
        EXPECT_TRUE(contents(exec.temporaryRoot).empty());
    }
}

// A service reached through an address without WebSockets (a proxy, a gateway, a base address of
// the person's own): the tool's WebSocket attempts are refused, it falls back to HTTPS, and the
// answer comes 25 s after the request, long after its last report of reconnecting.
TEST_F(RealCodexTest, ASlowServiceWithoutWebSocketsIsWaitedFor) {
    writePrivateFile(person / "config.toml", "openai_base_url = \"" + service.origin() + "/v1\"\n");
    service.respond("POST", "/v1/responses", [](const testing::HttpStandIn::Request&) {
        std::this_thread::sleep_for(std::chrono::seconds(25));
        return testing::HttpStandIn::Answer{.body = streamedAnswer(R"({"ok":true})"), .contentType = "text/event-stream"};
    });
    const CodexExecCall exec = callAsConfigured(std::make_shared<CodexProcessController>(0.1));
    const auto started = std::chrono::steady_clock::now();
    EXPECT_EQ(CodexExecRunner::runForDocument(exec), Json({{"ok", true}}));
    std::cout << "answered after " << secondsSince(started) << " s\n";
    // The WebSocket upgrades were asked for and turned away before the request went over HTTPS.
    const std::vector<testing::HttpStandIn::Request> requests = service.requests("/v1/responses");
    ASSERT_GE(requests.size(), 2u);
    EXPECT_EQ(requests.front().method, "GET");
    EXPECT_EQ(requests.back().method, "POST");
}

TEST_F(RealCodexTest, DiscoveryRunsWhereTheCallsRunAndLeavesThePersonsHomeAlone) {
    environment[std::string(CodexInstallation::pathVariable)] = tool->string();
    writePrivateFile(person / "auth.json", R"({"auth_mode":"apikey","OPENAI_API_KEY":"sk-loopback"})");
    const CodexInstallation::CheckSite site{folder / "data" / "Codex", folder / "runtime"};
    createPrivateDirectories(site.temporaryRoot);
    const std::vector<std::pair<std::string, std::string>> configurations = {
        {"addresses of the person's own", "chatgpt_base_url = \"" + service.origin() + "/backend-api/\"\nopenai_base_url = \"" +
                                              service.origin() + "/v1\"\n"},
        // Tarvik's calls never read it, so it holds nothing back.
        {"a configuration that does not load", "model = [unclosed\n"},
    };
    for (const auto& [name, configuration] : configurations) {
        SCOPED_TRACE(name);
        writePrivateFile(person / "config.toml", configuration);
        const std::set<std::string> before = contents(person);
        const CodexDiscoveryOutcome outcome = CodexInstallation::discoverReady(environment, std::nullopt, 30, 10, site);
        EXPECT_EQ(outcome, CodexDiscoveryOutcome::ready(CodexInstallation{*tool}));
        // The tool says it is signed in with a key, not a ChatGPT plan.
        EXPECT_EQ(outcome.signIn, CodexSignIn::apiKey);
        EXPECT_EQ(contents(person), before);
        EXPECT_TRUE(service.requests().empty()) << service.requests().front().path;
        EXPECT_TRUE(contents(site.temporaryRoot).empty());
        // The sign-in is shared.
        EXPECT_EQ(std::filesystem::read_symlink(site.codexHome / "auth.json"), person / "auth.json");
    }
}

}  // namespace
}  // namespace tarvik
