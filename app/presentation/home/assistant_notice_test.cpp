#include "presentation/home/assistant_notice.hpp"

#include <gtest/gtest.h>

namespace tarvik {
namespace {

using H = CodexHealthState;

TEST(AssistantNoticeTest, WhichNoticeAndItsWords) {
    struct Case {
        const char* name;
        AssistantSource source;
        CodexHealthState health;
        bool samples;
        std::optional<std::string> sentence;
        std::string button;
    };
    const std::vector<Case> cases{
        {"ChatGPT signed out", AssistantSource::chatGPT, H::SignedOut{}, false, std::nullopt, ""},
        {"ChatGPT never, even with samples", AssistantSource::chatGPT, H::KeyRejected{}, true, std::nullopt, ""},
        {"samples win over a refused key", AssistantSource::key, H::KeyRejected{}, true,
         "These rows are samples. Tarvik reads nothing until you add a key.", "Add Key…"},
        {"ready", AssistantSource::key, H::Ready{}, false, std::nullopt, ""},
        {"recovering", AssistantSource::anthropic, H::Recovering{}, false, std::nullopt, ""},
        {"usage limited", AssistantSource::key, H::UsageLimited{}, false, std::nullopt, ""},
        {"missing", AssistantSource::key, H::KeyMissing{}, false, "Tarvik has stopped thinking. No key is added.", "Fix…"},
        {"refused", AssistantSource::anthropic, H::KeyRejected{}, false,
         "Tarvik has stopped thinking. The key does not work.", "Fix…"},
        {"no credit", AssistantSource::anthropic, H::KeyNoCredit{}, false,
         "Tarvik has stopped thinking. The key has no credit left.", "Fix…"},
        {"blocked model", AssistantSource::key,
         H::ModelUnavailable{OpenRouterModelProblem::blocked(AssistantModel::luna)}, false,
         "Tarvik has stopped thinking. OpenRouter blocks GPT-6 Luna for this key. Pick Claude Haiku 5.5.", "Fix…"},
        {"both blocked", AssistantSource::key, H::ModelUnavailable{OpenRouterModelProblem::bothBlocked()}, false,
         "Tarvik has stopped thinking. This key cannot use GPT-6 Luna or Claude Haiku 5.5. Change the key's rules at "
         "OpenRouter.",
         "Fix…"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto notice = AssistantNotice::notice(c.source, c.health, c.samples);
        ASSERT_EQ(notice.has_value(), c.sentence.has_value());
        if (!notice) continue;
        EXPECT_EQ(notice->sentence(), *c.sentence);
        EXPECT_EQ(notice->buttonTitle(), c.button);
    }
}

}  // namespace
}  // namespace tarvik
