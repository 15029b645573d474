// The bridge's path for one request: decode, hello, tool name, caller and rights, the tool,
// the activity entry and the reply. The tools themselves are in agent_bridge_reads.cpp and
// agent_bridge_changes.cpp.

#include "viewmodel/agent_bridge.hpp"

#include <chrono>
#include <exception>
#include <utility>

#include "agent_protocol/agent_messages.hpp"
#include "agents/agent_activity_log.hpp"
#include "foundation/log.hpp"
#include "foundation/text.hpp"
#include "viewmodel/agent_bridge_arguments.hpp"
#include "viewmodel/app_view_model.hpp"

namespace tarvik {

namespace {

// The longest tool name repeated back to an agent, in characters.
constexpr size_t maximumEchoedNameCharacters = 100;

const char* const notChangedMessage = "Tarvik could not make that change. Nothing was changed.";

// Agents' texts are outside input: invalid UTF-8 is repaired, not refused.
std::optional<AgentMessages::Request> decodedRequest(std::string_view line) {
    return text::isValidUtf8(line) ? AgentMessages::decodeRequest(line)
                                   : AgentMessages::decodeRequest(text::replacingInvalidUtf8(line));
}

Date systemNow() {
    using namespace std::chrono;
    return Date{duration<double>(system_clock::now().time_since_epoch()).count()};
}

}  // namespace

AgentBridge::AgentBridge(Collaborators collaborators)
    : collaborators_(std::move(collaborators)), model_(*collaborators_.model) {}

AgentBridge::IdentifyCaller AgentBridge::identifyingHelper(std::filesystem::path helperPath) {
    // Called on the main thread only, like the bridge.
    auto known = std::make_shared<AgentCaller::KnownCallers>(std::move(helperPath));
    return [known](const AgentPeer& peer) { return known->identify(peer); };
}

Date AgentBridge::now() const { return collaborators_.now ? collaborators_.now() : systemNow(); }

std::string AgentBridge::answer(std::string_view line, const AgentPeer& peer) {
    std::string reply;
    std::optional<Call> call = admit(line, peer, reply);
    if (!call) return reply;
    if (call->tool != AgentTool::readWorkLog) return answerTool(*call);
    try {
        const AgentWorkLog::Query query = AgentBridgeArguments::workLogQuery(call->arguments);
        return finish(*call, readWorkLog(query, AgentWorkLog::entries(query, *collaborators_.accounts)));
    } catch (...) {
        return AgentBridgeArguments::failureLine(std::current_exception());
    }
}

void AgentBridge::answer(std::string_view line, const AgentPeer& peer, Reply reply) {
    std::string answered;
    std::optional<Call> call = admit(line, peer, answered);
    if (!call) return reply(std::move(answered));
    if (call->tool != AgentTool::readWorkLog) return answerTool(*call, std::move(reply));
    std::optional<AgentWorkLog::Query> query;
    try {
        query = AgentBridgeArguments::workLogQuery(call->arguments);
    } catch (...) {
        return reply(AgentBridgeArguments::failureLine(std::current_exception()));
    }
    answerWorkLogLater(std::move(*call), *query, std::move(reply)).detach();
}

MainTask<void> AgentBridge::answerWorkLogLater(Call call, AgentWorkLog::Query query, Reply reply) {
    // Owners live in the frame: the bridge may go while the store is read, the store may not.
    std::weak_ptr<AgentBridge> bridge = weak_from_this();
    std::shared_ptr<AccountStoring> accounts = collaborators_.accounts;
    AccountStoring* store = accounts.get();
    std::string line;
    try {
        std::vector<AgentWorkLog::Entry> entries = co_await runBlocking(
            collaborators_.runner, *collaborators_.main, [store, query] { return AgentWorkLog::entries(query, *store); });
        std::shared_ptr<AgentBridge> alive = bridge.lock();
        line = alive ? alive->finish(call, alive->readWorkLog(query, std::move(entries)))
                     : std::string(AgentMessages::failedLine);
    } catch (...) {
        line = AgentBridgeArguments::failureLine(std::current_exception());
    }
    reply(std::move(line));
}

std::optional<std::string> AgentBridge::replyWithoutState(std::string_view line) const {
    if (decodedRequest(line)) return std::nullopt;
    return AgentBridgeArguments::failureLine(std::make_exception_ptr(AgentBridgeArguments::Mismatch{}));
}

std::optional<AgentBridge::Call> AgentBridge::admit(std::string_view line, const AgentPeer& peer, std::string& reply) {
    try {
        std::optional<AgentMessages::Request> request = decodedRequest(line);
        if (!request) throw AgentBridgeArguments::Mismatch{};
        if (request->hello) {
            const AgentCaller::Identification identified = collaborators_.identifyCaller(peer);
            if (identified.kind == AgentCaller::Identification::Kind::app && identified.app) {
                model_.recordAgentHello(AgentAppIdentity::caller(*identified.app), now());
            }
            reply = AgentMessages::resultLine(AgentMessages::helloResult);
            return std::nullopt;
        }
        if (!request->tool) throw Refusal{"The request names no tool."};
        const std::optional<AgentTool> tool = AgentTools::named(*request->tool);
        if (!tool) {
            throw Refusal{"Tarvik has no tool named " + text::prefixGraphemes(*request->tool, maximumEchoedNameCharacters) +
                          "."};
        }
        return Call{*tool, permittedCaller(*tool, peer), std::move(request->arguments)};
    } catch (...) {
        reply = AgentBridgeArguments::failureLine(std::current_exception());
        return std::nullopt;
    }
}

AgentAccess::Caller AgentBridge::permittedCaller(AgentTool tool, const AgentPeer& peer) {
    const AgentCaller::Identification identified = collaborators_.identifyCaller(peer);
    switch (identified.kind) {
        case AgentCaller::Identification::Kind::notHelper:
            throw Refusal{"Only the tarvik-mcp helper inside a signed Tarvik can call Tarvik."};
        case AgentCaller::Identification::Kind::unknownParent:
            throw Refusal{"Tarvik could not tell which app started tarvik-mcp, so it answers nothing."};
        case AgentCaller::Identification::Kind::app: break;
    }
    if (!identified.app) throw Refusal{"Tarvik could not tell which app started tarvik-mcp, so it answers nothing."};
    AgentAccess::Caller caller = AgentAppIdentity::caller(*identified.app);
    const AgentAccess::Decision decision = model_.checkAgentCall(tool, caller, now());
    if (decision.refusal) throw Refusal{*decision.refusal};
    if (std::optional<AgentConnection> connection = model_.agentConnection(caller.identity)) {
        caller.displayName = connection->displayName;
    }
    return caller;
}

std::string AgentBridge::answerTool(const Call& call) {
    try {
        return finish(call, run(call));
    } catch (...) {
        return AgentBridgeArguments::failureLine(std::current_exception());
    }
}

void AgentBridge::answerTool(const Call& call, Reply reply) {
    std::string line;
    try {
        Outcome outcome = run(call);
        if (outcome.changed) return saveChangeThenReply(call, std::move(outcome), std::move(reply));
        line = finish(call, std::move(outcome));
    } catch (...) {
        line = AgentBridgeArguments::failureLine(std::current_exception());
    }
    reply(std::move(line));
}

void AgentBridge::saveChangeThenReply(const Call& call, Outcome outcome, Reply reply) {
    logChange(call, outcome);
    std::string line = resultLine(outcome);
    model_.saveAgentChange(
        std::move(*outcome.changed), outcome.cause,
        [bridge = weak_from_this(), tool = call.tool, celebrates = outcome.celebrates, line = std::move(line),
         reply = std::move(reply)](bool saved) mutable {
            if (!saved) {
                reportNotSaved(tool);
                return reply(AgentBridgeArguments::failureLine(std::make_exception_ptr(Refusal{notChangedMessage})));
            }
            if (const std::shared_ptr<AgentBridge> alive = bridge.lock(); alive && celebrates) alive->model_.celebrate();
            reply(std::move(line));
        });
}

AgentActivityEntry AgentBridge::activityEntry(const Call& call, Outcome& outcome) const {
    return {.id = Uuid::random(),
            .at = now(),
            .identity = call.caller.identity,
            .appName = call.caller.displayName,
            .tool = call.tool,
            .taskTitle = std::move(outcome.taskTitle),
            .detail = std::move(outcome.detail),
            .undo = std::move(outcome.undo)};
}

void AgentBridge::logChange(const Call& call, Outcome& outcome) const {
    // The change and the entry that undoes it are saved together, or neither is.
    AgentActivityLog::record(activityEntry(call, outcome), *outcome.changed);
}

void AgentBridge::reportNotSaved(AgentTool tool) {
    log(appSubsystem, "agents", LogLevel::error, "An agent's {} call was not saved; the change was rolled back.",
        {AgentTools::wireName(tool)});
}

std::string AgentBridge::resultLine(Outcome& outcome) {
    return outcome.resultText ? AgentMessages::resultLineAround(std::move(*outcome.resultText))
                              : AgentMessages::resultLine(outcome.result);
}

std::string AgentBridge::finish(const Call& call, Outcome outcome) {
    if (!outcome.changed) {
        model_.recordAgentActivity(activityEntry(call, outcome));
        return resultLine(outcome);
    }
    logChange(call, outcome);
    if (!model_.saveAgentChange(std::move(*outcome.changed), outcome.cause)) {
        reportNotSaved(call.tool);
        throw Refusal{notChangedMessage};
    }
    if (outcome.celebrates) model_.celebrate();
    return resultLine(outcome);
}

}  // namespace tarvik
