#include "backends/codex_account_check.hpp"

#include <gtest/gtest.h>

#include "foundation/clock.hpp"
#include "support/fake_codex.hpp"
#include "support/temp_data_folder.hpp"

namespace tarvik {
namespace {

using Standing = CodexAccountStanding;

std::string rateLimitsReply(const std::string& result) { return R"({"id":1,"result":)" + result + "}"; }

TEST(CodexAccountCheck, AllowanceFromTheRateLimitsReply) {
    const std::string full = R"("primary":{"usedPercent":100,"resetsAt":1800000000},"secondary":{"usedPercent":100,"resetsAt":1800003600})";
    struct Case {
        std::string name;
        std::string reply;
        Standing standing;
    } cases[] = {
        {"allowed despite full windows", rateLimitsReply(R"({"ordinaryUsageAllowed":true,"rateLimits":{)" + full + "}}"),
         Standing::allowed()},
        {"unlimited credits",
         rateLimitsReply(R"({"ordinaryUsageAllowed":false,"rateLimits":{"credits":{"hasCredits":false,"unlimited":true}}})"),
         Standing::allowed()},
        {"credits left",
         rateLimitsReply(R"({"ordinaryUsageAllowed":false,"rateLimits":{"credits":{"hasCredits":true,"unlimited":false}}})"),
         Standing::allowed()},
        {"no credits",
         rateLimitsReply(R"({"ordinaryUsageAllowed":false,"rateLimits":{"credits":{"hasCredits":false,"unlimited":false}}})"),
         Standing::usedUp(std::nullopt)},
        {"later reset of two full windows", rateLimitsReply(R"({"ordinaryUsageAllowed":false,"rateLimits":{)" + full + "}}"),
         Standing::usedUp(Date{1800003600})},
        {"a window at 99 does not count",
         rateLimitsReply(R"({"ordinaryUsageAllowed":false,"rateLimits":{"primary":{"usedPercent":99,"resetsAt":5}}})"),
         Standing::usedUp(std::nullopt)},
        {"flag missing", rateLimitsReply(R"({"rateLimits":{)" + full + "}}"), Standing::unknown()},
        {"rate limits missing", rateLimitsReply(R"({"ordinaryUsageAllowed":false})"), Standing::unknown()},
        {"used percent missing",
         rateLimitsReply(R"({"ordinaryUsageAllowed":false,"rateLimits":{"primary":{"resetsAt":5}}})"), Standing::unknown()},
        {"error reply", R"({"id":1,"error":{"code":-1,"message":"no"}})", Standing::unknown()},
        {"not JSON", "nope", Standing::unknown()},
    };
    for (const Case& c : cases) EXPECT_EQ(CodexAccountCheck::allowance(c.reply), c.standing) << c.name;
}

TEST(CodexAccountCheck, LoginExpiredOnlyWhenAuthIsRequiredAndNoAccount) {
    struct Case {
        std::string reply;
        bool expired;
    } cases[] = {
        {R"({"id":2,"result":{"requiresOpenaiAuth":true,"account":null}})", true},
        {R"({"id":2,"result":{"requiresOpenaiAuth":true}})", true},
        {R"({"id":2,"result":{"requiresOpenaiAuth":true,"account":{"type":"chatgpt"}}})", false},
        {R"({"id":2,"result":{"requiresOpenaiAuth":false}})", false},
        {R"({"id":2,"result":{"account":null}})", false},
        {R"({"id":2,"error":{"code":1}})", false},
        {R"({"id":2,"result":{"requiresOpenaiAuth":true,"account":{}}})", false},
        {"{", false},
    };
    for (const Case& c : cases) EXPECT_EQ(CodexAccountCheck::loginExpired(c.reply), c.expired) << c.reply;
}

// As the real tool's app server words it for an API key: {"account":{"type":"apiKey"},...}.
TEST(CodexAccountCheck, TheSignInTheAccountReplyNames) {
    const std::pair<std::string, std::optional<CodexSignIn>> cases[] = {
        {R"({"id":2,"result":{"account":{"type":"apiKey"},"userId":null,"requiresOpenaiAuth":true}})", CodexSignIn::apiKey},
        {R"({"id":2,"result":{"requiresOpenaiAuth":true,"account":{"type":"chatgpt","email":"a@b.c"}}})",
         CodexSignIn::chatGPT},
        {R"({"id":2,"result":{"requiresOpenaiAuth":true,"account":{"type":"somethingNew"}}})", std::nullopt},
        {R"({"id":2,"result":{"requiresOpenaiAuth":true,"account":null}})", std::nullopt},
        {"{", std::nullopt},
    };
    for (const auto& [reply, signIn] : cases) EXPECT_EQ(CodexAccountCheck::signIn(reply), signIn) << reply;
}

TEST(CodexAccountCheck, RequestLines) {
    ASSERT_EQ(CodexAccountCheck::rateLimitsRequestLines().size(), 3u);
    EXPECT_EQ(CodexAccountCheck::rateLimitsRequestLines()[0],
              R"({"id":0,"method":"initialize","params":{"clientInfo":{"name":"tarvik","version":"1"}}})");
    EXPECT_EQ(CodexAccountCheck::accountRequestLine(), R"({"id":2,"method":"account/read","params":{"refreshToken":false}})");
}

TEST(ReplyCollector, StoresRepliesAsTheirLinesComplete) {
    CodexAccountCheck::ReplyCollector collector;
    EXPECT_FALSE(collector.take(R"({"id":0,"result":{}})" "\n" R"({"method":"note"})" "\n" R"({"id":"1"})" "\n"));
    EXPECT_FALSE(collector.take(R"({"id":1,"res)"));
    EXPECT_TRUE(collector.take("ult\":{}}\n{\"id\":2,\"result\":{}}\n"));
    EXPECT_EQ(collector.foundReplies(),
              (std::map<int64_t, std::string>{{1, R"({"id":1,"result":{}})"}, {2, R"({"id":2,"result":{}})"}}));
    collector.setAwaitedID(2);
    EXPECT_TRUE(collector.take(R"({"id":2,"result":{"x":1}})" "\n"));
    EXPECT_EQ(collector.foundReplies().at(2), R"({"id":2,"result":{"x":1}})");
    EXPECT_FALSE(collector.take("{\"id\":1}"));  // no line feed yet
    EXPECT_TRUE(collector.take(""));
    EXPECT_TRUE(collector.ended());
    EXPECT_EQ(collector.foundReplies().at(1), R"({"id":1,"result":{}})") << "a line cut off by the end is never read";
    EXPECT_FALSE(collector.take("{\"id\":1}\n"));
}

TEST(ReplyCollector, DropsALineLongerThanItsLimit) {
    CodexAccountCheck::ReplyCollector collector;
    const std::string huge(CodexAccountCheck::ReplyCollector::maximumLineBytes + 1, ' ');
    EXPECT_FALSE(collector.take("{\"id\":1," + huge));
    EXPECT_FALSE(collector.take("\"result\":{}}\n"));
    EXPECT_TRUE(collector.take("{\"id\":1}\n"));
    EXPECT_EQ(collector.foundReplies().at(1), "{\"id\":1}");
}

class StandingTest : public ::testing::Test {
protected:
    Standing standing(const Json& appServer, double timeout = 30) {
        codex.behave({{"appServer", appServer}});
        return CodexAccountCheck::standing(codex.executable(), timeout, {{"HOME", folder.path().string()}});
    }

    testing::TempDataFolder folder;
    testing::FakeCodex codex{folder / "bin"};
};

const Json allowedLimits = {{"ordinaryUsageAllowed", true}, {"rateLimits", Json::object()}};
const Json usedUpLimits = {{"ordinaryUsageAllowed", false},
                           {"rateLimits", {{"primary", {{"usedPercent", 100}, {"resetsAt", 1800000000}}}}}};
const Json signedIn = {{"requiresOpenaiAuth", true}, {"account", {{"type", "chatgpt"}}}};
const Json noAccount = {{"requiresOpenaiAuth", true}, {"account", nullptr}};

TEST_F(StandingTest, AgainstTheAppServer) {
    struct Case {
        std::string name;
        Json appServer;
        Standing standing;
    } cases[] = {
        {"signed in with room", {{"rateLimits", allowedLimits}, {"account", signedIn}}, Standing::allowed()},
        {"used up", {{"rateLimits", usedUpLimits}, {"account", signedIn}}, Standing::usedUp(Date{1800000000})},
        {"no account wins over used up", {{"rateLimits", usedUpLimits}, {"account", noAccount}}, Standing::loginExpired()},
        {"error replies", {{"errorReply", true}}, Standing::unknown()},
        {"notifications between the replies",
         {{"rateLimits", usedUpLimits}, {"account", signedIn}, {"notifications", true}},
         Standing::usedUp(Date{1800000000})},
        {"exits after the rate limits", {{"rateLimits", usedUpLimits}, {"exitAfterRateLimits", true}},
         Standing::usedUp(Date{1800000000})},
    };
    for (const Case& c : cases) EXPECT_EQ(standing(c.appServer), c.standing) << c.name;
}

TEST_F(StandingTest, AServerThatNeverRepliesEndsAtTheTimeOut) {
    const double before = SystemMonotonicClock{}.seconds();
    EXPECT_EQ(standing({{"silent", true}}, 0.3), Standing::unknown());
    const double took = SystemMonotonicClock{}.seconds() - before;
    EXPECT_GE(took, 0.3);
    EXPECT_LT(took, 20);
}

TEST(CodexAccountCheckStart, AToolThatCannotStartIsUnknown) {
    EXPECT_EQ(CodexAccountCheck::standing("/nonexistent/codex", 5, {}), Standing::unknown());
}

}  // namespace
}  // namespace tarvik
