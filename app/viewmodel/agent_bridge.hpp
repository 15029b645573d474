#pragma once

// The application's answer to the agent socket: one request line in, one reply line out. It
// decodes the request, answers the helper's hello, identifies the calling agent application and
// lets its rights decide, runs the tool against the view model's state (reads from the agents'
// views of tasks and of the work log, changes through the task list's own rules, saved at once),
// logs every answered call in the agent activity log, and encodes the reply. Every failure is a
// reply with one sentence; nothing is thrown.
//
// Main-thread object, like the view model it works on. A work-log read leaves the main thread:
// the account store is read on the work runner, and the reply follows on the main thread. A
// change answered through a reply is written by the state-file writer, and its reply waits for
// the write.

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "agents/agent_activity_entry.hpp"
#include "agents/agent_caller.hpp"
#include "agents/agent_socket_server.hpp"
#include "analytics/analytics_value.hpp"
#include "agents/agent_work_log.hpp"
#include "foundation/main_task.hpp"
#include "memory/memory_storing.hpp"
#include "model/tarvik_state.hpp"

namespace tarvik {

class AppViewModel;

class AgentBridge final : public AgentRequestHandling, public std::enable_shared_from_this<AgentBridge> {
public:
    using IdentifyCaller = std::function<AgentCaller::Identification(const AgentPeer&)>;

    struct Collaborators {
        // Must outlive the bridge.
        AppViewModel* model = nullptr;
        MainExecutor* main = nullptr;
        std::shared_ptr<AccountStoring> accounts{};
        // Runs the work-log reads away from the main thread.
        BlockingWorkRunner runner{};
        IdentifyCaller identifyCaller{};
        // The system clock when empty.
        std::function<Date()> now{};
    };

    // The text of a refusal, sent to the agent unchanged.
    struct Refusal {
        std::string message;
    };

    explicit AgentBridge(Collaborators collaborators);

    // The caller identification of the application: the peer must run this copy's tarvik-mcp at
    // `helperPath`, and its parents are read from /proc; a helper's identification is kept while
    // the processes it rests on run as they did (AgentCaller::KnownCallers).
    static IdentifyCaller identifyingHelper(std::filesystem::path helperPath);

    // The reply line, at once: a work-log read blocks the calling thread on the account store.
    std::string answer(std::string_view line, const AgentPeer& peer) override;
    // The reply line through `reply`, on the main thread; a work-log read answers later.
    void answer(std::string_view line, const AgentPeer& peer, Reply reply) override;
    // The mismatch reply for a line that is no request; none for every other line. Reads no state.
    std::optional<std::string> replyWithoutState(std::string_view line) const override;

private:
    // What one tool produced. A change carries the state it made, saved by the bridge together
    // with the call's activity entry.
    struct Outcome {
        Json result{};
        // The result already written as compact JSON text, in place of `result` when present.
        std::optional<std::string> resultText{};
        std::optional<std::string> taskTitle{};
        std::optional<std::string> detail{};
        std::optional<AgentActivityUndo> undo{};
        std::optional<TarvikState> changed{};
        std::optional<AnalyticsTodoChange> cause{};
        bool celebrates = false;
    };

    // A request checked as far as the tool: the tool, its caller and its arguments. Absent
    // when the line is already answered (`reply` holds the line).
    struct Call {
        AgentTool tool = AgentTool::listTodo;
        AgentAccess::Caller caller{};
        Json arguments{};
    };
    std::optional<Call> admit(std::string_view line, const AgentPeer& peer, std::string& reply);
    AgentAccess::Caller permittedCaller(AgentTool tool, const AgentPeer& peer);
    // Every tool except the work-log read, which needs the store.
    Outcome run(const Call& call);
    Outcome write(const Call& call);
    Outcome readWorkLog(const AgentWorkLog::Query& query, std::vector<AgentWorkLog::Entry> entries) const;
    // Logs the call (saving the change it carries with it, at once) and encodes the reply.
    std::string finish(const Call& call, Outcome outcome);
    std::string answerTool(const Call& call);
    // The same through `reply`: a change is written by the state-file writer, and its reply waits
    // for the write's outcome.
    void answerTool(const Call& call, Reply reply);
    void saveChangeThenReply(const Call& call, Outcome outcome, Reply reply);
    // The call's activity entry; takes the outcome's title, detail and undo.
    AgentActivityEntry activityEntry(const Call& call, Outcome& outcome) const;
    // Records the change's entry in the state it changed.
    void logChange(const Call& call, Outcome& outcome) const;
    static void reportNotSaved(AgentTool tool);
    static std::string resultLine(Outcome& outcome);
    MainTask<void> answerWorkLogLater(Call call, AgentWorkLog::Query query, Reply reply);
    Date now() const;

    Collaborators collaborators_;
    AppViewModel& model_;
};

}  // namespace tarvik
