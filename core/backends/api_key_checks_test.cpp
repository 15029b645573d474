#include "backends/api_key_checks.hpp"

#include <gtest/gtest.h>

#include "support/http_stand_in.hpp"

namespace tarvik {
namespace {

using testing::HttpStandIn;

std::string ofLength(std::string_view prefix, size_t length) {
    return std::string(prefix) + std::string(length - prefix.size(), 'a');
}

const std::string bullets = "••••••••••••••••";

TEST(ApiKeyShapeTest, PrefixLengthAndWhiteSpace) {
    struct Case {
        std::string text;
        bool anthropic;
        bool openRouter;
    };
    const std::vector<Case> cases = {
        {ofLength("sk-ant-", 19), false, false},
        {ofLength("sk-ant-", 20), true, false},
        {ofLength("sk-ant-", 512), true, false},
        {ofLength("sk-ant-", 513), false, false},
        {ofLength("sk-ant-", 30) + "\n", false, false},
        {"sk-ant-abc def-ghijklmnopqrst", false, false},
        {ofLength("sk-xnt-", 30), false, false},
        {ofLength("sk-or-", 19), false, false},
        {ofLength("sk-or-", 20), false, true},
        {ofLength("sk-or-", 256), false, true},
        {ofLength("sk-or-", 257), false, false},
        {ofLength("sk-or-", 30) + "\n", false, false},
        {" " + ofLength("sk-or-", 30), false, false},
        {ofLength("sk-or-", 30) + "\u00a0", false, false},
        {ofLength("SK-OR-", 30), false, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(AnthropicKey::looksValid(c.text), c.anthropic) << c.text;
        EXPECT_EQ(OpenRouterKey::looksValid(c.text), c.openRouter) << c.text;
    }
}

TEST(ApiKeyShapeTest, MaskedFormsHideAtLeastOneCharacter) {
    EXPECT_EQ(AnthropicKey::masked("sk-ant-abcdefg"), bullets);
    EXPECT_EQ(AnthropicKey::masked("sk-ant-abcdefgh"), "sk-ant-abc" + bullets + "efgh");
    EXPECT_EQ(OpenRouterKey::masked("sk-or-abcdefg"), bullets);
    EXPECT_EQ(OpenRouterKey::masked("sk-or-abcdefgh"), "sk-or-abc" + bullets + "efgh");
}

TEST(ApiKeyCheckTest, AnthropicStatusByAnswer) {
    HttpStandIn standIn;
    CurlHttpSession session;
    const std::vector<std::pair<int, AnthropicKeyStatus>> cases = {
        {200, AnthropicKeyStatus::works},       {401, AnthropicKeyStatus::rejected},
        {403, AnthropicKeyStatus::rejected},    {400, AnthropicKeyStatus::unreachable},
        {404, AnthropicKeyStatus::unreachable}, {429, AnthropicKeyStatus::unreachable},
        {500, AnthropicKeyStatus::unreachable}, {529, AnthropicKeyStatus::unreachable},
    };
    for (const auto& [status, expected] : cases) {
        standIn.answer("GET", "/v1/models", {.status = status, .body = "{}"});
        EXPECT_EQ(AnthropicKey::status("sk-ant-key", session, standIn.origin()), expected) << status;
    }
    const auto sent = standIn.requests("/v1/models").front();
    EXPECT_EQ(sent.query, "limit=1");
    EXPECT_EQ(sent.headers.at("x-api-key"), "sk-ant-key");
    EXPECT_EQ(sent.headers.at("anthropic-version"), "2023-06-01");

    standIn.answer("GET", "/v1/models", {.behavior = HttpStandIn::Answer::Behavior::hang});
    std::stop_source stop;
    std::jthread canceller([&] {
        if (standIn.waitForRequests(cases.size() + 1)) stop.request_stop();
    });
    EXPECT_EQ(AnthropicKey::status("sk-ant-key", session, standIn.origin(), stop.get_token()),
              AnthropicKeyStatus::unreachable);
}

TEST(ApiKeyCheckTest, OpenRouterStatusByAnswer) {
    HttpStandIn standIn;
    CurlHttpSession session;
    struct Case {
        HttpStandIn::Answer answer;
        OpenRouterKeyStatus expected;
    };
    const std::vector<Case> cases = {
        {{.body = R"({"data":{"usage":0}})"}, OpenRouterKeyStatus::works(std::nullopt, std::nullopt, 0)},
        {{.body = R"({"data":{"usage":1.5,"limit":10,"limit_remaining":8.5,"label":"x"}})"},
         OpenRouterKeyStatus::works(10, 8.5, 1.5)},
        {{.body = R"({"data":{"limit":10}})"}, OpenRouterKeyStatus::unreachable()},
        {{.body = "not json"}, OpenRouterKeyStatus::unreachable()},
        {{.status = 401}, OpenRouterKeyStatus::rejected()},
        {{.status = 403}, OpenRouterKeyStatus::unreachable()},
        {{.status = 500}, OpenRouterKeyStatus::unreachable()},
    };
    for (const Case& c : cases) {
        standIn.answer("GET", "/api/v1/key", c.answer);
        EXPECT_EQ(OpenRouterKey::status("sk-or-key", session, standIn.origin()), c.expected) << c.answer.body;
    }
    EXPECT_EQ(standIn.requests("/api/v1/key").front().headers.at("authorization"), "Bearer sk-or-key");
}

}  // namespace
}  // namespace tarvik
