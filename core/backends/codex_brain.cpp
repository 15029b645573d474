#include "backends/codex_brain.hpp"

#include <algorithm>

#include "backends/anthropic_transport.hpp"
#include "backends/codex_brain_error.hpp"
#include "backends/codex_exec_runner.hpp"
#include "backends/codex_service_settings.hpp"
#include "backends/openrouter_transport.hpp"
#include "brain/brain_response_schema.hpp"
#include "foundation/calendar.hpp"
#include "memory/memory_index.hpp"
#include "model/tarvik_state.hpp"
#include "prompts/first_result_prompt.hpp"

namespace tarvik {

namespace {

// Whose model a transport carries, for prompt wording and model versions.
AssistantModel modelOf(const CodexBrain::Transport& transport) {
    if (const auto* openRouter = std::get_if<CodexBrain::OpenRouter>(&transport)) return openRouter->model;
    if (std::holds_alternative<CodexBrain::Anthropic>(transport)) return AssistantModel::haiku;
    return AssistantModel::luna;
}

AssistantSource sourceOf(const CodexBrain::Transport& transport) {
    if (std::holds_alternative<CodexBrain::OpenRouter>(transport)) return AssistantSource::key;
    if (std::holds_alternative<CodexBrain::Anthropic>(transport)) return AssistantSource::anthropic;
    return AssistantSource::chatGPT;
}

bool sendsThroughMessages(const CodexBrain::Transport& transport) {
    return std::holds_alternative<CodexBrain::Anthropic>(transport) ||
           (std::holds_alternative<CodexBrain::OpenRouter>(transport) &&
            std::get<CodexBrain::OpenRouter>(transport).model == AssistantModel::haiku);
}

// The request's prompt over the snapshot, or over an empty state when there is none.
std::string promptOver(const BrainPromptBuilder& builder, const BrainRequest& request, const BrainStateSnapshot& state,
                       Date now, const std::optional<AnsweredMemoryLookup>& lookup = std::nullopt) {
    return state ? builder.prompt(request, *state, now, lookup) : builder.prompt(request, {}, now, lookup);
}

void throwIfStopped(const std::stop_token& stop) {
    if (stop.stop_requested()) throw CodexBrainError::canceled();
}

template <class T>
T decodeAnswer(const Json& document) {
    try {
        const JsonReader reader(document);
        reader.expectObject();
        return reader.read<T>();
    } catch (const DecodingError& error) {
        throw CodexBrainError::invalidResponse(error.what());
    }
}

// Removes the request from the controller however the call ends.
class RequestScope {
public:
    RequestScope(CodexProcessController& controller, const Uuid& requestID, std::stop_token stop)
        : controller_(controller), requestID_(requestID) {
        controller_.begin(requestID_);
        onStop_ = controller_.cancelOnStop(std::move(stop), requestID_);
    }
    ~RequestScope() {
        onStop_.reset();
        controller_.finish(requestID_);
    }
    RequestScope(const RequestScope&) = delete;
    RequestScope& operator=(const RequestScope&) = delete;

private:
    CodexProcessController& controller_;
    Uuid requestID_;
    std::unique_ptr<std::stop_callback<std::function<void()>>> onStop_;
};

struct ModelCheckAnswer {
    bool ok = false;
    static ModelCheckAnswer decode(const JsonReader& reader) { return {reader.decode<bool>("ok")}; }
};

const std::string& modelCheckSchema() {
    static const std::string schema =
        R"({"type":"object","properties":{"ok":{"type":"boolean"}},"required":["ok"],"additionalProperties":false})";
    return schema;
}

CodexCallKind usageKind(BrainPurpose purpose) {
    switch (purpose) {
        case BrainPurpose::chat: return CodexCallKind::chat;
        case BrainPurpose::accountWriting: return CodexCallKind::accountWriting;
        default: return CodexCallKind::taskDecisions;
    }
}

// The small calls are bounded by 30 seconds whatever the service's own limit.
constexpr double smallCallTimeLimit = 30;

}  // namespace

CodexBrain::CodexBrain(Transport transport, Settings settings)
    : transport_(std::move(transport)),
      settings_(std::move(settings)),
      promptBuilder_(modelOf(transport_), sourceOf(transport_),
                     settings_.timeZone.empty() ? calendar::currentTimeZone() : settings_.timeZone, settings_.sendsAnalytics),
      processController_(std::make_shared<CodexProcessController>(settings_.terminationGrace)) {
    settings_.maximumModelCallsPerRequest = std::max(settings_.maximumModelCallsPerRequest, 1);
    if (std::holds_alternative<Codex>(transport_)) {
        unusedServiceSettings_ =
            CodexServiceSettingsReader::read(CodexExecRunner::personCodexHome(settings_.environment)).unused;
    }
}

int64_t CodexBrain::maximumPromptBytesFor(BrainPurpose purpose) {
    if (purpose == BrainPurpose::chat) return maximumPromptBytes;
    if (purpose == BrainPurpose::accountWriting) return maximumAccountPromptBytes;
    return maximumTaskPassPromptBytes;
}

std::string CodexBrain::reasoningEffort(BrainPurpose purpose) {
    switch (purpose) {
        case BrainPurpose::chat: return std::string(defaultReasoningEffort);
        case BrainPurpose::rowReview:
        case BrainPurpose::rowReviewConfirm: return "high";
        default: return "low";
    }
}

std::string CodexBrain::openRouterReasoningEffort(BrainPurpose purpose) {
    const std::string effort = reasoningEffort(purpose);
    return effort == "high" ? "medium" : effort;
}

const std::string& CodexBrain::responseSchema(BrainPurpose purpose) { return BrainResponseSchema::forPurpose(purpose); }

std::string CodexBrain::effortFor(BrainPurpose purpose) const {
    const auto* openRouter = std::get_if<OpenRouter>(&transport_);
    if (openRouter && openRouter->model != AssistantModel::haiku) return openRouterReasoningEffort(purpose);
    return reasoningEffort(purpose);
}

std::string CodexBrain::modelVersion(BrainPurpose purpose) const {
    const bool review = purpose == BrainPurpose::rowReview || purpose == BrainPurpose::rowReviewConfirm;
    const std::string messagesEffort = review ? "medium" : "low";
    if (std::holds_alternative<Anthropic>(transport_)) {
        return std::string(AnthropicTransport::anthropicModelID) + ":" + messagesEffort;
    }
    if (const auto* openRouter = std::get_if<OpenRouter>(&transport_)) {
        if (openRouter->model == AssistantModel::haiku) {
            return std::string(AnthropicTransport::openRouterModelID) + ":" + messagesEffort;
        }
        return std::string(OpenRouterTransport::modelID) + ":" + openRouterReasoningEffort(purpose);
    }
    return std::string(defaultModel) + ":" + reasoningEffort(purpose);
}

std::optional<CodexInstallation> CodexBrain::installation() const {
    if (const auto* codex = std::get_if<Codex>(&transport_)) return codex->installation;
    return std::nullopt;
}

void CodexBrain::cancelCurrent() { processController_->cancelCurrent(); }

// The application is ending: its calls' tools are killed rather than given a grace the quit
// would wait out.
void CodexBrain::shutdown() { processController_->endAll(); }

PreparedBrainRequest CodexBrain::prepare(const BrainRequest& request, BrainStateSnapshot state, Date now,
                                         std::stop_token stop) {
    throwIfStopped(stop);
    std::string prompt = promptOver(promptBuilder_, request, state, now);
    return {.request = request, .state = std::move(state), .now = now, .prompt = std::move(prompt)};
}

PreparedBrainRequest CodexBrain::reprepare(const BrainRequest& request, const PreparedBrainRequest& preparedBefore,
                                           std::stop_token stop) {
    return prepare(request, preparedBefore.state, preparedBefore.now, std::move(stop));
}

BrainResponse CodexBrain::reason(const BrainRequest& request, BrainStateSnapshot state, Date now,
                                 std::stop_token stop) {
    const Uuid requestID = Uuid::random();
    const RequestScope scope(*processController_, requestID, stop);
    const PreparedBrainRequest prepared = prepare(request, std::move(state), now, stop);
    return execute(prepared, requestID, stop);
}

BrainResponse CodexBrain::execute(const PreparedBrainRequest& prepared, const Uuid& requestID, std::stop_token stop) {
    throwIfStopped(stop);
    if (!prepared.prompt) throw CodexBrainError::invalidResponse("prepared request omitted its prompt");
    const BrainPurpose purpose = prepared.request.purpose;
    const int64_t limit = maximumPromptBytesFor(purpose);
    const auto refuseOversize = [&](const std::string& prompt) {
        if (static_cast<int64_t>(prompt.size()) > limit) {
            throw CodexBrainError::promptTooLarge(static_cast<int64_t>(prompt.size()), limit);
        }
    };
    refuseOversize(*prepared.prompt);
    if (settings_.callTraceObserver) settings_.callTraceObserver({purpose, 1, *prepared.prompt, std::nullopt});

    ModelCall call{.prompt = *prepared.prompt,
                   .schema = &responseSchema(purpose),
                   .purpose = purpose,
                   .kind = usageKind(purpose),
                   .promptByteLimit = limit,
                   .effort = effortFor(purpose),
                   .requestID = requestID,
                   .requestTimeout = settings_.requestTimeout};
    const auto decoded = [&](const Json& document) {
        try {
            return BrainResponses::decodeDocument(purpose, document);
        } catch (const DecodingError& error) {
            throw CodexBrainError::invalidResponse(error.what());
        }
    };
    BrainResponse first = decoded(run(call));
    if (purpose != BrainPurpose::chat) {
        first.memoryLookup = std::nullopt;
        return first;
    }
    if (!first.memoryLookup) return first;
    const std::optional<std::string> query = MemoryLookupQueryPolicy::validated(first.memoryLookup);
    if (!query || !settings_.recallProvider) return first;
    if (settings_.maximumModelCallsPerRequest < 2) {
        throw CodexBrainError::invalidResponse(
            "the request asked for a history follow-up past this evaluation's call limit");
    }
    throwIfStopped(stop);
    std::vector<RecallSnippet> snippets;
    try {
        snippets = settings_.recallProvider->recall(*query, prepared.now,
                                                    static_cast<int64_t>(MemoryLookupQueryPolicy::snippetLimit));
    } catch (const std::exception&) {
        // The follow-up still goes out; its lookup section says nothing matched.
    }
    throwIfStopped(stop);
    const AnsweredMemoryLookup lookup{*query, std::move(snippets)};
    call.prompt = promptOver(promptBuilder_, prepared.request, prepared.state, prepared.now, lookup);
    refuseOversize(call.prompt);
    if (settings_.callTraceObserver) settings_.callTraceObserver({purpose, 2, call.prompt, query});
    return decoded(run(call));
}

Json CodexBrain::run(const ModelCall& call) const {
    if (static_cast<int64_t>(call.prompt.size()) > call.promptByteLimit) {
        throw CodexBrainError::promptTooLarge(static_cast<int64_t>(call.prompt.size()), call.promptByteLimit);
    }
    if (const auto* codex = std::get_if<Codex>(&transport_)) {
        return CodexExecRunner::runForDocument(CodexExecCall{.installation = codex->installation,
                                                             .temporaryRoot = settings_.temporaryRoot,
                                                             .keepsRollouts = settings_.keepsRollouts,
                                                             .prompt = call.prompt,
                                                             .schema = *call.schema,
                                                             .kind = call.kind,
                                                             .promptByteLimit = call.promptByteLimit,
                                                             .reasoningEffort = call.effort,
                                                             .usageObserver = settings_.usageObserver,
                                                             .processController = processController_,
                                                             .requestID = call.requestID,
                                                             .requestTimeout = call.requestTimeout,
                                                             .terminationGrace = settings_.terminationGrace,
                                                             .environment = settings_.environment,
                                                             .codexHome = settings_.codexHome,
                                                             .clock = settings_.clock});
    }
    if (!sendsThroughMessages(transport_)) {
        const auto& openRouter = std::get<OpenRouter>(transport_);
        return OpenRouterTransport::runForDocument({.key = openRouter.key,
                                                    .origin = openRouter.origin,
                                                    .session = openRouter.session,
                                                    .prompt = call.prompt,
                                                    .schema = *call.schema,
                                                    .kind = call.kind,
                                                    .reasoningEffort = call.effort,
                                                    .usageObserver = settings_.usageObserver,
                                                    .processController = processController_,
                                                    .requestID = call.requestID,
                                                    .requestTimeout = call.requestTimeout,
                                                    .clock = settings_.clock});
    }
    AnthropicTransport::Endpoint endpoint;
    std::shared_ptr<HttpSession> session;
    if (const auto* anthropic = std::get_if<Anthropic>(&transport_)) {
        endpoint = AnthropicTransport::Endpoint::anthropic(anthropic->key, anthropic->origin);
        session = anthropic->session;
    } else {
        const auto& openRouter = std::get<OpenRouter>(transport_);
        endpoint = AnthropicTransport::Endpoint::openRouter(openRouter.key, openRouter.origin);
        session = openRouter.session;
    }
    return AnthropicTransport::runForDocument({.endpoint = std::move(endpoint),
                                               .session = std::move(session),
                                               .prompt = call.prompt,
                                               .schema = *call.schema,
                                               .purpose = call.purpose,
                                               .kind = call.kind,
                                               .usageObserver = settings_.usageObserver,
                                               .processController = processController_,
                                               .requestID = call.requestID,
                                               .requestTimeout = call.requestTimeout,
                                               .clock = settings_.clock});
}

Json CodexBrain::smallCall(std::string prompt, const std::string& schema, CodexCallKind kind, int64_t promptByteLimit,
                           std::string effort, std::stop_token stop) {
    const Uuid requestID = Uuid::random();
    const RequestScope scope(*processController_, requestID, stop);
    throwIfStopped(stop);
    return run({.prompt = std::move(prompt),
                .schema = &schema,
                .purpose = std::nullopt,
                .kind = kind,
                .promptByteLimit = promptByteLimit,
                .effort = std::move(effort),
                .requestID = requestID,
                .requestTimeout = std::min(settings_.requestTimeout, smallCallTimeLimit)});
}

WatchCompletionResponse CodexBrain::checkWatch(const WatchCompletionRequest& request, Date, std::stop_token stop) {
    return decodeAnswer<WatchCompletionResponse>(smallCall(WatchCompletionPromptBuilder::prompt(request),
                                                           WatchCompletionResponseSchema::data(),
                                                           CodexCallKind::watchCheck, maximumPromptBytes, "medium",
                                                           std::move(stop)));
}

FirstResultResponse CodexBrain::findFirstResult(const FirstResultRequest& request, std::stop_token stop) {
    return decodeAnswer<FirstResultResponse>(smallCall(FirstResultPromptBuilder::prompt(request),
                                                       FirstResultResponseSchema::data(), CodexCallKind::firstResult,
                                                       maximumAccountPromptBytes, "low", std::move(stop)));
}

void CodexBrain::checkModel(std::stop_token stop) {
    decodeAnswer<ModelCheckAnswer>(smallCall("Tarvik is checking that it can reach you. Answer with ok set to true.",
                                             modelCheckSchema(), CodexCallKind::modelCheck, maximumPromptBytes, "low",
                                             std::move(stop)));
}

}  // namespace tarvik
