// A chat message's whole road through each real back end: the Codex tool (its stand-in program)
// and the Anthropic and OpenRouter services (a loopback stand-in), from send to the reply in the
// conversation, with the model call on a worker thread as in the application.

#include <gtest/gtest.h>

#include "backends/codex_brain.hpp"
#include "brain/brain_response_schema.hpp"
#include "foundation/executor.hpp"
#include "support/chat_rig.hpp"
#include "support/fake_codex.hpp"
#include "support/http_stand_in.hpp"
#include "support/schema_samples.hpp"

namespace tarvik {
namespace {

using testing::HttpStandIn;

// A chat answer with the reply and nothing else asked.
Json chatAnswer(const std::string& reply) {
    Json answer = testing::sampleAnswer(parseJson(BrainResponseSchema::forPurpose(BrainPurpose::chat)));
    answer["reply"] = reply;
    answer["mood"] = "playful";
    return answer;
}

std::string messagesAnswer(const HttpStandIn::Request& request, const Json& answer) {
    const Json body = parseJson(request.body);
    if (body.contains("tools")) {
        return dumpJson(Json{{"content", Json::array({Json{{"type", "tool_use"},
                                                           {"name", body["tools"][0]["name"]},
                                                           {"input", answer}}})},
                             {"usage", {{"input_tokens", 3}, {"output_tokens", 2}}}});
    }
    return dumpJson(Json{{"content", Json::array({Json{{"type", "text"}, {"text", dumpJson(answer)}}})},
                         {"usage", {{"input_tokens", 3}, {"output_tokens", 2}}}});
}

enum class Route { codex, anthropic, openRouter };

class ChatBackendsTest : public ::testing::TestWithParam<Route> {
protected:
    ChatBackendsTest() {
        const Json answer = chatAnswer("Your afternoon is free.");
        standIn.respond("POST", "/v1/messages", [answer](const HttpStandIn::Request& request) {
            return HttpStandIn::Answer{.body = messagesAnswer(request, answer)};
        });
        standIn.respond("POST", "/api/v1/chat/completions", [answer](const HttpStandIn::Request&) {
            return HttpStandIn::Answer{
                .body = dumpJson(Json{{"choices", Json::array({Json{{"message", {{"content", dumpJson(answer)}}}}})},
                                      {"usage", {{"prompt_tokens", 3}, {"completion_tokens", 2}}}})};
        });
        codex.behave({{"exec", {{"answer", answer}, {"usage", Json::array({{{"input_tokens", 3}, {"output_tokens", 2}}})}}}});
    }

    std::shared_ptr<BrainServing> brain(Route route) {
        CodexBrain::Settings settings;
        settings.temporaryRoot = rig.folder.path() / "runtime";
        std::filesystem::create_directories(settings.temporaryRoot);
        settings.environment = {{"PATH", "/usr/bin"}, {"HOME", rig.folder.path().string()}};
        settings.terminationGrace = 0.1;
        settings.timeZone = "UTC";
        const auto session = std::make_shared<CurlHttpSession>();
        switch (route) {
            case Route::codex: return std::make_shared<CodexBrain>(CodexBrain::Codex{{codex.executable()}}, settings);
            case Route::anthropic:
                return std::make_shared<CodexBrain>(CodexBrain::Anthropic{"sk-ant-key", session, standIn.origin()}, settings);
            case Route::openRouter:
                return std::make_shared<CodexBrain>(
                    CodexBrain::OpenRouter{"sk-or-key", session, AssistantModel::luna, standIn.origin()}, settings);
        }
        throw std::logic_error("route");
    }

    testing::ChatRig rig;
    testing::FakeCodex codex{rig.folder.path() / "bin"};
    HttpStandIn standIn;
    SerialQueue modelWorker;
};

TEST_P(ChatBackendsTest, AMessageIsAnsweredThroughTheBackEnd) {
    AppViewModel::Collaborators collaborators = rig.collaborators();
    collaborators.brain = brain(GetParam());
    collaborators.chatRunner = [this](std::function<void()> job) { modelWorker.post(std::move(job)); };
    AppViewModel& model = rig.make(std::move(collaborators));

    model.send("What is left for today?");
    for (int round = 0; model.isThinking() && round < 200; ++round) rig.executor.drainWaiting(0.1);
    EXPECT_FALSE(model.isThinking());
    ASSERT_EQ(model.state().conversation.size(), 2u);
    EXPECT_EQ(model.state().conversation[1].text, "Your afternoon is free.");
    EXPECT_EQ(model.mood(), PetMood::playful);
    if (GetParam() == Route::codex) {
        EXPECT_NE(codex.lastExec()["prompt"].get<std::string>().find("What is left for today?"), std::string::npos);
    } else {
        ASSERT_FALSE(standIn.requests().empty());
        EXPECT_NE(standIn.requests().back().body.find("What is left for today?"), std::string::npos);
    }
}

// The Codex tool keeps reconnecting to a service it cannot reach for many minutes: the question
// fails long before the call's time limit, with the failure's sentence rather than the time-out's,
// and is counted as failed background requests are.
TEST_F(ChatBackendsTest, AQuestionToACodexThatCannotReachItsServiceFailsAndIsCounted) {
    codex.behave({{"exec", {{"mode", "unreachable"}}}});
    AppViewModel::Collaborators collaborators = rig.collaborators();
    collaborators.brain = brain(Route::codex);
    collaborators.chatRunner = [this](std::function<void()> job) { modelWorker.post(std::move(job)); };
    AppViewModel& model = rig.make(std::move(collaborators));

    model.send("What is left for today?");
    // The quick failure is asked once more after the retry's wait on the rig's timer.
    for (int round = 0; model.isThinking() && round < 600; ++round) {
        rig.executor.drainWaiting(0.1);
        rig.timer.advance(0.1);
    }
    EXPECT_FALSE(model.isThinking());
    ASSERT_EQ(model.state().conversation.size(), 2u);
    // The tool's words say it is the network, not Tarvik: the refusal it reported before its last
    // words leads, plainly.
    EXPECT_EQ(model.state().conversation[1].text,
              "I couldn't finish that request. Nothing was changed. Try again when you're ready. Tarvik could not "
              "reach the assistant \u2014 The connection to the service was refused.");
    EXPECT_EQ(model.backgroundCodexFailureCount(), 1);
    EXPECT_EQ(codex.starts("exec"), 2);
}

INSTANTIATE_TEST_SUITE_P(EachBackEnd, ChatBackendsTest, ::testing::Values(Route::codex, Route::anthropic, Route::openRouter),
                         [](const ::testing::TestParamInfo<Route>& info) {
                             switch (info.param) {
                                 case Route::codex: return std::string("Codex");
                                 case Route::anthropic: return std::string("Anthropic");
                                 case Route::openRouter: return std::string("OpenRouter");
                             }
                             return std::string("unknown");
                         });

}  // namespace
}  // namespace tarvik
