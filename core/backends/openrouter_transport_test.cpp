#include "backends/openrouter_transport.hpp"

#include <gtest/gtest.h>

#include <thread>

#include "backends/codex_brain_error.hpp"
#include "support/http_stand_in.hpp"

namespace tarvik {
namespace {

using testing::HttpStandIn;
using Behavior = HttpStandIn::Answer::Behavior;

constexpr const char* completions = "/api/v1/chat/completions";

std::string envelope(const std::string& content, const std::string& extra = "") {
    return R"({"choices":[{"message":{"content":)" + dumpJson(content) + "}}]" + extra + "}";
}

class OpenRouterTransportTest : public ::testing::Test {
protected:
    OpenRouterTransportTest() { controller->begin(requestID); }

    OpenRouterTransport::Call call() {
        return {.key = "sk-or-v1-key",
                .origin = standIn.origin(),
                .session = std::make_shared<CurlHttpSession>(),
                .prompt = "the prompt",
                .schema = R"({"type":"object","properties":{"ok":{"type":"boolean"}}})",
                .kind = CodexCallKind::modelCheck,
                .reasoningEffort = "low",
                .usageObserver = [this](const CodexUsageRecord& record) { usage.push_back(record); },
                .processController = controller,
                .requestID = requestID,
                .requestTimeout = 20};
    }

    std::string failure(const OpenRouterTransport::Call& made) {
        try {
            OpenRouterTransport::runForDocument(made);
        } catch (const std::exception& error) {
            return error.what();
        }
        return "no error";
    }

    HttpStandIn standIn;
    std::shared_ptr<CodexProcessController> controller = std::make_shared<CodexProcessController>();
    Uuid requestID = Uuid::random();
    std::vector<CodexUsageRecord> usage;
};

TEST_F(OpenRouterTransportTest, SendsOneStrictCompletionAndReadsTheFirstChoice) {
    standIn.answer("POST", completions,
                   {.body = envelope(R"({"ok":true})",
                                     R"(,"usage":{"prompt_tokens":20,"prompt_tokens_details":{"cached_tokens":4},)"
                                     R"("completion_tokens":9,"completion_tokens_details":{"reasoning_tokens":3}})")});
    EXPECT_EQ(OpenRouterTransport::runForDocument(call()), (Json{{"ok", true}}));
    const auto sent = standIn.requests(completions);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].headers.at("authorization"), "Bearer sk-or-v1-key");
    EXPECT_EQ(parseJson(sent[0].body),
              (Json{{"model", "openai/gpt-6-luna"},
                    {"messages", Json::array({Json{{"role", "user"}, {"content", "the prompt"}}})},
                    {"reasoning", {{"effort", "low"}}},
                    {"response_format",
                     {{"type", "json_schema"},
                      {"json_schema",
                       {{"name", "tarvik_response"},
                        {"strict", true},
                        {"schema", {{"type", "object"}, {"properties", {{"ok", {{"type", "boolean"}}}}}}}}}}},
                    {"provider", {{"require_parameters", true}}},
                    {"usage", {{"include", true}}}}));
    ASSERT_EQ(usage.size(), 1u);
    EXPECT_EQ(usage[0].model, "openai/gpt-6-luna");
    EXPECT_EQ(usage[0].kind, CodexCallKind::modelCheck);
    EXPECT_EQ(usage[0].usage, (CodexTokenUsage{20, 4, 9, 3}));
}

TEST_F(OpenRouterTransportTest, RefusesBeforeSending) {
    OpenRouterTransport::Call high = call();
    high.reasoningEffort = "high";
    EXPECT_EQ(failure(high), "Codex returned a response Tarvik could not understand: unsupported OpenRouter reasoning effort");
    OpenRouterTransport::Call badSchema = call();
    badSchema.schema = "\"text\"";
    EXPECT_EQ(failure(badSchema), "Codex returned a response Tarvik could not understand: response schema is not JSON");
    controller->cancel(requestID);
    EXPECT_EQ(failure(call()), "canceled");
    EXPECT_TRUE(standIn.requests().empty());
}

TEST_F(OpenRouterTransportTest, AnswersThatFail) {
    const std::string prefix = "Codex returned a response Tarvik could not understand: ";
    struct Case {
        const char* name;
        HttpStandIn::Answer answer;
        std::string expected;
        std::optional<double> retryAfter;
        size_t usageReports;
    };
    const std::vector<Case> cases = {
        {"401", {.status = 401}, "OpenRouter rejected the key.", std::nullopt, 0},
        {"402", {.status = 402}, "OpenRouter has no credit left.", std::nullopt, 0},
        {"429 with a wait", {.status = 429, .headers = {{"Retry-After", "30"}}}, "OpenRouter is temporarily unreachable.",
         30, 0},
        {"503 without a wait", {.status = 503}, "OpenRouter is temporarily unreachable.", std::nullopt, 0},
        {"201", {.status = 201}, prefix + "HTTP status 201", std::nullopt, 0},
        {"error code in a 200", {.body = R"({"error":{"code":402}})"}, "OpenRouter has no credit left.", std::nullopt, 0},
        {"error code as text", {.body = R"({"error":{"code":"402"}})"}, prefix + "error.code: expected an integer",
         std::nullopt, 0},
        // 2^32 + 200 and 2^64 + 200 would read as 200 if narrowed.
        {"error code past 32 bits", {.body = R"({"error":{"code":4294967496}})"}, prefix + "HTTP status 4294967496",
         std::nullopt, 0},
        {"error code past 64 bits", {.body = R"({"error":{"code":18446744073709551816}})"}, "", std::nullopt, 0},
        {"error code just past the signed range", {.body = R"({"error":{"code":9223372036854775808}})"},
         prefix + "error.code: expected an integer", std::nullopt, 0},
        {"no choices", {.body = R"({"choices":[]})"}, prefix + "missing message content", std::nullopt, 0},
        {"null content", {.body = R"({"choices":[{"message":{"content":null}}]})"}, prefix + "missing message content",
         std::nullopt, 0},
        {"undecodable content with usage",
         {.body = envelope("not json", R"(,"usage":{"prompt_tokens":1,"completion_tokens":1})")}, "", std::nullopt, 1},
        {"usage missing a required member", {.body = envelope("{}", R"(,"usage":{"prompt_tokens":1})")}, "",
         std::nullopt, 0},
        {"malformed body", {.body = "{\"choices\":"}, "", std::nullopt, 0},
        {"body cut short", {.body = envelope("{}"), .behavior = Behavior::cutShort},
         "OpenRouter is temporarily unreachable.", std::nullopt, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        usage.clear();
        standIn.answer("POST", completions, c.answer);
        try {
            OpenRouterTransport::runForDocument(call());
            ADD_FAILURE() << "no error";
        } catch (const OpenRouterError& error) {
            EXPECT_EQ(error.what(), c.expected);
            EXPECT_EQ(error.retryAfter(), c.retryAfter);
        } catch (const CodexBrainError& error) {
            EXPECT_EQ(error.kind(), CodexBrainError::Case::invalidResponse);
            if (!c.expected.empty()) {
                EXPECT_EQ(error.what(), c.expected);
            }
        }
        EXPECT_EQ(usage.size(), c.usageReports);
    }
    // An error object without a code beside the choices is ignored.
    standIn.answer("POST", completions, {.body = envelope("{}", R"(,"error":{"message":"x"})")});
    EXPECT_EQ(OpenRouterTransport::runForDocument(call()), Json::object());
}

TEST_F(OpenRouterTransportTest, NotFoundTellsABlockedFromARemovedModel) {
    standIn.answer("POST", completions, {.status = 404});
    standIn.script("GET", "/api/v1/models",
                   {{.body = R"({"data":[{"id":"openai/gpt-6-luna"}]})"}, {.body = R"({"data":[]})"}, {.status = 500}});
    EXPECT_EQ(failure(call()), "OpenRouter blocks the model for this key.");
    EXPECT_EQ(failure(call()), "OpenRouter no longer offers the model.");
    EXPECT_EQ(failure(call()), "OpenRouter is temporarily unreachable.");
}

TEST_F(OpenRouterTransportTest, TimesOutAndCancels) {
    standIn.answer("POST", completions, {.behavior = Behavior::hang});
    OpenRouterTransport::Call slow = call();
    slow.requestTimeout = 0.3;
    EXPECT_EQ(failure(slow), CodexBrainError::timedOut().what());

    std::jthread canceller([&] {
        if (standIn.waitForRequests(2)) controller->cancel(requestID);
    });
    EXPECT_EQ(failure(call()), "canceled");
}

TEST(OpenRouterStatusMapTest, MapsEveryStatus) {
    EXPECT_NO_THROW(OpenRouterTransport::throwFailure(200, std::nullopt, ""));
    EXPECT_THROW(OpenRouterTransport::throwFailure(403, std::nullopt, ""), CodexBrainError);
    try {
        OpenRouterTransport::throwFailure(400, std::nullopt, "T: M");
    } catch (const CodexBrainError& error) {
        EXPECT_EQ(error.text(), "HTTP status 400 T: M");
    }
    EXPECT_EQ(OpenRouterError::serviceUnreachable(30).retryAfter(), 30);
    EXPECT_EQ(OpenRouterError::keyRejected().retryAfter(), std::nullopt);
}

}  // namespace
}  // namespace tarvik
