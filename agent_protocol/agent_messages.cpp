#include "agent_protocol/agent_messages.hpp"

namespace tarvik::AgentMessages {

namespace {

using Json = nlohmann::json;

// Parses without exceptions; nothing for malformed or too deeply nested text.
std::optional<Json> parseBounded(std::string_view text) {
    bool tooDeep = false;
    Json::parser_callback_t bound = [&tooDeep](int depth, Json::parse_event_t, Json&) {
        if (depth > maximumDepth) tooDeep = true;
        return !tooDeep;
    };
    Json parsed = Json::parse(text.begin(), text.end(), bound, false);
    if (tooDeep || parsed.is_discarded()) return std::nullopt;
    return parsed;
}

// `value`'s text between `before` and `after`; the failed line where it cannot be written.
std::string compact(const Json& value, std::string_view before = "", std::string_view after = "") {
    try {
        std::string line(before);
        line += value.dump(-1, ' ', false, Json::error_handler_t::replace);
        line += after;
        return line;
    } catch (const Json::exception&) {
        return std::string(failedLine);
    }
}

}  // namespace

std::optional<Request> decodeRequest(std::string_view line) {
    std::optional<Json> parsed = parseBounded(line);
    if (!parsed || !parsed->is_object()) return std::nullopt;
    Request request;
    if (auto tool = parsed->find("tool"); tool != parsed->end()) {
        if (!tool->is_string()) return std::nullopt;
        request.tool = tool->get<std::string>();
    }
    if (auto hello = parsed->find("hello"); hello != parsed->end()) {
        if (!hello->is_boolean()) return std::nullopt;
        request.hello = hello->get<bool>();
    }
    if (auto arguments = parsed->find("arguments"); arguments != parsed->end()) {
        request.arguments = std::move(*arguments);
    }
    return request;
}

std::string requestLine(AgentTool tool, const Json& arguments) {
    return compact(Json{{"tool", AgentTools::wireName(tool)}, {"arguments", arguments}});
}

// Written around the value's text rather than copied into an object of its own: an answer listing
// the rows is large, and the copy was a good part of answering it.
std::string resultLine(const Json& value) { return compact(value, R"({"result":)", "}"); }

std::string resultLineAround(std::string encodedValue) {
    encodedValue.insert(0, R"({"result":)");
    encodedValue += '}';
    return encodedValue;
}

std::string errorLine(std::string_view sentence) { return compact(Json{{"error", sentence}}); }

std::optional<Reply> decodeReply(std::string_view bytes) {
    std::optional<Json> parsed = parseBounded(bytes.substr(0, bytes.find('\n')));
    if (!parsed || !parsed->is_object()) return std::nullopt;
    Reply reply;
    if (auto error = parsed->find("error"); error != parsed->end()) {
        reply.isError = true;
        if (error->is_string()) reply.error = error->get<std::string>();
    }
    if (auto result = parsed->find("result"); result != parsed->end()) reply.result = std::move(*result);
    return reply;
}

}  // namespace tarvik::AgentMessages
