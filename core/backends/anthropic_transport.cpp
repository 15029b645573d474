#include "backends/anthropic_transport.hpp"

#include <algorithm>
#include <exception>
#include <variant>

#include "backends/anthropic_response_schema.hpp"
#include "backends/codex_brain_error.hpp"
#include "backends/model_exchange.hpp"
#include "backends/openrouter_transport.hpp"
#include "brain/answer_json.hpp"
#include "foundation/retry_after.hpp"
#include "foundation/text.hpp"

namespace tarvik {

namespace {

std::string description(AnthropicError::Case kind, int64_t estimatedTokens, int64_t limit) {
    switch (kind) {
        case AnthropicError::Case::rateLimited: return "Anthropic is limiting requests for this key.";
        case AnthropicError::Case::serviceUnreachable: return "Anthropic is temporarily unreachable.";
        case AnthropicError::Case::requestTooLarge:
            return "Tarvik built a request of about " + std::to_string(estimatedTokens) + " tokens, past the " +
                   std::to_string(limit) + "-token limit, and did not send it.";
        case AnthropicError::Case::keyRejected: return "Anthropic rejected the key.";
        case AnthropicError::Case::noCredit: return "Anthropic has no credit left.";
    }
    return {};
}

}  // namespace

AnthropicError::AnthropicError(Case kind, std::optional<double> retryAfter, int64_t estimatedTokens, int64_t limit)
    : Error(description(kind, estimatedTokens, limit)),
      kind_(kind),
      retryAfter_(retryAfter),
      estimatedTokens_(estimatedTokens),
      limit_(limit) {}

namespace AnthropicTransport {

namespace {

using AnthropicAnswerCheck::Violation;

[[noreturn]] void invalid(const std::string& problem) { throw CodexBrainError::invalidResponse(problem); }

const std::vector<std::string> chatGroupOne = {"reply", "threadChanges", "preferenceChanges", "backgroundWatchChanges",
                                               "priorityChanges"};
const std::vector<std::string> chatGroupTwo = {"mood",           "memoryLookup", "memoryForgetIDs",
                                               "memoryUpserts",  "todoChanges",  "clearHistory"};
const std::vector<std::string> rewriteTriggers = {"memoryUpserts", "memoryForgetIDs", "todoChanges", "clearHistory"};
const std::vector<std::string> rewriteListing = {"threadChanges",   "todoChanges",     "preferenceChanges",
                                                 "backgroundWatchChanges", "clearHistory", "memoryUpserts",
                                                 "memoryForgetIDs", "memoryLookup",    "priorityChanges"};

// One decoded Messages answer.
struct Message {
    std::optional<std::string> stopReason;
    Json content;

    void checkStopReason() const {
        if (stopReason && (*stopReason == "max_tokens" || *stopReason == "refusal")) {
            invalid("stop reason " + *stopReason);
        }
    }

    // The text blocks joined, read as JSON.
    Json json() const {
        checkStopReason();
        std::string text;
        for (const Json& block : content) {
            if (block.value("type", Json()) != "text") continue;
            if (const auto found = block.find("text"); found != block.end() && found->is_string()) {
                text += found->get_ref<const std::string&>();
            }
        }
        try {
            return AnswerJson::parse(text);
        } catch (const DecodingError&) {
            invalid("the answer is not JSON");
        }
    }

    Json toolInput() const {
        checkStopReason();
        std::vector<const Json*> calls;
        for (const Json& block : content) {
            if (block.value("type", Json()) == "tool_use" && block.value("name", Json()) == answerToolName) {
                calls.push_back(&block);
            }
        }
        if (calls.size() != 1 || !calls.front()->contains("input")) {
            invalid("expected one answer tool call, got " + std::to_string(calls.size()));
        }
        return calls.front()->at("input");
    }
};

int64_t integerOr0(const Json& object, const char* key) {
    const auto found = object.find(key);
    return found != object.end() && found->is_number_integer() ? found->get<int64_t>() : 0;
}

const Json* errorObject(const Json& body) {
    if (!body.is_object()) return nullptr;
    const auto found = body.find("error");
    return found != body.end() && found->is_object() ? &*found : nullptr;
}

// The exchanges of one call: its endpoint, deadline, effort and input limit.
class Exchanges {
public:
    Exchanges(const Call& call, double deadline, std::string effort, int64_t limit)
        : call_(call), deadline_(deadline), effort_(std::move(effort)), limit_(limit) {}

    Json strictRequest(const Json& messages, const Json& schema) const {
        Json body = base(messages);
        body["output_config"] = {{"effort", effort_},
                                 {"format", {{"type", "json_schema"}, {"schema", AnthropicResponseSchema::strictSubset(schema)}}}};
        return withExtras(std::move(body));
    }

    Json toolRequest(const Json& messages, const Json& schema) const {
        Json body = base(messages);
        body["output_config"] = {{"effort", effort_}};
        body["tools"] = Json::array({Json{
            {"name", answerToolName},
            {"description",
             "The final answer must be given by calling this tool exactly once. Provide the complete evaluation "
             "answer with every field in its input schema."},
            {"input_schema", AnthropicResponseSchema::strictSubset(schema)}}});
        body["tool_choice"] = {{"type", "auto"}, {"disable_parallel_tool_use", true}};
        return withExtras(std::move(body));
    }

    Message send(const Json& body) const {
        auto results = sendAll({body});
        if (auto* error = std::get_if<std::exception_ptr>(&results.front())) std::rethrow_exception(*error);
        return std::get<Message>(std::move(results.front()));
    }

    // Every body is sized before any is sent; then all go out at once.
    std::vector<std::variant<Message, std::exception_ptr>> sendAll(const std::vector<Json>& bodies) const {
        const double left = deadline_ - SystemMonotonicClock{}.seconds();
        if (left <= 0) throw CodexBrainError::timedOut();
        std::vector<HttpRequest> requests;
        for (const Json& body : bodies) {
            requests.push_back({.method = "POST",
                                .url = call_.endpoint.url(),
                                .headers = headers(),
                                .body = sizedBody(body),
                                .timeout = left});
        }

        std::vector<ModelExchange::Outcome> outcomes =
            ModelExchange::perform(*call_.session, std::move(requests), *call_.processController, call_.requestID);
        std::vector<std::variant<Message, std::exception_ptr>> results;
        for (ModelExchange::Outcome& outcome : outcomes) {
            try {
                results.emplace_back(interpret(outcome));
            } catch (...) {
                results.emplace_back(std::current_exception());
            }
        }
        return results;
    }

private:
    Json base(const Json& messages) const {
        const bool shortNames = call_.purpose == BrainPurpose::shortNames;
        return Json{{"model", call_.endpoint.modelID()},
                    {"max_tokens", shortNames ? 32768 : 8192},
                    {"thinking", {{"type", "adaptive"}}},
                    {"messages", messages}};
    }

    Json withExtras(Json body) const {
        const Json extras = call_.endpoint.extraFields();
        for (const auto& [name, value] : extras.items()) body[name] = value;
        return body;
    }

    std::vector<HttpHeader> headers() const {
        std::vector<HttpHeader> list;
        if (call_.endpoint.service == Endpoint::Service::openRouter) {
            list.push_back({"Authorization", "Bearer " + call_.endpoint.key});
        } else {
            list.push_back({"x-api-key", call_.endpoint.key});
            list.push_back({"anthropic-version", "2023-06-01"});
        }
        list.push_back({"Content-Type", "application/json"});
        return list;
    }

    std::string sizedBody(const Json& body) const {
        std::string text = jsonText(body);
        const int64_t estimate = estimatedTokens(text.size());
        if (estimate > limit_) throw AnthropicError::requestTooLarge(estimate, limit_);
        return text;
    }

    Message interpret(ModelExchange::Outcome& outcome) const {
        if (outcome.error) std::rethrow_exception(outcome.error);
        if (!outcome.response) throw AnthropicError::serviceUnreachable(std::nullopt);
        const HttpResponse& response = *outcome.response;
        Json body;
        try {
            body = AnswerJson::parse(response.body);
        } catch (const DecodingError&) {
        }
        if (!body.is_object()) body = nullptr;
        const std::optional<double> retryAfter = RetryAfter::interval(response, call_.clock->now());

        if (call_.endpoint.service == Endpoint::Service::openRouter) {
            if (response.status == 404) {
                throw OpenRouterTransport::missingModelError(openRouterModelID, *call_.session, call_.endpoint.origin,
                                                             *call_.processController, call_.requestID);
            }
            OpenRouterTransport::throwFailure(response.status, retryAfter, failureDetails(body));
        }
        throwForStatus(response.status, body, retryAfter);

        if (body.is_null()) invalid("the response is not a JSON object");
        if (const auto usage = body.find("usage"); usage != body.end() && usage->is_object() && call_.usageObserver) {
            CodexTokenUsage tokens;
            tokens.inputTokens = integerOr0(*usage, "input_tokens") + integerOr0(*usage, "cache_creation_input_tokens") +
                                 integerOr0(*usage, "cache_read_input_tokens");
            tokens.cachedInputTokens = integerOr0(*usage, "cache_read_input_tokens");
            tokens.outputTokens = integerOr0(*usage, "output_tokens");
            if (const auto details = usage->find("output_tokens_details");
                details != usage->end() && details->is_object()) {
                tokens.reasoningOutputTokens = integerOr0(*details, "thinking_tokens");
            }
            call_.usageObserver(
                CodexUsageRecord{call_.clock->now(), call_.kind, std::string(call_.endpoint.modelID()), tokens});
        }
        const auto content = body.find("content");
        if (content == body.end() || !content->is_array() ||
            !std::all_of(content->begin(), content->end(), [](const Json& block) { return block.is_object(); })) {
            invalid("missing message content");
        }
        Message message{.stopReason = std::nullopt, .content = *content};
        if (const auto stop = body.find("stop_reason"); stop != body.end() && stop->is_string()) {
            message.stopReason = stop->get<std::string>();
        }
        return message;
    }

    static void throwForStatus(int status, const Json& body, std::optional<double> retryAfter) {
        if (status == 200) return;
        if (status == 401 || status == 403) throw AnthropicError::keyRejected();
        if (status == 402) throw AnthropicError::noCredit();
        const Json* error = errorObject(body);
        if (status == 429) {
            if (error) {
                const auto details = error->find("details");
                if (details != error->end() && details->is_object() &&
                    details->value("error_code", Json()) == "enforced_spend_limit_reached") {
                    throw AnthropicError::noCredit();
                }
            }
            throw AnthropicError::rateLimited(retryAfter);
        }
        if (status >= 500 && status <= 599) throw AnthropicError::serviceUnreachable(retryAfter);
        if (error) {
            const auto message = error->find("message");
            if (message != error->end() && message->is_string() &&
                message->get_ref<const std::string&>().find("credit balance is too low") != std::string::npos) {
                throw AnthropicError::noCredit();
            }
        }
        std::string text = "HTTP status " + std::to_string(status);
        if (const std::string details = failureDetails(body); !details.empty()) text += " " + details;
        invalid(text);
    }

    const Call& call_;
    double deadline_;
    std::string effort_;
    int64_t limit_;
};

Json userMessage(const std::string& content) { return Json{{"role", "user"}, {"content", content}}; }

std::vector<std::string> keptNames(const std::vector<std::string>& group, const Json& schema) {
    std::vector<std::string> kept;
    const auto properties = schema.find("properties");
    for (const std::string& name : group) {
        if (properties != schema.end() && properties->is_object() && properties->contains(name)) kept.push_back(name);
    }
    return kept;
}

void mergeInto(Json& answer, const Json& members) {
    for (const auto& [name, value] : members.items()) answer[name] = value;
}

Json chatActions(const Exchanges& exchanges, const std::string& prompt, const Json& original) {
    std::vector<Json> bodies;
    for (const auto* group : {&chatGroupOne, &chatGroupTwo}) {
        const Json schema = AnthropicResponseSchema::projection(original, keptNames(*group, original), false);
        bodies.push_back(exchanges.strictRequest(Json::array({userMessage(prompt)}), schema));
    }
    auto results = exchanges.sendAll(bodies);
    Json merged = Json::object();
    for (auto& result : results) {
        if (auto* error = std::get_if<std::exception_ptr>(&result)) std::rethrow_exception(*error);
        const Json answer = std::get<Message>(result).json();
        if (!answer.is_object()) invalid("the answer is not a JSON object");
        mergeInto(merged, answer);
    }
    return AnthropicAnswerCheck::absenceSpellingsAsNull(std::move(merged));
}

void rewriteChatReply(const Exchanges& exchanges, Json& answer, const std::string& prompt, const Json& original) {
    const bool triggered = std::any_of(rewriteTriggers.begin(), rewriteTriggers.end(), [&](const std::string& name) {
        const auto found = answer.find(name);
        if (found == answer.end() || found->is_null()) return false;
        return !(found->is_array() && found->empty());
    });
    if (!triggered) return;
    std::string listing;
    for (const std::string& name : rewriteListing) {
        const auto found = answer.find(name);
        if (found == answer.end()) continue;
        if (!listing.empty()) listing += ", ";
        listing += jsonText(name) + ": " + jsonText(*found);
    }
    const std::string rewritePrompt =
        prompt + "\n\nEXACT MERGED ACTIONS FOR THIS ANSWER (do not revise them):\n{" + listing + "}" +
        "\nRewrite only reply and mood, knowing every action listed above: report the actions the person asked for "
        "accurately, match the listed memory action exactly, and confirm a completed forget in plain past tense.\n"
        "Leave out any closing sentence that nobody asked for.";
    const Json cut = AnthropicResponseSchema::projection(original, {"reply", "mood"}, false);
    const Json rewrite = exchanges.send(exchanges.strictRequest(Json::array({userMessage(rewritePrompt)}), cut)).json();
    if (!rewrite.is_object()) invalid("the answer is not a JSON object");
    const std::vector<Violation> problems = AnthropicAnswerCheck::violations(rewrite, cut, cut);
    if (!problems.empty()) invalid("the rewritten reply failed the response schema: " + listed(problems));
    mergeInto(answer, rewrite);
}

std::string effortFor(std::optional<BrainPurpose> purpose) {
    return purpose == BrainPurpose::rowReview || purpose == BrainPurpose::rowReviewConfirm ? "medium" : "low";
}

}  // namespace

Endpoint Endpoint::anthropic(std::string key, std::string origin) {
    return {Service::anthropic, std::move(key), std::move(origin)};
}

Endpoint Endpoint::openRouter(std::string key, std::string origin) {
    return {Service::openRouter, std::move(key), std::move(origin)};
}

std::string Endpoint::url() const {
    return origin + (service == Service::anthropic ? "/v1/messages" : "/api/v1/messages");
}

std::string_view Endpoint::modelID() const {
    return service == Service::anthropic ? anthropicModelID : openRouterModelID;
}

Json Endpoint::extraFields() const {
    if (service == Service::anthropic) return Json::object();
    return Json{{"provider", {{"only", Json::array({"anthropic"})}, {"allow_fallbacks", false}}}};
}

std::vector<std::string> ownedFields(std::optional<BrainPurpose> purpose) {
    if (purpose == BrainPurpose::chat) {
        std::vector<std::string> fields = chatGroupOne;
        fields.insert(fields.end(), chatGroupTwo.begin(), chatGroupTwo.end());
        return fields;
    }
    if (purpose == BrainPurpose::threadDiscovery) {
        return {"threadChanges", "decisionAudits", "detectedThreads", "trackChanges", "backgroundWatchProposals"};
    }
    if (purpose == BrainPurpose::accountWriting) return {"account"};
    return {};
}

int64_t estimatedTokens(size_t bytes) {
    // ceil(bytes / 2.15) in whole numbers, so an exact multiple is not nudged up by rounding.
    return static_cast<int64_t>((static_cast<uint64_t>(bytes) * 100 + 214) / 215);
}

std::string jsonText(const Json& value) { return dumpJson(value); }

std::string listed(const std::vector<Violation>& violations) {
    std::string text = "[";
    for (size_t i = 0; i < violations.size() && i < 30; ++i) {
        if (i > 0) text += ", ";
        text += jsonText(violations[i].text);
    }
    return text + "]";
}

std::string failureDetails(const Json& body) {
    const Json* error = errorObject(body);
    if (!error) return {};
    std::vector<std::string> parts;
    for (const char* key : {"type", "message"}) {
        if (const auto found = error->find(key); found != error->end() && found->is_string()) {
            parts.push_back(found->get<std::string>());
        }
    }
    std::string joined;
    for (const std::string& part : parts) joined += (joined.empty() ? "" : ": ") + part;
    return text::prefixGraphemes(joined, 300);
}

Json runForDocument(const Call& call) {
    const std::vector<std::string> owned = ownedFields(call.purpose);
    Json schema;
    try {
        schema = parseJson(call.schema);
    } catch (const DecodingError&) {
    }
    if (!schema.is_object()) invalid("response schema is not a JSON object");
    if (const auto keyword = AnthropicResponseSchema::unsupportedKeyword(schema)) {
        invalid("response schema uses \"" + *keyword + "\", which the answer check does not support");
    }
    const bool chat = call.purpose == BrainPurpose::chat;
    const Exchanges exchanges(call, SystemMonotonicClock{}.seconds() + call.requestTimeout, effortFor(call.purpose),
                              chat ? chatInputLimit : inputLimit);
    const Json first = Json::array({userMessage(call.prompt)});

    if (owned.empty()) {
        const Json answer = exchanges.send(exchanges.strictRequest(first, schema)).json();
        const std::vector<Violation> problems = AnthropicAnswerCheck::violations(answer, schema, schema);
        if (!problems.empty() || !answer.is_object()) {
            invalid("the answer failed the response schema: " + listed(problems));
        }
        return answer;
    }

    Json answer;
    if (chat) {
        answer = chatActions(exchanges, call.prompt, schema);
    } else if (call.purpose == BrainPurpose::threadDiscovery) {
        answer = exchanges.send(exchanges.toolRequest(first, schema)).toolInput();
    } else {
        answer = exchanges.send(exchanges.strictRequest(first, AnthropicResponseSchema::projection(schema, {"account"}, true)))
                     .json();
    }
    if (!answer.is_object()) invalid("the answer is not a JSON object");

    answer = AnthropicAnswerCheck::projected(answer, schema, owned);
    std::vector<Violation> problems = AnthropicAnswerCheck::violations(answer, schema, schema);
    const size_t roundLimit = call.purpose == BrainPurpose::threadDiscovery ? 2 : 1;
    size_t rounds = 0;
    while (!problems.empty()) {
        const std::vector<std::string> fields = AnthropicAnswerCheck::fieldsToCorrect(problems, owned);
        if (fields.empty() || rounds == roundLimit) {
            invalid("the answer failed the response schema after " + std::to_string(rounds) +
                    " corrections: " + listed(problems));
        }
        const Json cut =
            AnthropicResponseSchema::projection(schema, fields, call.purpose == BrainPurpose::accountWriting);
        std::string names;
        for (const std::string& field : fields) names += (names.empty() ? "" : ", ") + field;
        const Json messages = Json::array(
            {userMessage(call.prompt), Json{{"role", "assistant"}, {"content", jsonText(answer)}},
             userMessage("Correct only these invalid response fields: " + names +
                         ". Validation errors: " + listed(problems) +
                         ". Return the corrected fields in the requested JSON object.")});
        const Json correction = exchanges.send(exchanges.strictRequest(messages, cut)).json();
        problems = AnthropicAnswerCheck::violations(correction, cut, cut);
        if (problems.empty() && correction.is_object()) {
            mergeInto(answer, correction);
            problems = AnthropicAnswerCheck::violations(answer, schema, schema);
        }
        ++rounds;
    }
    if (chat) rewriteChatReply(exchanges, answer, call.prompt, schema);
    return answer;
}

}  // namespace AnthropicTransport

}  // namespace tarvik
