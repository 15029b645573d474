#include "backends/codex_exec_runner.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <thread>

#include "support/fake_codex.hpp"
#include "support/temp_data_folder.hpp"

namespace tarvik {
namespace {

using ::testing::StartsWith;

struct Answer {
    std::string reply;
    static Answer decode(const JsonReader& reader) {
        reader.expectObject();
        return {reader.decode<std::string>("reply")};
    }
};

const Date finishedAt = *parseIso8601("2026-03-05T14:07:09Z");

class ExecRunnerTest : public ::testing::Test {
protected:
    ExecRunnerTest() {
        createPrivateDirectories(root);
        controller->begin(call.requestID);
    }

    void behave(Json exec) { codex.behave({{"exec", std::move(exec)}}); }

    // The run's error, or a failure when it succeeds.
    CodexBrainError failure() {
        try {
            CodexExecRunner::runForDocument(call);
        } catch (const CodexBrainError& error) {
            return error;
        }
        ADD_FAILURE() << "the run succeeded";
        return CodexBrainError::canceled();
    }

    bool rootIsEmpty() const { return std::filesystem::is_empty(root); }

    testing::TempDataFolder folder;
    testing::FakeCodex codex{folder / "bin"};
    std::filesystem::path root = folder / "runtime";
    std::shared_ptr<CodexProcessController> controller = std::make_shared<CodexProcessController>(0.1);
    std::vector<CodexUsageRecord> usage;
    CodexExecCall call{
        .installation = {codex.executable()},
        .temporaryRoot = root,
        .prompt = "Say hello.",
        .schema = R"({"type":"object"})",
        .kind = CodexCallKind::taskDecisions,
        .promptByteLimit = 1000,
        .reasoningEffort = "low",
        .usageObserver = [this](const CodexUsageRecord& record) { usage.push_back(record); },
        .processController = controller,
        .requestID = Uuid::random(),
        .requestTimeout = 60,
        .terminationGrace = 0.1,
        .environment = {{"PATH", "/usr/bin"}, {"HOME", folder.path().string()}},
        .clock = std::make_shared<ManualClock>(finishedAt),
    };
};

TEST_F(ExecRunnerTest, AnswersAndReportsUsage) {
    behave({{"answer", {{"reply", "hello"}}},
            {"usage", Json::array({{{"input_tokens", 100}, {"cached_input_tokens", 40}, {"output_tokens", 5}},
                                   {{"input_tokens", 1}, {"output_tokens", 2}, {"reasoning_output_tokens", 3}}})}});
    EXPECT_EQ(CodexExecRunner::run<Answer>(call).reply, "hello");
    ASSERT_EQ(usage.size(), 1u);
    EXPECT_EQ(usage[0], (CodexUsageRecord{finishedAt, CodexCallKind::taskDecisions, "gpt-6-luna", {101, 40, 7, 3}}));

    const Json received = codex.lastExec();
    EXPECT_EQ(received["prompt"], "Say hello.");
    EXPECT_EQ(received["schema"], Json({{"type", "object"}}));
    const std::filesystem::path cwd = received["cwd"].get<std::string>();
    EXPECT_EQ(cwd.filename(), "tarvik-codex-empty");
    EXPECT_THAT(cwd.parent_path().filename().string(), StartsWith("Tarvik-Codex-"));
    EXPECT_EQ(cwd.parent_path().parent_path(), root);
    EXPECT_EQ(received["workFolderMode"], 0700);
    EXPECT_EQ(received["schemaMode"], 0600);
    EXPECT_THAT(received["path"].get<std::string>(), StartsWith(codex.folder().string() + ":"));
    EXPECT_TRUE(rootIsEmpty());
}

TEST_F(ExecRunnerTest, ArgumentList) {
    const std::vector<std::string> ephemeral =
        CodexExecRunner::arguments(false, "medium", "/w/s.json", "/w/r.json", "/w/m.json");
    ASSERT_EQ(ephemeral.size(), 72u);
    EXPECT_EQ(ephemeral[1], "--ephemeral");
    EXPECT_EQ(std::vector(ephemeral.begin() + 2, ephemeral.begin() + 9),
              (std::vector<std::string>{"--ignore-user-config", "--disable", "memories", "--disable", "plugins",
                                        "--disable", "apps"}));
    EXPECT_EQ(std::vector(ephemeral.begin() + 9, ephemeral.begin() + 41), CodexExecRunner::toolsOffArguments());
    EXPECT_EQ(std::vector(ephemeral.begin() + 9, ephemeral.begin() + 11),
              (std::vector<std::string>{"--disable", "shell_snapshot"}));
    EXPECT_EQ(CodexExecRunner::toolsOffArguments()[29], "skill_search");
    EXPECT_EQ(CodexExecRunner::toolsOffArguments()[31], R"(web_search="disabled")");
    EXPECT_EQ(std::vector(ephemeral.begin() + 41, ephemeral.begin() + 45),
              (std::vector<std::string>{"--model", "gpt-6-luna", "--config", R"(model_reasoning_effort="medium")"}));
    EXPECT_EQ(std::vector(ephemeral.begin() + 53, ephemeral.begin() + 61),
              (std::vector<std::string>{"--config", R"(model_catalog_json="/w/m.json")", "--config",
                                        "tools.experimental_request_user_input.enabled=false", "--config",
                                        "project_doc_max_bytes=0", "--config", "project_root_markers=[]"}));
    const std::vector<std::string> tail(ephemeral.end() - 5, ephemeral.end());
    EXPECT_EQ(tail, (std::vector<std::string>{"--output-schema", "/w/s.json", "--output-last-message", "/w/r.json", "-"}));

    const std::vector<std::string> keeping = CodexExecRunner::arguments(true, "low", "/w/s.json", "/w/r.json", "/w/m.json");
    EXPECT_EQ(keeping.size(), 71u);
    EXPECT_EQ(std::count(keeping.begin(), keeping.end(), "--ephemeral"), 0);

    // A path that TOML would read otherwise still names the catalog.
    EXPECT_EQ(CodexExecRunner::lockDownArguments("/w/a \"b\\c\n.json")[1],
              R"(model_catalog_json="/w/a \"b\\c\u000A.json")");

    behave({{"answer", {{"reply", "x"}}}});
    call.keepsRollouts = true;
    CodexExecRunner::runForDocument(call);
    EXPECT_EQ(codex.lastExec()["arguments"].size(), 71u);
}

TEST_F(ExecRunnerTest, TheToolGetsAHomeOfItsOwnSharingOnlyTheSignIn) {
    const std::filesystem::path person = folder / "person-codex";
    createPrivateDirectories(person);
    writePrivateFile(person / "auth.json", "{}");
    writePrivateFile(person / "AGENTS.md", "the person's own instructions");
    call.environment["CODEX_HOME"] = person.string();
    behave({{"answer", {{"reply", "x"}}}});

    // Without a home of Tarvik's, the run makes one in its work folder and removes it.
    CodexExecRunner::runForDocument(call);
    const std::filesystem::path used = codex.lastExec()["codexHome"].get<std::string>();
    EXPECT_EQ(used.filename(), "codex-home");
    EXPECT_THAT(used.parent_path().filename().string(), StartsWith("Tarvik-Codex-"));
    EXPECT_TRUE(rootIsEmpty());

    const std::filesystem::path own = folder / "data" / "Codex";
    call.codexHome = own;
    call.keepsRollouts = true;
    CodexExecRunner::runForDocument(call);
    EXPECT_EQ(codex.lastExec()["codexHome"], own.string());
    for (const char* name : {"auth.json", "auth.json.lock", "auth.lock", "sessions"}) {
        EXPECT_TRUE(std::filesystem::is_symlink(own / name)) << name;
        EXPECT_EQ(std::filesystem::read_symlink(own / name), person / name) << name;
    }
    EXPECT_TRUE(std::filesystem::is_directory(person / "sessions")) << "kept session files go where they always went";
    EXPECT_FALSE(std::filesystem::exists(own / "AGENTS.md"));
    EXPECT_EQ(std::filesystem::status(own).permissions() & std::filesystem::perms::all, std::filesystem::perms::owner_all);

    // A link the person's home moved away from is pointed at it again.
    const std::filesystem::path moved = folder / "moved-codex";
    createPrivateDirectories(moved);
    call.environment["CODEX_HOME"] = moved.string();
    CodexExecRunner::runForDocument(call);
    EXPECT_EQ(std::filesystem::read_symlink(own / "auth.json"), moved / "auth.json");
}

TEST_F(ExecRunnerTest, TheToolReachesTheServiceAsThePersonsOwnConfigurationSays) {
    const std::filesystem::path person = folder / ".codex";
    createPrivateDirectories(person);
    writePrivateFile(person / "config.toml", "openai_base_url = \"https://proxy.example/v1\"\n"
                                             "developer_instructions = \"PLANTED\"\n");
    call.environment["HTTPS_PROXY"] = "http://proxy.example:3128";
    behave({{"answer", {{"reply", "x"}}}});
    CodexExecRunner::runForDocument(call);
    const Json received = codex.lastExec();
    const std::vector<std::string> arguments = received["arguments"];
    EXPECT_NE(std::find(arguments.begin(), arguments.end(), R"(openai_base_url="https://proxy.example/v1")"),
              arguments.end());
    EXPECT_EQ(received["arguments"].dump().find("PLANTED"), std::string::npos);
    EXPECT_EQ(received["proxy"], "http://proxy.example:3128");
    EXPECT_EQ(arguments.back(), "-");
}

TEST_F(ExecRunnerTest, PromptSizeIsCheckedBeforeAnything) {
    call.prompt = std::string(1001, 'x');
    EXPECT_EQ(failure(), CodexBrainError::promptTooLarge(1001, 1000));
    EXPECT_FALSE(std::filesystem::exists(root / "x") || codex.ranExec());
    EXPECT_TRUE(rootIsEmpty());

    call.prompt = std::string(1000, 'x');
    behave({{"answer", {{"reply", "fits"}}}});
    EXPECT_EQ(CodexExecRunner::run<Answer>(call).reply, "fits");
}

TEST_F(ExecRunnerTest, FailuresMapToTheirErrors) {
    struct Case {
        std::string name;
        Json exec;
        CodexBrainError::Case kind;
        CodexFailureRemedy remedy;
        double timeout = 60;
    } cases[] = {
        {"non-zero exit", {{"mode", "fail"}, {"exitCode", 3}, {"stderr", "boom\n"}}, CodexBrainError::Case::commandFailed,
         CodexFailureRemedy::rediscover},
        {"no answer file", {{"mode", "noAnswer"}}, CodexBrainError::Case::missingResponse, CodexFailureRemedy::quietRetry},
        {"empty answer file", {{"mode", "emptyAnswer"}}, CodexBrainError::Case::missingResponse,
         CodexFailureRemedy::quietRetry},
        {"answer not JSON", {{"mode", "notJson"}}, CodexBrainError::Case::invalidResponse, CodexFailureRemedy::quietRetry},
        {"hangs past the time limit", {{"mode", "hang"}}, CodexBrainError::Case::timedOut, CodexFailureRemedy::quietRetry,
         0.3},
        {"ignores SIGTERM past the time limit", {{"mode", "ignoreTerm"}}, CodexBrainError::Case::timedOut,
         CodexFailureRemedy::quietRetry, 0.3},
    };
    for (const Case& c : cases) {
        behave(c.exec);
        call.requestTimeout = c.timeout;
        const CodexBrainError error = failure();
        EXPECT_EQ(error.kind(), c.kind) << c.name;
        EXPECT_EQ(error.remedy(), c.remedy) << c.name;
        EXPECT_TRUE(rootIsEmpty()) << c.name;
    }
    EXPECT_TRUE(usage.empty());
}

TEST_F(ExecRunnerTest, AToolThatCannotReachItsServiceFailsLongBeforeTheTimeLimit) {
    // The real tool keeps reconnecting for many minutes; the call's limit is the application's.
    behave({{"mode", "unreachable"}});
    call.requestTimeout = 300;
    const CodexBrainError error = failure();
    EXPECT_EQ(error.kind(), CodexBrainError::Case::commandFailed);
    EXPECT_EQ(error.refusal(), std::optional(CodexServiceRefusal::unreachable));
    EXPECT_EQ(CodexExecRunner::lastError(error.text(), ""),
              "Reconnecting... waiting for network (Connection failed: error sending request)");
    EXPECT_TRUE(rootIsEmpty());
}

TEST(CodexExecRunner, TheToolIsOutOfReachOnceItWaitsForTheNetworkOrOnlyReconnects) {
    const auto error = [](const std::string& message) {
        return Json{{"type", "error"}, {"message", message}}.dump() + "\n";
    };
    const std::string retryingReport = "Reconnecting... 2/5 (stream disconnected before completion: failed to lookup "
                                       "address information: Name does not resolve)";
    const std::string retrying = error(retryingReport);
    const std::string waiting = error("Reconnecting... waiting for network (Connection failed: error sending request)");
    const auto fallbackFrom = [](const std::string& cause) {
        return Json{{"type", "item.completed"},
                    {"item", {{"id", "item_0"}, {"type", "error"},
                              {"message", "Falling back from WebSockets to HTTPS transport. " + cause}}}}
                   .dump() +
               "\n";
    };
    const std::string fallback = fallbackFrom("Connection refused (os error 111)");
    const std::string webSocket404 = "unexpected status 404 Not Found: Unknown error, url: ws://127.0.0.1:9/v1/responses";
    const auto noWebSocket = [&](int attempt) {
        return error("Reconnecting... " + std::to_string(attempt) + "/5 (" + webSocket404 + ")");
    };
    const std::string answering = R"({"type":"item.completed","item":{"id":"item_1","type":"agent_message",)"
                                  R"("text":"{}"}})"
                                  "\n";
    struct Read {
        std::string bytes;
        double at;
    };
    struct Case {
        std::string name;
        std::vector<Read> reads;
        double lookedAt;
        std::optional<std::string> expected;
    };
    const double limit = CodexExecRunner::reconnectingLimit;
    const std::vector<Case> cases = {
        {"started, nothing else", {{R"({"type":"thread.started"})" "\n" R"({"type":"turn.started"})" "\n", 0}}, 100,
         std::nullopt},
        {"waits for the network", {{retrying + fallback + waiting, 1}}, 1,
         "Reconnecting... waiting for network (Connection failed: error sending request)"},
        {"reconnecting, within the limit", {{retrying, 1}, {retrying, 5}}, 1 + limit - 0.5, std::nullopt},
        {"reconnecting, past the limit", {{retrying, 1}, {retrying, 5}}, 1 + limit, retryingReport},
        // A service without WebSockets, as the tool reaches it: four refused upgrades, the note
        // at 7.2 s, then nothing until the answer, due 25 s after the request.
        {"fell back to HTTPS, the answer takes its time",
         {{noWebSocket(2), 0.9}, {noWebSocket(3), 1.4}, {noWebSocket(4), 2.1}, {noWebSocket(5), 3.7},
          {fallbackFrom(webSocket404), 7.2}},
         32, std::nullopt},
        {"fell back to HTTPS, then reconnects past the limit", {{retrying, 1}, {fallback, 7}, {retrying, 8}}, 8 + limit,
         retryingReport},
        {"fell back to HTTPS, then reconnects within the limit", {{retrying, 1}, {fallback, 7}, {retrying, 8}},
         8 + limit - 0.5, std::nullopt},
        // A refused port, a name that does not resolve, a refused proxy: the tool waits for the
        // network 10 s after it started.
        {"refused, then waits for the network",
         {{retrying, 0.8}, {fallback, 6.9}, {error("Reconnecting... waiting for network (Connection failed: error "
                                                   "sending request)"),
                                             10}},
         10, "Reconnecting... waiting for network (Connection failed: error sending request)"},
        {"the turn went on after reconnecting", {{retrying + waiting, 1}, {answering, 2}}, 100, std::nullopt},
        {"a report in pieces", {{waiting.substr(0, 30), 1}, {waiting.substr(30), 2}}, 2,
         "Reconnecting... waiting for network (Connection failed: error sending request)"},
        {"a long line is the turn going on", {{retrying, 1}, {std::string(20000, 'x'), 2}}, 100, std::nullopt},
        {"other errors are not reconnects", {{error("unexpected status 500 Internal Server Error"), 1}}, 100,
         std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CodexExecRunner::ReachWatch watch;
        for (const Read& read : c.reads) watch.read(read.bytes, read.at);
        EXPECT_EQ(watch.cannotReach(c.lookedAt), c.expected);
    }
}

TEST_F(ExecRunnerTest, AFailedRunThatCompletedATurnIsStillCounted) {
    behave({{"mode", "fail"}, {"exitCode", 1}, {"usage", Json::array({{{"input_tokens", 5}}})}});
    const CodexBrainError error = failure();
    EXPECT_EQ(error.kind(), CodexBrainError::Case::commandFailed);
    EXPECT_EQ(error.exitCode(), 1);
    EXPECT_EQ(usage.size(), 1u);
}

TEST_F(ExecRunnerTest, AnAnswerOfTheWrongShapeIsInvalid) {
    behave({{"answer", {{"other", 1}}}});
    try {
        CodexExecRunner::run<Answer>(call);
        FAIL() << "decoded";
    } catch (const CodexBrainError& error) {
        EXPECT_EQ(error.kind(), CodexBrainError::Case::invalidResponse);
    }
}

TEST_F(ExecRunnerTest, LargeEventStream) {
    behave({{"mode", "flood"}, {"answer", {{"reply", "after a megabyte"}}}, {"usage", Json::array({{{"output_tokens", 9}}})}});
    EXPECT_EQ(CodexExecRunner::run<Answer>(call).reply, "after a megabyte");
    ASSERT_EQ(usage.size(), 1u);
    EXPECT_EQ(usage[0].usage.outputTokens, 9);
}

TEST_F(ExecRunnerTest, CancelledBeforeTheLaunchStartsNothing) {
    controller->cancel(call.requestID);
    EXPECT_EQ(failure(), CodexBrainError::canceled());
    EXPECT_FALSE(codex.ranExec());
    EXPECT_TRUE(rootIsEmpty());
}

TEST_F(ExecRunnerTest, CancelledWhileRunning) {
    behave({{"mode", "ignoreTerm"}});
    std::jthread canceller([this](std::stop_token stop) {
        // Waits for the child to have started; the run blocks until it is stopped.
        while (!codex.ranExec() && !stop.stop_requested()) std::this_thread::yield();
        controller->cancel(call.requestID);
    });
    EXPECT_EQ(failure(), CodexBrainError::canceled());
    EXPECT_TRUE(rootIsEmpty());
    EXPECT_TRUE(usage.empty());
}

TEST_F(ExecRunnerTest, LaunchFailure) {
    call.installation.executableURL = folder / "absent" / "codex";
    EXPECT_EQ(failure(), CodexBrainError::launchFailed("No such file or directory"));
    EXPECT_TRUE(rootIsEmpty());
}

TEST(CodexExecRunner, FailureDetails) {
    struct Case {
        std::string errorOutput;
        std::string output;
        std::string details;
    } cases[] = {
        {"", "", "No diagnostic output"},
        {" \n", "\n", "No diagnostic output"},
        {"boom\n", "done\n", "boom\n\ndone"},
        {"", "  only output ", "only output"},
        {"warning\n" + std::string(10000, 'e'), "", "… diagnostic output truncated\n" + std::string(8192, 'e')},
        {std::string(8192, 'e'), "", std::string(8192, 'e')},
        // The reason a turn failed comes last, after the warnings.
        {std::string(9000, 'w'), R"({"type":"turn.failed","error":{"message":"quota"}})",
         "… diagnostic output truncated\n" + std::string(8192 - 51, 'w') + "\n" +
             R"({"type":"turn.failed","error":{"message":"quota"}})"},
    };
    for (const Case& c : cases) EXPECT_EQ(CodexExecRunner::failureDetails(c.errorOutput, c.output), c.details);
}

TEST(CodexExecRunner, TheToolsLastErrorNamesTheServicesRefusal) {
    struct Case {
        std::string name;
        std::string output;
        std::string errorOutput;
        std::string lastError;
        std::optional<CodexServiceRefusal> refusal;
    };
    const auto event = [](const std::string& type, const std::string& message) {
        return type == "turn.failed" ? Json{{"type", type}, {"error", {{"message", message}}}}.dump() + "\n"
                                     : Json{{"type", type}, {"message", message}}.dump() + "\n";
    };
    const std::string refused = "unexpected status 401 Unauthorized: Incorrect API key provided: sk-loop***., url: "
                                "http://127.0.0.1:1/v1/responses";
    const std::string usedUp = "You\u2019ve hit your usage limit. Upgrade to Pro, or try again at Mar 17th, 2030 5:46 PM.";
    const std::vector<Case> cases = {
        {"key refused after retries",
         event("error", "Reconnecting... 1/5 (" + refused + ")") + event("error", refused) + event("turn.failed", refused),
         "WARNING: proceeding\n", refused, CodexServiceRefusal::signInRejected},
        {"plan used up", event("error", usedUp) + event("turn.failed", usedUp), "", usedUp,
         CodexServiceRefusal::limitReached},
        {"quota spent", event("turn.failed", "Quota exceeded. Check your plan and billing details."), "",
         "Quota exceeded. Check your plan and billing details.", CodexServiceRefusal::limitReached},
        {"rate limited", event("turn.failed", "exceeded retry limit, last status: 429 Too Many Requests"), "",
         "exceeded retry limit, last status: 429 Too Many Requests", CodexServiceRefusal::limitReached},
        {"an error event alone", event("error", "stream disconnected before completion"), "",
         "stream disconnected before completion", std::nullopt},
        {"only standard error", "not json\n",
         "WARNING: a warning\nError: unexpected status 401 Unauthorized\n- a hint\n",
         "Error: unexpected status 401 Unauthorized", CodexServiceRefusal::signInRejected},
        {"a server error", event("turn.failed", "unexpected status 500 Internal Server Error"), "",
         "unexpected status 500 Internal Server Error", std::nullopt},
        {"nothing said", "", "", "", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(CodexExecRunner::lastError(c.output, c.errorOutput), c.lastError);
        EXPECT_EQ(CodexExecRunner::serviceRefusal(CodexExecRunner::lastError(c.output, c.errorOutput)), c.refusal);
    }
}

// The tool's words follow the plain cause only where they add one: its reports that it is
// reconnecting name none, and "waiting for network" tells a person with a working network that
// theirs is down.
TEST(CodexExecRunner, TheToolsWordsAreKeptOnlyWhereTheyAddACause) {
    struct Case {
        std::string name;
        std::string lastError;
        bool plainCauseNamed;
        std::string kept;
    };
    const std::vector<Case> cases = {
        {"waiting for network", "Reconnecting... waiting for network (Connection failed: error sending request)", false, ""},
        {"still retrying", "Reconnecting... 2/5 (stream disconnected before completion: error sending request)", false, ""},
        {"a server error", " unexpected status 500 Internal Server Error\n", false, "unexpected status 500 Internal Server Error"},
        {"the address it tried",
         "stream disconnected before completion: error sending request for url (http://127.0.0.1:9/v1/responses)", false,
         "stream disconnected before completion: error sending request for url (http://127.0.0.1:9/v1/responses)"},
        {"said in plain words already", "stream disconnected before completion: Connection refused (os error 111)", true, ""},
        {"a server error after a plain cause", "unexpected status 500 Internal Server Error", true, ""},
        {"nothing said", "", false, ""},
        {"a run that wrote nothing", std::string(CodexExecRunner::noDiagnosticOutput), false, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(CodexExecRunner::causeInToolsWords(c.lastError, c.plainCauseNamed), c.kept);
    }
}

TEST(CodexExecRunnerDeathTest, AProcessThatEndsRemovesTheFoldersInUseAndMakesNoMore) {
    testing::TempDataFolder folder;
    const std::filesystem::path root = folder / "runtime";
    createPrivateDirectories(root);
    // In a child process of its own: the end is for the whole process.
    EXPECT_EXIT(
        {
            const CodexExecRunner::WorkFolder running(root);
            CodexExecRunner::removeWorkFoldersInUse();
            bool refused = false;
            try {
                // A run that starts on a worker as the process ends.
                const CodexExecRunner::WorkFolder late(root);
            } catch (const FileError&) {
                refused = true;
            }
            std::fflush(nullptr);
            ::_exit(refused && std::filesystem::is_empty(root) ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

TEST(CodexExecRunner, TemporaryRootIsPrivate) {
    testing::TempDataFolder folder;
    const std::filesystem::path data = folder / "data";
    EXPECT_EQ(CodexExecRunner::defaultTemporaryRoot({{"XDG_RUNTIME_DIR", folder.path().string()}}, data), folder.path());
    EXPECT_EQ(CodexExecRunner::defaultTemporaryRoot({}, data), data);
    EXPECT_EQ(CodexExecRunner::defaultTemporaryRoot({{"XDG_RUNTIME_DIR", "relative"}}, data), data);
    EXPECT_EQ(CodexExecRunner::defaultTemporaryRoot({{"XDG_RUNTIME_DIR", (folder / "absent").string()}}, data), data);
}

}  // namespace
}  // namespace tarvik
