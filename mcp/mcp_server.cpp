#include "mcp/mcp_server.hpp"

#include <unistd.h>

#include <cerrno>

#include "agent_protocol/agent_messages.hpp"
#include "agent_protocol/agent_socket_folder.hpp"
#include "mcp/client_transport.hpp"
#include "mcp/tool_catalog.hpp"

namespace tarvik {

namespace {

using Json = nlohmann::json;

constexpr int parseError = -32700;
constexpr int invalidRequest = -32600;
constexpr int methodNotFound = -32601;
constexpr int invalidParams = -32602;

Json errorResponse(const Json& id, int code, const char* message) {
    return {{"jsonrpc", "2.0"}, {"id", id}, {"error", {{"code", code}, {"message", message}}}};
}

Json resultResponse(const Json& id, Json result) { return {{"jsonrpc", "2.0"}, {"id", id}, {"result", std::move(result)}}; }

std::string compact(const Json& value) { return value.dump(-1, ' ', false, Json::error_handler_t::replace); }

// The text with each ill-formed UTF-8 sequence replaced by U+FFFD, or left out, through the JSON
// writer's own handling.
std::string repairedUtf8(std::string_view text, Json::error_handler_t handling) {
    return Json::parse(Json(std::string(text)).dump(-1, ' ', false, handling)).get<std::string>();
}

// The id of a request whose only fault is ill-formed UTF-8, when the id itself is well formed:
// the same whether the ill-formed bytes are replaced or left out.
Json intactID(std::string_view message) {
    Json ids[2];
    const Json::error_handler_t handlings[2] = {Json::error_handler_t::replace, Json::error_handler_t::ignore};
    for (size_t index = 0; index < 2; ++index) {
        bool tooDeep = false;
        const Json parsed = ClientTransport::parse(repairedUtf8(message, handlings[index]), tooDeep);
        if (!parsed.is_object() || !parsed.contains("method")) return nullptr;
        const auto found = parsed.find("id");
        if (found == parsed.end() || !(found->is_string() || found->is_number_integer())) return nullptr;
        ids[index] = *found;
    }
    return ids[0] == ids[1] ? ids[0] : Json(nullptr);
}

// The answer to a message that is no JSON. A request whose only fault is ill-formed UTF-8 keeps
// its id, so the client learns which of its requests failed instead of waiting for it forever. An
// id that is itself ill-formed can neither be written back as it was sent (that would be no JSON)
// nor repaired (that would match none of the client's ids): it is null, as JSON-RPC asks of an id
// that cannot be read.
Json parseErrorResponse(std::string_view message) {
    const Json id = repairedUtf8(message, Json::error_handler_t::replace) != message ? intactID(message) : Json(nullptr);
    return errorResponse(id, parseError, "Parse error");
}

const std::string notRunning = "Tarvik is not running. Open Tarvik and try again.";
// The application's own answer to a line over its limit.
const std::string tooLong = "The request is too long.";
const std::string stoppedAnswering = "Tarvik stopped answering. Open Tarvik and try again.";
const std::string unreadable = "Tarvik sent an answer this helper cannot read.";

std::string folderNotPrivate(const std::string& why) {
    return "Tarvik cannot open its agent socket because the socket's folder is not private: " + why +
           ". Make that folder writable only by you, or set TARVIK_DATA_DIRECTORY to a folder inside a private "
           "one, then quit Tarvik and open it again.";
}

}  // namespace

const std::string& McpServer::instructions() {
    static const std::string text =
        "Tarvik is a Linux app that watches the person's work and keeps their task list. These tools read and change "
        "that list. Ids are the `id` of a row from a list tool. Each change has an inverse: undo add_task or "
        "add_to_todo with remove_from_todo, mark_done with put_back, and a move with another move.";
    return text;
}

const std::vector<std::string>& McpServer::protocolVersions() {
    static const std::vector<std::string> versions = {"2025-06-18", "2024-11-05"};
    return versions;
}

McpServer::McpServer(AppConnection connection, TarvikOpener& opener, std::string version)
    : connection_(std::move(connection)), opener_(opener), version_(std::move(version)) {
    for (size_t index = 0; index < concurrentCalls; ++index) {
        workers_.emplace_back([this](std::stop_token stop) { work(stop); });
    }
}

McpServer::~McpServer() {
    for (std::jthread& worker : workers_) worker.request_stop();
    jobsChanged_.notify_all();
}

void McpServer::post(std::function<void()> job) {
    {
        std::lock_guard lock(jobsMutex_);
        jobs_.push_back(std::move(job));
    }
    jobsChanged_.notify_one();
}

void McpServer::work(std::stop_token stop) {
    for (;;) {
        std::function<void()> job;
        {
            std::unique_lock lock(jobsMutex_);
            jobsChanged_.wait(lock, stop, [this] { return !jobs_.empty() || inputEnded_; });
            if (jobs_.empty()) return;
            job = std::move(jobs_.front());
            jobs_.pop_front();
        }
        job();
    }
}

void McpServer::send(const Json& message) {
    const std::string line = compact(message) + "\n";
    std::lock_guard lock(outputMutex_);
    std::string_view rest = line;
    while (!rest.empty() && !outputFailed_) {
        const ssize_t written = ::write(output_, rest.data(), rest.size());
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) outputFailed_ = true;
        else rest.remove_prefix(static_cast<size_t>(written));
    }
}

Json McpServer::answer(std::string text, bool isError) {
    return {{"content", Json::array({{{"type", "text"}, {"text", std::move(text)}}})}, {"isError", isError}};
}

Json McpServer::resultOfReply(std::string_view reply) {
    const std::optional<AgentMessages::Reply> decoded = AgentMessages::decodeReply(reply);
    if (!decoded) return answer(unreadable, true);
    // An error stays an error for the agent, whatever its shape.
    if (decoded->isError) return answer(decoded->error.value_or(unreadable), true);
    return answer(decoded->result.dump(2, ' ', false, Json::error_handler_t::replace), false);
}

Json McpServer::exchange(const std::string& body) {
    AppConnection::Result result = connection_.exchange(body);
    // The application refuses to make its socket there: opening it or waiting would not help.
    if (result == AppConnection::Result(AppConnection::Failure::folderNotPrivate)) {
        const std::optional<std::string> why = AgentSocket::folderNotPrivate(connection_.socketPath(), ::geteuid());
        return answer(folderNotPrivate(why.value_or("it changed while this helper looked")), true);
    }
    // An application that could not be started, or ended before it listened, is not running
    // either: the person's way out is the same.
    if (result == AppConnection::Result(AppConnection::Failure::notRunning) &&
        opener_.openAndWait() == TarvikOpener::Outcome::answers) {
        result = connection_.exchange(body);
    }
    if (const auto* failure = std::get_if<AppConnection::Failure>(&result)) {
        return answer(*failure == AppConnection::Failure::notRunning ? notRunning : stoppedAnswering, true);
    }
    return resultOfReply(std::get<std::string>(result));
}

Json McpServer::callTool(std::string_view toolName, const Json& arguments) {
    const std::optional<AgentTool> tool = AgentTools::named(toolName);
    if (!tool) return answer("Tarvik has no tool named " + std::string(toolName) + ".", true);
    const std::string body = AgentMessages::requestLine(*tool, arguments);
    // The application refuses such a line, mid-write; the same answer comes sooner from here.
    if (body.size() > AgentMessages::maximumLineBytes) return answer(tooLong, true);
    return exchange(body);
}

std::optional<Json> McpServer::handle(std::string_view message) {
    bool tooDeep = false;
    const Json parsed = ClientTransport::parse(message, tooDeep);
    if (parsed.is_discarded()) return parseErrorResponse(message);
    // Batches are refused: no protocol version this server speaks has them.
    if (!parsed.is_object()) return errorResponse(nullptr, invalidRequest, "Invalid Request");
    const auto method = parsed.find("method");
    const auto id = parsed.find("id");
    if (tooDeep) {
        // The id is read: a request deeper than the bound still gets its answer.
        if (id == parsed.end()) return std::nullopt;
        const bool answerable = id->is_string() || id->is_number_integer();
        return errorResponse(answerable ? *id : Json(nullptr), invalidRequest,
                             "Invalid Request: nested deeper than 64 levels");
    }
    // A response from the client: this server asks nothing, so there is nothing to match.
    if (method == parsed.end() && id != parsed.end()) return std::nullopt;
    const bool validID = id != parsed.end() && (id->is_string() || id->is_number_integer());
    if (method == parsed.end() || !method->is_string() || (id != parsed.end() && !validID)) {
        return errorResponse(validID ? *id : Json(nullptr), invalidRequest, "Invalid Request");
    }
    // Notifications (initialized, cancelled, …) need no answer.
    if (!validID) return std::nullopt;
    const std::string& methodName = method->get_ref<const std::string&>();
    const Json noParams = Json::object();
    const auto paramsFound = parsed.find("params");
    const Json& params = paramsFound == parsed.end() ? noParams : *paramsFound;
    if (!params.is_object()) return errorResponse(*id, invalidParams, "Invalid params");

    if (methodName == "initialize") {
        std::string version = protocolVersions().front();
        if (const auto asked = params.find("protocolVersion"); asked != params.end() && asked->is_string()) {
            for (const std::string& known : protocolVersions()) {
                if (*asked == known) version = known;
            }
        }
        // The application notes which agent is connected; the answer never waits for it.
        post([this] { AppConnection(connection_.socketPath(), helloDeadline).sayHello(); });
        return resultResponse(*id, {{"protocolVersion", version},
                                    {"capabilities", {{"tools", {{"listChanged", false}}}}},
                                    {"serverInfo", {{"name", name}, {"title", title}, {"version", version_}}},
                                    {"instructions", instructions()}});
    }
    if (methodName == "ping") return resultResponse(*id, Json::object());
    if (methodName == "tools/list") return resultResponse(*id, {{"tools", ToolCatalog::tools()}});
    if (methodName == "tools/call") {
        const auto toolName = params.find("name");
        const auto arguments = params.find("arguments");
        if (toolName == params.end() || !toolName->is_string() ||
            (arguments != params.end() && !arguments->is_object() && !arguments->is_null())) {
            return errorResponse(*id, invalidParams, "Invalid params");
        }
        Json given = arguments == params.end() || arguments->is_null() ? Json::object() : *arguments;
        post([this, requestID = *id, tool = toolName->get<std::string>(), given = std::move(given)] {
            send(resultResponse(requestID, callTool(tool, given)));
        });
        return std::nullopt;
    }
    return errorResponse(*id, methodNotFound, "Method not found");
}

bool McpServer::run(int input, int output) {
    output_ = output;
    std::string pending;
    size_t scanned = 0;
    bool skipping = false;
    char buffer[65536];
    const auto take = [this](std::string_view line) {
        if (line.find_first_not_of(" \t\r") == std::string_view::npos) return;
        if (std::optional<Json> reply = handle(ClientTransport::withoutExperimentalCapabilities(line))) send(*reply);
    };
    for (;;) {
        const ssize_t got = ::read(input, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR) continue;
        // The input's end finishes a last message written without its line feed.
        if (got == 0 && !skipping) take(pending);
        if (got <= 0) break;
        pending.append(buffer, static_cast<size_t>(got));
        size_t start = 0;
        for (size_t feed; (feed = pending.find('\n', scanned)) != std::string::npos; scanned = start) {
            const std::string_view line(pending.data() + start, feed - start);
            start = feed + 1;
            if (skipping) {
                skipping = false;
                continue;
            }
            take(line);
        }
        pending.erase(0, start);
        scanned = pending.size();
        // A message beyond any sensible size is answered once and skipped to its line feed.
        if (pending.size() > maximumMessageBytes) {
            if (!skipping) send(errorResponse(nullptr, parseError, "Parse error"));
            skipping = true;
            pending.clear();
            scanned = 0;
        }
    }
    {
        std::lock_guard lock(jobsMutex_);
        inputEnded_ = true;
    }
    jobsChanged_.notify_all();
    for (std::jthread& worker : workers_) {
        if (worker.joinable()) worker.join();
    }
    std::lock_guard lock(outputMutex_);
    return !outputFailed_;
}

}  // namespace tarvik
