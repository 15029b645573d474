#include "backends/openrouter_transport.hpp"

#include "backends/codex_brain_error.hpp"
#include "backends/model_exchange.hpp"
#include "brain/answer_json.hpp"
#include "foundation/retry_after.hpp"

namespace tarvik {

namespace {

std::string description(OpenRouterError::Case kind) {
    switch (kind) {
        case OpenRouterError::Case::serviceUnreachable: return "OpenRouter is temporarily unreachable.";
        case OpenRouterError::Case::keyRejected: return "OpenRouter rejected the key.";
        case OpenRouterError::Case::noCredit: return "OpenRouter has no credit left.";
        case OpenRouterError::Case::modelBlocked: return "OpenRouter blocks the model for this key.";
        case OpenRouterError::Case::modelRemoved: return "OpenRouter no longer offers the model.";
    }
    return {};
}

}  // namespace

OpenRouterError::OpenRouterError(Case kind, std::optional<double> retryAfter)
    : Error(description(kind)), kind_(kind), retryAfter_(retryAfter) {}

namespace OpenRouterTransport {

namespace {

[[noreturn]] void invalid(const std::string& problem) { throw CodexBrainError::invalidResponse(problem); }

// A member the envelope requires to be an integer when its object is present.
int64_t requiredInteger(const Json& object, const char* key, const std::string& path) {
    const auto found = object.find(key);
    if (found == object.end() || found->is_null()) invalid(path + "." + key + ": missing");
    if (!found->is_number_integer()) invalid(path + "." + key + ": expected an integer");
    return found->get<int64_t>();
}

// A member that may be absent or null, else must be an object.
const Json* optionalObject(const Json& object, const char* key, const std::string& path) {
    const auto found = object.find(key);
    if (found == object.end() || found->is_null()) return nullptr;
    if (!found->is_object()) invalid(path + "." + key + ": expected an object");
    return &*found;
}

CodexTokenUsage usageOf(const Json& usage) {
    CodexTokenUsage tokens;
    tokens.inputTokens = requiredInteger(usage, "prompt_tokens", "usage");
    tokens.outputTokens = requiredInteger(usage, "completion_tokens", "usage");
    if (const Json* details = optionalObject(usage, "prompt_tokens_details", "usage")) {
        tokens.cachedInputTokens = requiredInteger(*details, "cached_tokens", "usage.prompt_tokens_details");
    }
    if (const Json* details = optionalObject(usage, "completion_tokens_details", "usage")) {
        tokens.reasoningOutputTokens =
            requiredInteger(*details, "reasoning_tokens", "usage.completion_tokens_details");
    }
    return tokens;
}

// The first choice's content; every choice must be in the envelope's shape.
std::optional<std::string> firstContent(const Json& envelope) {
    const auto choices = envelope.find("choices");
    if (choices == envelope.end() || choices->is_null()) return std::nullopt;
    if (!choices->is_array()) invalid("choices: expected a list");
    std::optional<std::string> content;
    for (size_t i = 0; i < choices->size(); ++i) {
        const std::string path = "choices[" + std::to_string(i) + "]";
        const Json& choice = (*choices)[i];
        if (!choice.is_object()) invalid(path + ": expected an object");
        const auto message = choice.find("message");
        if (message == choice.end() || !message->is_object()) invalid(path + ".message: missing");
        const auto text = message->find("content");
        if (text != message->end() && !text->is_null() && !text->is_string()) {
            invalid(path + ".message.content: expected a text");
        }
        if (i == 0 && text != message->end() && text->is_string()) content = text->get<std::string>();
    }
    return content;
}

}  // namespace

std::string modelsURL(std::string_view origin) { return std::string(origin) + "/api/v1/models"; }

void throwFailure(int64_t status, std::optional<double> retryAfter, std::string_view details) {
    if (status == 200) return;
    if (status == 401) throw OpenRouterError::keyRejected();
    if (status == 402) throw OpenRouterError::noCredit();
    if (status == 429 || (status >= 500 && status <= 599)) throw OpenRouterError::serviceUnreachable(retryAfter);
    std::string text = "HTTP status " + std::to_string(status);
    if (!details.empty()) text += " " + std::string(details);
    throw CodexBrainError::invalidResponse(text);
}

OpenRouterError missingModelError(std::string_view model, HttpSession& session, std::string_view origin,
                                  CodexProcessController& controller, const Uuid& requestID) {
    HttpRequest request{.method = "GET", .url = modelsURL(origin), .timeout = 30};
    ModelExchange::Outcome outcome =
        std::move(ModelExchange::perform(session, {std::move(request)}, controller, requestID).front());
    if (controller.isCancellationRequested(requestID)) throw CodexBrainError::canceled();
    if (!outcome.response || outcome.response->status != 200) return OpenRouterError::serviceUnreachable(std::nullopt);
    try {
        const Json list = AnswerJson::parse(outcome.response->body);
        const auto data = list.find("data");
        if (!list.is_object() || data == list.end() || !data->is_array()) {
            return OpenRouterError::serviceUnreachable(std::nullopt);
        }
        bool offered = false;
        for (const Json& entry : *data) {
            const auto id = entry.is_object() ? entry.find("id") : entry.end();
            if (!entry.is_object() || id == entry.end() || !id->is_string()) {
                return OpenRouterError::serviceUnreachable(std::nullopt);
            }
            if (id->get_ref<const std::string&>() == model) offered = true;
        }
        return offered ? OpenRouterError::modelBlocked() : OpenRouterError::modelRemoved();
    } catch (const DecodingError&) {
        return OpenRouterError::serviceUnreachable(std::nullopt);
    }
}

Json runForDocument(const Call& call) {
    if (call.reasoningEffort != "low" && call.reasoningEffort != "medium") {
        invalid("unsupported OpenRouter reasoning effort");
    }
    Json schema;
    try {
        schema = parseJson(call.schema);
    } catch (const DecodingError&) {
        invalid("response schema is not JSON");
    }
    if (!schema.is_object() && !schema.is_array()) invalid("response schema is not JSON");

    const Json body = {
        {"model", modelID},
        {"messages", Json::array({Json{{"role", "user"}, {"content", call.prompt}}})},
        {"reasoning", {{"effort", call.reasoningEffort}}},
        {"response_format",
         {{"type", "json_schema"}, {"json_schema", {{"name", "tarvik_response"}, {"strict", true}, {"schema", schema}}}}},
        {"provider", {{"require_parameters", true}}},
        {"usage", {{"include", true}}},
    };
    HttpRequest request{.method = "POST",
                        .url = call.origin + "/api/v1/chat/completions",
                        .headers = {{"Authorization", "Bearer " + call.key}, {"Content-Type", "application/json"}},
                        .body = dumpJson(body),
                        .timeout = call.requestTimeout};
    ModelExchange::Outcome outcome = std::move(
        ModelExchange::perform(*call.session, {std::move(request)}, *call.processController, call.requestID).front());
    if (outcome.error) std::rethrow_exception(outcome.error);
    if (!outcome.response) throw OpenRouterError::serviceUnreachable(std::nullopt);
    const HttpResponse& response = *outcome.response;
    if (response.status == 404) {
        throw missingModelError(modelID, *call.session, call.origin, *call.processController, call.requestID);
    }
    throwFailure(response.status, RetryAfter::interval(response, call.clock->now()), {});

    Json envelope;
    try {
        envelope = AnswerJson::parse(response.body);
    } catch (const DecodingError& error) {
        invalid(error.what());
    }
    if (!envelope.is_object()) invalid("the response is not a JSON object");
    // The envelope decodes as one whole before any of it is used.
    std::optional<CodexTokenUsage> usage;
    if (const Json* object = optionalObject(envelope, "usage", "")) usage = usageOf(*object);
    const std::optional<std::string> content = firstContent(envelope);
    std::optional<int64_t> failureCode;
    if (const Json* failure = optionalObject(envelope, "error", "")) {
        const auto code = failure->find("code");
        if (code != failure->end() && !code->is_null()) {
            // A code past 64 bits is no integer this envelope can hold.
            if (!code->is_number_integer() ||
                (code->is_number_unsigned() && code->get<uint64_t>() > uint64_t(INT64_MAX))) {
                invalid("error.code: expected an integer");
            }
            failureCode = code->get<int64_t>();
        }
    }
    if (failureCode) throwFailure(*failureCode, std::nullopt, {});
    if (usage && call.usageObserver) {
        call.usageObserver(CodexUsageRecord{call.clock->now(), call.kind, std::string(modelID), *usage});
    }
    if (!content) invalid("missing message content");
    try {
        return AnswerJson::parse(*content);
    } catch (const DecodingError& error) {
        invalid(error.what());
    }
}

}  // namespace OpenRouterTransport

}  // namespace tarvik
