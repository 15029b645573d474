#include "backends/anthropic_transport.hpp"

#include <gtest/gtest.h>

#include <mutex>
#include <thread>

#include "backends/anthropic_response_schema.hpp"
#include "backends/codex_brain_error.hpp"
#include "backends/openrouter_transport.hpp"
#include "brain/brain_response_schema.hpp"
#include "support/http_stand_in.hpp"

namespace tarvik {
namespace {

using testing::HttpStandIn;
using Behavior = HttpStandIn::Answer::Behavior;

// A Messages answer whose text blocks hold the answer's JSON.
std::string messageBody(const Json& answer, const std::string& stopReason = "end_turn", Json usage = nullptr) {
    Json body = {{"content", Json::array({Json{{"type", "text"}, {"text", dumpJson(answer)}}})},
                 {"stop_reason", stopReason}};
    if (!usage.is_null()) body["usage"] = usage;
    return dumpJson(body);
}

std::string toolBody(const std::vector<Json>& inputs) {
    Json content = Json::array({Json{{"type", "thinking"}, {"thinking", "..."}}});
    for (const Json& input : inputs) {
        content.push_back(Json{{"type", "tool_use"}, {"name", "submit_evaluation_answer"}, {"input", input}});
    }
    return dumpJson(Json{{"content", content}, {"stop_reason", "tool_use"}});
}

Json mainAnswer() { return AnthropicResponseSchema::neutralDefaults(); }

Json chatAnswer() {
    Json answer = mainAnswer();
    answer["todoChanges"] = Json::array();
    answer["priorityChanges"] = Json::array();
    return answer;
}

// The members of `answer` the request's schema asks for.
Json membersAsked(const Json& answer, const HttpStandIn::Request& request) {
    Json picked = Json::object();
    const Json body = parseJson(request.body);
    for (const Json& name : body["output_config"]["format"]["schema"]["required"]) {
        picked[name.get<std::string>()] = answer[name.get<std::string>()];
    }
    return picked;
}

class AnthropicTransportTest : public ::testing::Test {
protected:
    AnthropicTransportTest() { controller->begin(requestID); }

    AnthropicTransport::Call call(std::optional<BrainPurpose> purpose, std::string prompt = "the prompt") {
        return {.endpoint = AnthropicTransport::Endpoint::anthropic("sk-ant-key", standIn.origin()),
                .session = session,
                .prompt = std::move(prompt),
                .schema = purpose ? BrainResponseSchema::forPurpose(*purpose) : R"({"type":"object"})",
                .purpose = purpose,
                .kind = CodexCallKind::taskDecisions,
                .usageObserver =
                    [this](const CodexUsageRecord& record) {
                        std::lock_guard lock(mutex);
                        usage.push_back(record);
                    },
                .processController = controller,
                .requestID = requestID,
                .requestTimeout = 20};
    }
    AnthropicTransport::Call openRouterCall(std::optional<BrainPurpose> purpose) {
        AnthropicTransport::Call made = call(purpose);
        made.endpoint = AnthropicTransport::Endpoint::openRouter("sk-or-key", standIn.origin());
        return made;
    }

    std::string failure(const AnthropicTransport::Call& made) {
        try {
            AnthropicTransport::runForDocument(made);
        } catch (const std::exception& error) {
            return error.what();
        }
        return "no error";
    }

    HttpStandIn standIn;
    std::shared_ptr<HttpSession> session = std::make_shared<CurlHttpSession>();
    std::shared_ptr<CodexProcessController> controller = std::make_shared<CodexProcessController>();
    Uuid requestID = Uuid::random();
    std::mutex mutex;
    std::vector<CodexUsageRecord> usage;
};

TEST_F(AnthropicTransportTest, SendsTheStructuredOutputRequestOfEachEndpoint) {
    const Json usageMembers = {{"input_tokens", 10}, {"cache_creation_input_tokens", 5},
                               {"cache_read_input_tokens", 100}, {"output_tokens", 7}};
    const Json answer = {{"verdict", "finished"}};
    standIn.answer("POST", "/v1/messages", {.body = messageBody(answer, "end_turn", usageMembers)});
    EXPECT_EQ(AnthropicTransport::runForDocument(call(std::nullopt)), answer);

    const auto sent = standIn.requests("/v1/messages");
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].headers.at("x-api-key"), "sk-ant-key");
    EXPECT_EQ(sent[0].headers.at("anthropic-version"), "2023-06-01");
    EXPECT_EQ(sent[0].headers.at("content-type"), "application/json");
    EXPECT_EQ(sent[0].headers.count("authorization"), 0u);
    const Json body = parseJson(sent[0].body);
    EXPECT_EQ(body["model"], "claude-haiku-5-5");
    EXPECT_EQ(body["max_tokens"], 8192);
    EXPECT_EQ(body["thinking"], (Json{{"type", "adaptive"}}));
    EXPECT_EQ(body["output_config"], (Json{{"effort", "low"}, {"format", {{"type", "json_schema"}, {"schema", {{"type", "object"}}}}}}));
    EXPECT_EQ(body["messages"], Json::array({Json{{"role", "user"}, {"content", "the prompt"}}}));
    EXPECT_FALSE(body.contains("provider"));
    // Sorted keys: the same request always gives the same bytes.
    EXPECT_EQ(sent[0].body, dumpJson(body));

    ASSERT_EQ(usage.size(), 1u);
    EXPECT_EQ(usage[0].model, "claude-haiku-5-5");
    EXPECT_EQ(usage[0].kind, CodexCallKind::taskDecisions);
    EXPECT_EQ(usage[0].usage, (CodexTokenUsage{115, 100, 7, 0}));

    standIn.answer("POST", "/api/v1/messages", {.body = messageBody(answer)});
    AnthropicTransport::runForDocument(openRouterCall(std::nullopt));
    const auto routed = standIn.requests("/api/v1/messages");
    ASSERT_EQ(routed.size(), 1u);
    EXPECT_EQ(routed[0].headers.at("authorization"), "Bearer sk-or-key");
    EXPECT_EQ(routed[0].headers.count("anthropic-version"), 0u);
    EXPECT_EQ(routed[0].headers.count("x-api-key"), 0u);
    const Json routedBody = parseJson(routed[0].body);
    EXPECT_EQ(routedBody["model"], "anthropic/claude-haiku-5.5");
    EXPECT_EQ(routedBody["provider"], (Json{{"only", {"anthropic"}}, {"allow_fallbacks", false}}));
}

TEST_F(AnthropicTransportTest, PurposeSettingsOfTheRequest) {
    standIn.respond("POST", "/v1/messages", [](const HttpStandIn::Request&) {
        return HttpStandIn::Answer{.body = messageBody(Json{{"names", Json::array()}})};
    });
    failure(call(BrainPurpose::shortNames));
    failure(call(BrainPurpose::rowReview));
    const auto sent = standIn.requests("/v1/messages");
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(parseJson(sent[0].body)["max_tokens"], 32768);
    EXPECT_EQ(parseJson(sent[0].body)["output_config"]["effort"], "low");
    EXPECT_EQ(parseJson(sent[1].body)["max_tokens"], 8192);
    EXPECT_EQ(parseJson(sent[1].body)["output_config"]["effort"], "medium");
}

TEST_F(AnthropicTransportTest, FailuresOfOneExchange) {
    const std::string ok = messageBody(Json::object());
    struct Case {
        const char* name;
        HttpStandIn::Answer answer;
        bool openRouter;
        std::string expected;
        std::optional<double> retryAfter;
    };
    const std::vector<Case> cases = {
        {"401", {.status = 401}, false, "Anthropic rejected the key.", std::nullopt},
        {"403", {.status = 403}, false, "Anthropic rejected the key.", std::nullopt},
        {"402", {.status = 402}, false, "Anthropic has no credit left.", std::nullopt},
        {"429 spend limit",
         {.status = 429, .body = R"({"error":{"details":{"error_code":"enforced_spend_limit_reached"}}})"},
         false, "Anthropic has no credit left.", std::nullopt},
        {"429 seconds", {.status = 429, .headers = {{"Retry-After", "30"}}}, false,
         "Anthropic is limiting requests for this key.", 30},
        {"429 date far ahead", {.status = 429, .headers = {{"Retry-After", "Fri, 01 Jan 2100 00:00:00 GMT"}}}, false,
         "Anthropic is limiting requests for this key.", -1},
        {"503 without a wait", {.status = 503}, false, "Anthropic is temporarily unreachable.", std::nullopt},
        {"529", {.status = 529, .headers = {{"Retry-After", "5"}}}, false, "Anthropic is temporarily unreachable.", 5},
        {"500", {.status = 500}, false, "Anthropic is temporarily unreachable.", std::nullopt},
        {"400 low credit", {.status = 400, .body = R"({"error":{"message":"Your credit balance is too low to go on"}})"},
         false, "Anthropic has no credit left.", std::nullopt},
        {"400 with details", {.status = 400, .body = R"({"error":{"type":"T","message":"M"}})"}, false,
         "Codex returned a response Tarvik could not understand: HTTP status 400 T: M", std::nullopt},
        {"418 bare", {.status = 418, .body = "teapot"}, false,
         "Codex returned a response Tarvik could not understand: HTTP status 418", std::nullopt},
        {"403 on OpenRouter", {.status = 403, .body = R"({"error":{"message":"M"}})"}, true,
         "Codex returned a response Tarvik could not understand: HTTP status 403 M", std::nullopt},
        {"401 on OpenRouter", {.status = 401}, true, "OpenRouter rejected the key.", std::nullopt},
        {"malformed JSON", {.body = "{\"content\": ["}, false,
         "Codex returned a response Tarvik could not understand: the response is not a JSON object", std::nullopt},
        {"no content", {.body = R"({"usage":{"output_tokens":1}})"}, false,
         "Codex returned a response Tarvik could not understand: missing message content", std::nullopt},
        {"stopped at max tokens", {.body = messageBody(Json::object(), "max_tokens", Json{{"output_tokens", 3}})},
         false, "Codex returned a response Tarvik could not understand: stop reason max_tokens", std::nullopt},
        {"refusal", {.body = messageBody(Json::object(), "refusal")}, false,
         "Codex returned a response Tarvik could not understand: stop reason refusal", std::nullopt},
        {"text not JSON", {.body = R"({"content":[{"type":"text","text":"sure!"}]})"}, false,
         "Codex returned a response Tarvik could not understand: the answer is not JSON", std::nullopt},
        {"body cut short", {.body = ok, .behavior = Behavior::cutShort}, false,
         "Anthropic is temporarily unreachable.", std::nullopt},
        {"connection dropped", {.body = ok, .contentType = "application/octet-stream", .behavior = Behavior::drop},
         false, "Anthropic is temporarily unreachable.", std::nullopt},
        {"larger than the cap", {.body = std::string(HttpRequest::defaultMaximumResponseBytes + 1, ' ')}, false,
         "Codex returned a response Tarvik could not understand: the response is larger than 8388608 bytes",
         std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = c.openRouter ? "/api/v1/messages" : "/v1/messages";
        standIn.answer("POST", path, c.answer);
        try {
            AnthropicTransport::runForDocument(c.openRouter ? openRouterCall(std::nullopt) : call(std::nullopt));
            ADD_FAILURE() << "no error";
        } catch (const AnthropicError& error) {
            EXPECT_EQ(error.what(), c.expected);
            if (c.retryAfter == -1) {
                EXPECT_GT(error.retryAfter().value_or(0), 1e9);
            } else {
                EXPECT_EQ(error.retryAfter(), c.retryAfter);
            }
        } catch (const std::exception& error) {
            EXPECT_EQ(error.what(), c.expected);
        }
    }
    // The usage of an answer that then fails is still reported.
    EXPECT_EQ(usage.size(), 2u);
}

TEST_F(AnthropicTransportTest, ASlowAnswerPastTheTimeLimitTimesOut) {
    standIn.answer("POST", "/v1/messages", {.behavior = Behavior::hang});
    AnthropicTransport::Call made = call(std::nullopt);
    made.requestTimeout = 0.3;
    EXPECT_EQ(failure(made), CodexBrainError::timedOut().what());
}

TEST_F(AnthropicTransportTest, CancellationWinsAndStopsTheExchange) {
    standIn.answer("POST", "/v1/messages", {.behavior = Behavior::hang});
    std::jthread canceller([&] {
        if (standIn.waitForRequests(1)) controller->cancel(requestID);
    });
    EXPECT_EQ(failure(call(std::nullopt)), "canceled");

    // A cancelled or unregistered request sends nothing.
    const size_t before = standIn.requests().size();
    EXPECT_EQ(failure(call(std::nullopt)), "canceled");
    AnthropicTransport::Call unregistered = call(std::nullopt);
    unregistered.requestID = Uuid::random();
    EXPECT_EQ(failure(unregistered), "canceled");
    EXPECT_EQ(standIn.requests().size(), before);
}

TEST_F(AnthropicTransportTest, OpenRouterNotFoundAsksTheModelList) {
    standIn.answer("POST", "/api/v1/messages", {.status = 404});
    standIn.script("GET", "/api/v1/models",
                   {{.body = R"({"data":[{"id":"anthropic/claude-haiku-5.5"}]})"}, {.body = R"({"data":[{"id":"x"}]})"},
                    {.status = 500}});
    EXPECT_EQ(failure(openRouterCall(std::nullopt)), "OpenRouter blocks the model for this key.");
    EXPECT_EQ(failure(openRouterCall(std::nullopt)), "OpenRouter no longer offers the model.");
    EXPECT_EQ(failure(openRouterCall(std::nullopt)), "OpenRouter is temporarily unreachable.");
    EXPECT_EQ(standIn.requests("/api/v1/models").at(0).headers.count("authorization"), 0u);
}

TEST_F(AnthropicTransportTest, RequestSizeIsCheckedOnTheBytesSent) {
    standIn.answer("POST", "/v1/messages", {.body = messageBody(Json::object())});
    AnthropicTransport::runForDocument(call(std::nullopt, "x"));
    const size_t baseBytes = standIn.requests().back().body.size() - 1;
    // 80000 tokens is 172000 bytes exactly.
    const size_t fitting = 172000 - baseBytes;
    EXPECT_EQ(failure(call(std::nullopt, std::string(fitting, 'x'))), "no error");
    EXPECT_EQ(standIn.requests().back().body.size(), 172000u);
    const size_t sent = standIn.requests().size();
    try {
        AnthropicTransport::runForDocument(call(std::nullopt, std::string(fitting + 1, 'x')));
        ADD_FAILURE();
    } catch (const AnthropicError& error) {
        EXPECT_EQ(error, AnthropicError::requestTooLarge(80001, 80000));
        EXPECT_STREQ(error.what(),
                     "Tarvik built a request of about 80001 tokens, past the 80000-token limit, and did not send it.");
    }
    EXPECT_EQ(standIn.requests().size(), sent);
    EXPECT_EQ(AnthropicTransport::estimatedTokens(204250), 95000);
    EXPECT_EQ(AnthropicTransport::estimatedTokens(204251), 95001);
}

TEST_F(AnthropicTransportTest, AnAnswerBreakingTheSchemaOfACallWithoutOwnedFieldsFails) {
    standIn.answer("POST", "/v1/messages", {.body = messageBody(Json{{"windowIndex", "one"}, {"title", nullptr}})});
    AnthropicTransport::Call made = call(std::nullopt);
    made.schema = R"({"type":"object","additionalProperties":false,"required":["windowIndex","title"],)"
                  R"("properties":{"windowIndex":{"type":["integer","null"]},"title":{"type":["string","null"]}}})";
    EXPECT_EQ(failure(made), "Codex returned a response Tarvik could not understand: the answer failed the response "
                             "schema: [\"$.windowIndex: type\"]");
    made.schema = R"({"type":"object","properties":{"a":{"type":"string","pattern":"x"}}})";
    EXPECT_EQ(failure(made), "Codex returned a response Tarvik could not understand: response schema uses \"pattern\", "
                             "which the answer check does not support");
}

TEST_F(AnthropicTransportTest, TaskPassAnswersThroughTheToolAndCorrectsOnlyItsOwnFields) {
    Json broken = mainAnswer();
    broken["reply"] = 7;  // not owned: replaced by the neutral value, no round spent on it
    broken["threadChanges"] = Json::array({Json{{"bogus", 1}}});
    Json fixed = Json{{"threadChanges", Json::array()}};
    standIn.script("POST", "/v1/messages", {{.body = toolBody({broken})}, {.body = messageBody(fixed)}});
    const Json answer = AnthropicTransport::runForDocument(call(BrainPurpose::threadDiscovery));
    EXPECT_EQ(answer, mainAnswer());

    const auto sent = standIn.requests("/v1/messages");
    ASSERT_EQ(sent.size(), 2u);
    const Json first = parseJson(sent[0].body);
    EXPECT_EQ(first["tools"][0]["name"], "submit_evaluation_answer");
    EXPECT_EQ(first["tool_choice"], (Json{{"type", "auto"}, {"disable_parallel_tool_use", true}}));
    EXPECT_EQ(first["output_config"], (Json{{"effort", "low"}}));
    const Json second = parseJson(sent[1].body);
    ASSERT_EQ(second["messages"].size(), 3u);
    EXPECT_EQ(second["messages"][1]["role"], "assistant");
    const std::string correction = second["messages"][2]["content"];
    EXPECT_TRUE(correction.starts_with("Correct only these invalid response fields: threadChanges. Validation errors: "))
        << correction;
    EXPECT_EQ(second["output_config"]["format"]["schema"]["required"], Json::array({"threadChanges"}));
}

TEST_F(AnthropicTransportTest, CorrectionRoundsAreBounded) {
    Json broken = mainAnswer();
    broken["threadChanges"] = Json::array({Json{{"bogus", 1}}});
    standIn.respond("POST", "/v1/messages", [&](const HttpStandIn::Request& request) {
        const Json body = parseJson(request.body);
        if (body.contains("tools")) return HttpStandIn::Answer{.body = toolBody({broken})};
        return HttpStandIn::Answer{.body = messageBody(membersAsked(broken, request))};
    });
    EXPECT_TRUE(failure(call(BrainPurpose::threadDiscovery))
                    .starts_with("Codex returned a response Tarvik could not understand: the answer failed the "
                                 "response schema after 2 corrections: [\"$.threadChanges[0]: missing"));
    EXPECT_EQ(standIn.requests().size(), 3u);

    Json badAccount = mainAnswer();
    badAccount["account"] = Json{{"bogus", 1}};
    standIn.respond("POST", "/v1/messages", [&](const HttpStandIn::Request& request) {
        return HttpStandIn::Answer{.body = messageBody(membersAsked(badAccount, request))};
    });
    EXPECT_TRUE(failure(call(BrainPurpose::accountWriting))
                    .starts_with("Codex returned a response Tarvik could not understand: the answer failed the "
                                 "response schema after 1 corrections: "));
    const auto sent = standIn.requests();
    EXPECT_EQ(sent.size(), 5u);
    // Account writing asks for the account alone, and it may not be null.
    EXPECT_EQ(parseJson(sent[3].body)["output_config"]["format"]["schema"]["properties"]["account"],
              (Json{{"$ref", "#/definitions/account"}}));

    standIn.respond("POST", "/v1/messages", [](const HttpStandIn::Request&) {
        return HttpStandIn::Answer{.body = toolBody({mainAnswer(), mainAnswer()})};
    });
    EXPECT_EQ(failure(call(BrainPurpose::threadDiscovery)),
              "Codex returned a response Tarvik could not understand: expected one answer tool call, got 2");
}

TEST_F(AnthropicTransportTest, ChatAsksForTwoFieldGroupsAtOnceAndRewritesTheReply) {
    Json answer = chatAnswer();
    answer["reply"] = "first draft";
    answer["memoryLookup"] = "<null>";
    answer["memoryForgetIDs"] = Json::array({"m1"});
    standIn.respond("POST", "/v1/messages", [&](const HttpStandIn::Request& request) {
        const Json required = parseJson(request.body)["output_config"]["format"]["schema"]["required"];
        if (required == Json::array({"mood", "reply"})) {
            return HttpStandIn::Answer{.body = messageBody(Json{{"reply", "Forgot it."}, {"mood", nullptr}})};
        }
        // The two groups are held until both have arrived.
        return HttpStandIn::Answer{.body = messageBody(membersAsked(answer, request)), .togetherWith = 2};
    });
    AnthropicTransport::Call made = call(BrainPurpose::chat);
    const Json result = AnthropicTransport::runForDocument(made);
    EXPECT_EQ(result["reply"], "Forgot it.");
    EXPECT_EQ(result["memoryLookup"], nullptr);
    EXPECT_EQ(result["memoryForgetIDs"], Json::array({"m1"}));

    const auto sent = standIn.requests();
    ASSERT_EQ(sent.size(), 3u);
    std::set<Json> groups;
    for (size_t i = 0; i < 2; ++i) {
        const Json body = parseJson(sent[i].body);
        EXPECT_EQ(body["output_config"]["effort"], "low");
        groups.insert(body["output_config"]["format"]["schema"]["required"]);
    }
    EXPECT_EQ(groups, (std::set<Json>{
                          Json{"backgroundWatchChanges", "preferenceChanges", "priorityChanges", "reply", "threadChanges"},
                          Json{"clearHistory", "memoryForgetIDs", "memoryLookup", "memoryUpserts", "mood", "todoChanges"}}));
    const std::string rewrite = parseJson(sent[2].body)["messages"][0]["content"];
    EXPECT_NE(rewrite.find("the prompt\n\nEXACT MERGED ACTIONS FOR THIS ANSWER (do not revise them):\n{\"threadChanges\": "
                           "[], \"todoChanges\": [], "),
              std::string::npos)
        << rewrite;
    EXPECT_NE(rewrite.find("\"clearHistory\": null, "), std::string::npos);
}

TEST_F(AnthropicTransportTest, ChatWithoutActionsIsNotRewrittenAndAGroupFailureEndsTheCall) {
    standIn.respond("POST", "/v1/messages", [&](const HttpStandIn::Request& request) {
        return HttpStandIn::Answer{.body = messageBody(membersAsked(chatAnswer(), request))};
    });
    EXPECT_EQ(AnthropicTransport::runForDocument(call(BrainPurpose::chat)), chatAnswer());
    EXPECT_EQ(standIn.requests().size(), 2u);

    standIn.respond("POST", "/v1/messages", [&](const HttpStandIn::Request& request) {
        const Json required = parseJson(request.body)["output_config"]["format"]["schema"]["required"];
        if (required[0] == "clearHistory") return HttpStandIn::Answer{.status = 503};
        return HttpStandIn::Answer{.body = messageBody(membersAsked(chatAnswer(), request))};
    });
    EXPECT_EQ(failure(call(BrainPurpose::chat)), "Anthropic is temporarily unreachable.");

    standIn.respond("POST", "/v1/messages", [&](const HttpStandIn::Request& request) {
        const Json required = parseJson(request.body)["output_config"]["format"]["schema"]["required"];
        if (required[0] == "clearHistory") return HttpStandIn::Answer{.status = 503};
        return HttpStandIn::Answer{.status = 401};
    });
    EXPECT_EQ(failure(call(BrainPurpose::chat)), "Anthropic rejected the key.");
}

}  // namespace
}  // namespace tarvik
