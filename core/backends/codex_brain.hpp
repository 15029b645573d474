#pragma once

// The one brain service: every model call of the application goes through it. It builds the
// prompt of a request, refuses a prompt over its purpose's size cap, picks the answer schema and
// reasoning effort of the purpose, sends the call over the transport chosen when it was built
// (the Codex command-line tool, OpenRouter, or the Anthropic API), decodes the answer, and for the
// chat follows one look into stored history. Each call runs on the calling thread under a fresh
// request id, so cancelling it (its stop token, cancelCurrent(), shutdown()) stops exactly what
// it started. Copies share one process controller.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "backends/assistant_model.hpp"
#include "backends/codex_installation.hpp"
#include "backends/codex_process_controller.hpp"
#include "backends/codex_usage_ledger.hpp"
#include "brain/brain_serving.hpp"
#include "brain/semantic_recall_providing.hpp"
#include "foundation/clock.hpp"
#include "foundation/environment.hpp"
#include "foundation/http.hpp"
#include "prompts/brain_prompt_builder.hpp"

namespace tarvik {

// One model call of a request, as a call-trace observer sees it.
struct CodexCallTrace {
    BrainPurpose purpose = BrainPurpose::chat;
    // 1 for the first call of a request, 2 for the history follow-up.
    int index = 1;
    std::string prompt;
    // The validated history query of a follow-up.
    std::optional<std::string> lookupQuery;
};

class CodexBrain final : public BrainServing {
public:
    using BrainServing::reason;

    static constexpr std::string_view defaultModel = "gpt-6-luna";
    static constexpr std::string_view defaultReasoningEffort = "medium";
    static constexpr std::string_view keepRolloutsDefaultsKey = "TarvikKeepCodexRollouts";
    static constexpr int64_t maximumPromptBytes = 1048576;
    static constexpr int64_t maximumAccountPromptBytes = 98304;
    static constexpr int64_t maximumTaskPassPromptBytes = 131072;

    // Where calls go. The API origins are fixed in the application; tests point them at loopback.
    struct Codex {
        CodexInstallation installation;
    };
    struct OpenRouter {
        std::string key;
        std::shared_ptr<HttpSession> session;
        AssistantModel model = AssistantModel::luna;
        std::string origin;
    };
    struct Anthropic {
        std::string key;
        std::shared_ptr<HttpSession> session;
        std::string origin;
    };
    using Transport = std::variant<Codex, OpenRouter, Anthropic>;

    struct Settings {
        // Answers history look-ups; without it no follow-up call is ever made.
        std::shared_ptr<SemanticRecallProviding> recallProvider{};
        // Seconds one model call may take.
        double requestTimeout = 300;
        // Seconds a stopped Codex child gets between SIGTERM and SIGKILL.
        double terminationGrace = 2;
        // Model calls one request may use (at least 1); a history follow-up needs 2.
        int maximumModelCallsPerRequest = 2;
        // Both observers may be empty and are called from the calling thread.
        std::function<void(const CodexUsageRecord&)> usageObserver{};
        std::function<void(const CodexCallTrace&)> callTraceObserver{};
        // Codex calls only: where their work folders go, whether Codex keeps its session files,
        // and the environment the child inherits.
        std::filesystem::path temporaryRoot{};
        bool keepsRollouts = false;
        Environment environment{};
        // Tarvik's own Codex home (see CodexExecCall::codexHome); empty: one per call.
        std::filesystem::path codexHome{};
        std::shared_ptr<const WallClock> clock = std::make_shared<SystemWallClock>();
        // The zone prompts write their dates in; the machine's when empty.
        std::string timeZone{};
        // This copy sends usage counts and crash reports: the chat's help text says so.
        bool sendsAnalytics = false;
        // Codex calls only: how the tool said it is signed in when it was found, when it said.
        std::optional<CodexSignIn> signIn{};
    };

    // Codex: the prompts are worded for GPT-6 Luna. OpenRouter: for the chosen model. Anthropic:
    // for Claude Haiku.
    CodexBrain(Transport transport, Settings settings);

    // BrainServing. Each throws CodexBrainError, AnthropicError or OpenRouterError; a request
    // stopped through its token fails with CodexBrainError::canceled.
    BrainResponse reason(const BrainRequest& request, BrainStateSnapshot state, Date now,
                         std::stop_token stop) override;
    PreparedBrainRequest prepare(const BrainRequest& request, BrainStateSnapshot state, Date now,
                                 std::stop_token stop) override;
    PreparedBrainRequest reprepare(const BrainRequest& request, const PreparedBrainRequest& preparedBefore,
                                   std::stop_token stop) override;
    WatchCompletionResponse checkWatch(const WatchCompletionRequest& request, Date now, std::stop_token stop) override;
    FirstResultResponse findFirstResult(const FirstResultRequest& request, std::stop_token stop) override;
    // The model id, ":" and the effort label of the purpose ("claude-haiku-5-5:low").
    std::string modelVersion(BrainPurpose purpose) const override;
    void cancelCurrent() override;
    void shutdown() override;

    // Proves the transport, key and model answer at all; returns on any answer of the right shape.
    void checkModel(std::stop_token stop = {});

    // The installation of a Codex brain; nothing for the key transports.
    std::optional<CodexInstallation> installation() const;
    // For a Codex brain, what of the person's own settings for reaching the model service its
    // calls do not carry, and why (CodexServiceSettings::unused), as their Codex configuration
    // said when the brain was made; nothing otherwise.
    const std::optional<std::string>& unusedServiceSettings() const { return unusedServiceSettings_; }
    const BrainPromptBuilder& promptBuilder() const { return promptBuilder_; }
    const std::optional<CodexSignIn>& signIn() const { return settings_.signIn; }
    const std::shared_ptr<CodexProcessController>& processController() const { return processController_; }

    // The per-purpose tables.
    static int64_t maximumPromptBytesFor(BrainPurpose purpose);
    static std::string reasoningEffort(BrainPurpose purpose);
    static std::string openRouterReasoningEffort(BrainPurpose purpose);
    static const std::string& responseSchema(BrainPurpose purpose);

private:
    struct ModelCall {
        std::string prompt;
        const std::string* schema;
        std::optional<BrainPurpose> purpose;
        CodexCallKind kind;
        int64_t promptByteLimit;
        std::string effort;
        Uuid requestID;
        double requestTimeout;
    };

    std::string effortFor(BrainPurpose purpose) const;
    BrainResponse execute(const PreparedBrainRequest& prepared, const Uuid& requestID, std::stop_token stop);
    // One model call over the transport: the answer document.
    Json run(const ModelCall& call) const;
    // The three small calls: one model call each, under a fresh request id.
    Json smallCall(std::string prompt, const std::string& schema, CodexCallKind kind, int64_t promptByteLimit,
                   std::string effort, std::stop_token stop);

    Transport transport_;
    Settings settings_;
    BrainPromptBuilder promptBuilder_;
    std::shared_ptr<CodexProcessController> processController_;
    std::optional<std::string> unusedServiceSettings_;
};

}  // namespace tarvik
