#include "viewmodel/agent_bridge.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <future>

#include "agent_protocol/agent_messages.hpp"
#include "agents/agent_activity_log.hpp"
#include "agents/agent_socket_server.hpp"
#include "mcp/app_connection.hpp"
#include "support/assistant_rig.hpp"
#include "support/manual_timer_service.hpp"
#include "support/memory_fixtures.hpp"
#include "support/state_samples.hpp"
#include "support/view_model_rig.hpp"
#include "viewmodel/app_view_model.hpp"

namespace tarvik {
namespace {

using testing::sampleRow;

// Rows a few hours old: the state's upkeep keeps them.
PendingThread sampleTypedTask(std::string title) { return testing::sampleTypedTask(std::move(title), Date{1'764'990'000}); }

const std::string mismatch = "The arguments do not match the tool's input.";
const std::string notChanged = "Tarvik could not make that change. Nothing was changed.";
const std::string claudeIdentity = "claude (/opt/claude)";

PendingThread presented(std::string title, Date seen = Date{1'764'990'000}) {
    PendingThread row = sampleRow(std::move(title), ThreadStatus::pending, seen);
    row.workPresentation = WorkPresentation({.summary = "Working on " + row.title, .detail = "All of " + row.title});
    return row;
}

AgentConnection claude(bool canChange = true, bool canReadWorkLog = true) {
    return {.identity = claudeIdentity,
            .displayName = "Claude",
            .canChangeTasks = canChange,
            .canReadWorkLog = canReadWorkLog,
            .noAccess = false,
            .addedAt = Date{1'600'000'000}};
}

struct Reply {
    std::optional<Json> result;
    std::optional<std::string> error;
};

// A view model over real files, with a bridge whose caller is what `identification` says.
class BridgeRig {
public:
    explicit BridgeRig(std::vector<PendingThread> rows = {}, std::vector<Uuid> listed = {},
                       std::optional<AgentConnection> connection = claude()) {
        TarvikState state = testing::sampleState(std::move(rows));
        state.preferences.screenAwarenessConsented = true;
        state.preferences.assistantHasWorked = true;
        for (const Uuid& id : listed) state.todoEntries.push_back({.threadID = id, .addedAt = Date{1'764'990'000}});
        if (connection) state.preferences.agentConnections = std::vector<AgentConnection>{*connection};
        models.initialState = std::move(state);
    }

    AgentBridge& make(CodexHealthState health = CodexHealthState::Ready{}) {
        AppViewModel::Collaborators c = models.collaborators();
        c.initialCodexHealth = health;
        if (holdStateWrites) c.stateFileRunner = [this](std::function<void()> job) { heldWrites.push_back(std::move(job)); };
        if (writer) c.stateFileRunner = [queue = writer.get()](std::function<void()> job) { queue->post(std::move(job)); };
        if (holdDatabaseWork) c.runner = [this](std::function<void()> job) { heldDatabaseWork.push_back(std::move(job)); };
        AppViewModel& model = models.make(std::move(c));
        bridge = std::make_shared<AgentBridge>(AgentBridge::Collaborators{
            .model = &model,
            .main = &models.executor,
            .accounts = models.memory,
            .runner = testing::runOn(models.executor),
            .identifyCaller =
                [this](const AgentPeer& peer) {
                    identifiedPeers.push_back(peer);
                    return identification;
                },
            .now = [this] { return models.clock->now(); },
        });
        return *bridge;
    }

    AppViewModel& model() { return *models.model; }

    // As in the application, an edit's state-file write runs later, away from the call.
    bool holdStateWrites = false;
    std::vector<std::function<void()>> heldWrites;
    // A database slower than the calls: its work runs when the test lets it.
    bool holdDatabaseWork = false;
    std::vector<std::function<void()>> heldDatabaseWork;

    // As the socket asks: a change's reply waits for its write, which runs here if held.
    std::string line(std::string_view request) {
        std::optional<std::string> replied;
        bridge->answer(request, AgentPeer{.pid = 42}, [&replied](std::string line) { replied = std::move(line); });
        models.executor.drain();
        while (!replied && !heldWrites.empty()) runHeldWrite();
        EXPECT_TRUE(replied) << request;
        return replied.value_or("{}");
    }
    // The reply an agent would get, or none yet.
    std::shared_ptr<std::optional<std::string>> send(AgentTool tool, Json arguments = Json::object()) {
        auto replied = std::make_shared<std::optional<std::string>>();
        bridge->answer(AgentMessages::requestLine(tool, arguments), AgentPeer{.pid = 42},
                       [replied](std::string line) { *replied = std::move(line); });
        models.executor.drain();
        return replied;
    }

    Reply call(AgentTool tool, Json arguments = Json::object()) {
        const std::string replied = line(AgentMessages::requestLine(tool, arguments));
        EXPECT_EQ(replied.find('\n'), std::string::npos);
        const Json parsed = Json::parse(replied);
        Reply reply;
        if (parsed.contains("result")) reply.result = parsed["result"];
        if (parsed.contains("error")) reply.error = parsed["error"].get<std::string>();
        return reply;
    }

    // Lets the writer's thread and the main thread run what each handed the other.
    void settleWrites() {
        for (int round = 0; round < 4; ++round) {
            writer->sync([] {});
            models.executor.drain();
        }
    }
    // The moment the reads' bookkeeping is saved, with the edits' held writes run.
    void saveBookkeeping() {
        models.timer.advance(AppViewModel::agentBookkeepingDelay);
        models.executor.drain();
        runHeldWrites();
    }
    void runHeldWrites() {
        while (!heldWrites.empty()) runHeldWrite();
    }
    void runHeldWrite() {
        if (heldWrites.empty()) {
            ADD_FAILURE() << "no write waits";
            return;
        }
        std::function<void()> job = std::move(heldWrites.front());
        heldWrites.erase(heldWrites.begin());
        job();
        models.executor.drain();
    }

    // When set before `make`, the state-file writes run on a thread of their own, as the
    // application's writer runs them, so a direct save can wait for a write under way. Made
    // before `models`, so it outlives the view model that posts to it.
    std::unique_ptr<SerialQueue> writer;
    testing::ViewModelRig models;
    AgentCaller::Identification identification{
        .kind = AgentCaller::Identification::Kind::app,
        .app = AgentCaller::App{.identity = claudeIdentity, .executablePath = "/opt/claude/claude", .team = "/opt/claude"}};
    std::shared_ptr<AgentBridge> bridge;
    std::vector<AgentPeer> identifiedPeers;
};

Json id(const Uuid& uuid) { return {{"id", uuid.text()}}; }

TEST(AgentBridgeProtocol, EveryLineGetsOneReplyLine) {
    const PendingThread task = sampleTypedTask("Listed task");
    struct Case {
        const char* name;
        std::string line;
        AgentCaller::Identification::Kind caller;
        std::string expected;
    };
    const std::string markDone = R"({"tool":"mark_done","arguments":{"id":")" + task.id.text() + R"("},"hello":true})";
    const Case cases[] = {
        {"hello beside a tool", markDone, AgentCaller::Identification::Kind::app, R"({"result":"hello"})"},
        {"hello from a stranger", R"({"hello":true})", AgentCaller::Identification::Kind::notHelper,
         R"({"result":"hello"})"},
        {"hello false", R"({"hello":false})", AgentCaller::Identification::Kind::app,
         R"({"error":"The request names no tool."})"},
        {"empty object", "{}", AgentCaller::Identification::Kind::app, R"({"error":"The request names no tool."})"},
        {"not JSON", "list_todo", AgentCaller::Identification::Kind::app, R"({"error":")" + mismatch + R"("})"},
        {"an array", R"(["list_todo"])", AgentCaller::Identification::Kind::app, R"({"error":")" + mismatch + R"("})"},
        {"tool not text", R"({"tool":7})", AgentCaller::Identification::Kind::app, R"({"error":")" + mismatch + R"("})"},
        {"letter case", R"({"tool":"List_Todo"})", AgentCaller::Identification::Kind::notHelper,
         R"({"error":"Tarvik has no tool named List_Todo."})"},
        {"not the helper", R"({"tool":"list_todo"})", AgentCaller::Identification::Kind::notHelper,
         R"({"error":"Only the tarvik-mcp helper inside a signed Tarvik can call Tarvik."})"},
        {"unknown parent", R"({"tool":"list_todo"})", AgentCaller::Identification::Kind::unknownParent,
         R"({"error":"Tarvik could not tell which app started tarvik-mcp, so it answers nothing."})"},
        {"no arguments for a list", R"({"tool":"list_areas"})", AgentCaller::Identification::Kind::app,
         R"({"result":[]})"},
        {"no arguments for get_task", R"({"tool":"get_task"})", AgentCaller::Identification::Kind::app,
         R"({"error":")" + mismatch + R"("})"},
        {"id not a UUID", R"({"tool":"get_task","arguments":{"id":"12"}})", AgentCaller::Identification::Kind::app,
         R"({"error":")" + mismatch + R"("})"},
    };
    for (const Case& c : cases) {
        BridgeRig rig({task}, {task.id});
        rig.make();
        rig.identification.kind = c.caller;
        if (c.caller != AgentCaller::Identification::Kind::app) rig.identification.app.reset();
        const TarvikState before = rig.model().state();
        EXPECT_EQ(rig.line(c.line), c.expected) << c.name;
        EXPECT_EQ(rig.model().state().pendingThreads, before.pendingThreads) << c.name;
        const bool answeredTool = c.expected.starts_with(R"({"result":[)");
        EXPECT_EQ(rig.model().state().agentActivity.size(), answeredTool ? 1u : 0u) << c.name;
    }
}

// The whole way an agent's request takes: tarvik-mcp's connection, the socket server and the
// bridge on the main thread, with the peer the kernel names identified and its rights checked.
TEST(AgentBridgeProtocol, RequestsReachTheBridgeOverTheSocket) {
    BridgeRig rig;
    rig.make();
    testing::ManualTimerService timers;
    const std::filesystem::path path = rig.models.folder / "Tarvik.mcp.sock";
    const std::unique_ptr<AgentSocketServer> server =
        AgentSocketServer::start(path, rig.bridge, rig.models.executor, timers);
    const AppConnection connection(path, 10);
    const auto exchange = [&](const std::string& line) {
        std::future<AppConnection::Result> reply =
            std::async(std::launch::async, [&connection, line] { return connection.exchange(line); });
        while (reply.wait_for(std::chrono::seconds(0)) != std::future_status::ready) rig.models.executor.drainWaiting(0.05);
        const AppConnection::Result result = reply.get();
        EXPECT_TRUE(std::holds_alternative<std::string>(result));
        return std::holds_alternative<std::string>(result) ? Json::parse(std::get<std::string>(result)) : Json();
    };

    EXPECT_TRUE(exchange(AgentMessages::requestLine(AgentTool::listAreas, Json::object())).contains("result"));
    ASSERT_FALSE(rig.identifiedPeers.empty());
    EXPECT_EQ(rig.identifiedPeers.back().pid, ::getpid());
    EXPECT_EQ(rig.identifiedPeers.back().uid, ::getuid());

    // The same call from a connection the person has shut out is refused.
    rig.model().setAgentNoAccess(claudeIdentity, true);
    EXPECT_TRUE(exchange(AgentMessages::requestLine(AgentTool::listAreas, Json::object())).contains("error"));
}

TEST(AgentBridgeProtocol, TheApplicationsIdentificationRefusesAPeerThatIsNotTheHelper) {
    BridgeRig rig;
    rig.make();
    const auto identify = AgentBridge::identifyingHelper(rig.models.folder / "tarvik-mcp");
    EXPECT_EQ(identify(AgentPeer{.pid = ::getpid(), .uid = ::geteuid()}).kind, AgentCaller::Identification::Kind::notHelper);
}

TEST(AgentBridgeProtocol, HelloNotesTheCallerAndAToolCallIsLoggedUnderItsConnectionsName) {
    BridgeRig rig;
    rig.make();
    rig.identification.app->host = "Terminal";
    const Date helloAt = rig.models.clock->now();
    EXPECT_EQ(rig.line(AgentMessages::helloLine), R"({"result":"hello"})");
    rig.saveBookkeeping();
    const AgentConnection seen = rig.models.saved().preferences.agentConnections->front();
    EXPECT_EQ(seen.lastSeen, helloAt);
    EXPECT_EQ(seen.lastSeenHost, "Terminal");
    EXPECT_TRUE(rig.model().state().agentActivity.empty()) << "a hello is not an answered call";

    ASSERT_TRUE(rig.call(AgentTool::listTodo).result);
    rig.saveBookkeeping();
    const std::vector<AgentActivityEntry> logged = rig.models.saved().agentActivity.vector();
    ASSERT_EQ(logged.size(), 1u);
    EXPECT_EQ(sentence(logged[0]), "Claude read the to-do list") << "the connection's name, not the identified one";
    EXPECT_EQ(logged[0].identity, claudeIdentity);
    EXPECT_FALSE(logged[0].undo);
}

TEST(AgentBridgeRights, EachRightGuardsItsToolsAndRefusalsLogNothing) {
    struct Case {
        const char* name;
        std::optional<AgentConnection> connection;
        AgentTool tool;
        bool allowed;
    };
    AgentConnection noAccess = claude();
    noAccess.noAccess = true;
    const Case cases[] = {
        {"unknown application", std::nullopt, AgentTool::listTodo, false},
        {"no access", noAccess, AgentTool::listTasks, false},
        {"read only, read", claude(false, false), AgentTool::listDone, true},
        {"read only, change", claude(false, false), AgentTool::addTask, false},
        {"read only, work log", claude(false, false), AgentTool::readWorkLog, false},
        {"work log right", claude(false, true), AgentTool::readWorkLog, true},
        {"change right", claude(true, false), AgentTool::addTask, true},
    };
    for (const Case& c : cases) {
        BridgeRig rig({}, {}, c.connection);
        rig.make();
        const Json arguments = c.tool == AgentTool::addTask
                                   ? Json{{"title", "Call the bank"}}
                                   : Json{{"tier", "day"}, {"from", "2026-10-30T00:00:00Z"}, {"to", "2026-10-31T00:00:00Z"}};
        const Reply reply = rig.call(c.tool, arguments);
        EXPECT_EQ(reply.result.has_value(), c.allowed) << c.name;
        EXPECT_EQ(rig.model().state().agentActivity.size(), c.allowed ? 1u : 0u) << c.name;
        rig.saveBookkeeping();
        const AgentConnection connection = rig.models.saved().preferences.agentConnections->front();
        if (c.allowed) continue;
        ASSERT_TRUE(reply.error) << c.name;
        EXPECT_NE(reply.error->find("Tarvik"), std::string::npos) << *reply.error;
        EXPECT_TRUE(connection.lastRefusal) << c.name << ": the refusal is noted on the connection";
        EXPECT_TRUE(rig.model().state().pendingThreads.empty()) << c.name;
    }
}

TEST(AgentBridgeRights, EveryToolAsksForItsOwnRight) {
    BridgeRig rig({}, {}, claude(false, false));
    rig.make();
    for (AgentTool tool : allCases<AgentTool>()) {
        const Reply reply = rig.call(tool, Json::object());
        const bool refusedForRights = reply.error && reply.error->find("Settings \u203A Connections") != std::string::npos;
        EXPECT_EQ(refusedForRights, agentRight(tool) != AgentRight::readTasks) << AgentTools::wireName(tool);
    }
}

TEST(AgentBridgeReads, EachReadReturnsItsProjectionAndIsLogged) {
    PendingThread listed = presented("Listed");
    PendingThread newer = presented("Newer", Date{1'764'990'300});
    newer.areaID = "a1";
    PendingThread older = presented("Older", Date{1'764'990'100});
    PendingThread typed = sampleTypedTask("Typed");
    typed.personEntry->description = "Notes";
    PendingThread closed = presented("Closed");
    closed.close(ThreadStatus::resolved, RowCloseSource::userMarkDone);
    BridgeRig rig({listed, newer, older, typed, closed}, {listed.id});
    rig.models.initialState.closedTodoEntries = {{.threadID = closed.id, .closedAt = Date{1'764'990'500}, .closedByApp = "Cursor"}};
    rig.models.initialState.workstreamMap.areas = {{.id = "a1", .name = "Billing"}};
    rig.make();
    auto titles = [](const Json& rows) {
        std::vector<std::string> result;
        for (const Json& row : rows) result.push_back(row["title"]);
        return result;
    };
    using Titles = std::vector<std::string>;
    EXPECT_EQ(titles(*rig.call(AgentTool::listTodo).result), Titles{"Listed"});
    EXPECT_EQ(titles(*rig.call(AgentTool::listTasks).result), (Titles{"Newer", "Older", "Typed"}));
    EXPECT_EQ(titles(*rig.call(AgentTool::listTasks, {{"limit", 1}}).result), Titles{"Newer"});
    EXPECT_EQ(titles(*rig.call(AgentTool::listTasks, {{"limit", nullptr}, {"area", "BILLING"}}).result), Titles{"Newer"});
    EXPECT_EQ(titles(*rig.call(AgentTool::listTasks, {{"area", "Nowhere"}}).result), Titles{});
    const Json done = *rig.call(AgentTool::listDone).result;
    EXPECT_EQ(done.dump(), R"([{"closedAt":")" + formatIso8601(Date{1'764'990'500}) + R"(","closedBy":"Cursor","id":")" +
                               closed.id.text() + R"(","lastSeen":")" + formatIso8601(closed.lastObservedAt) +
                               R"(","line":"Working on Closed","listed":false,"state":"done","title":"Closed","typed":false}])");
    const Json detail = *rig.call(AgentTool::getTask, id(typed.id)).result;
    EXPECT_EQ(detail["description"], "Notes");
    EXPECT_EQ(rig.call(AgentTool::listAreas).result->dump(), R"([{"name":"Billing","workstreams":[]}])");

    rig.saveBookkeeping();
    const std::vector<std::string> sentences = [&] {
        std::vector<std::string> result;
        for (const AgentActivityEntry& entry : rig.models.saved().agentActivity) result.push_back(sentence(entry));
        return result;
    }();
    EXPECT_EQ(sentences, (std::vector<std::string>{"Claude read your areas", "Claude read \u201CTyped\u201D",
                                                   "Claude read recently closed tasks", "Claude read open tasks",
                                                   "Claude read open tasks", "Claude read open tasks",
                                                   "Claude read open tasks", "Claude read the to-do list"}));
}

// A read storm faster than the database: the database work the reads' saves leave behind does
// not grow with the reads.
TEST(AgentBridgeReads, AReadStormLeavesTheDatabaseWorkOfOneSave) {
    BridgeRig rig({sampleTypedTask("Typed")});
    rig.holdDatabaseWork = true;
    rig.make();
    rig.models.executor.drain();
    for (int call = 0; call < 200; ++call) {
        rig.models.clock->advance(0.01);
        ASSERT_TRUE(rig.call(call % 2 == 0 ? AgentTool::listTodo : AgentTool::listTasks).result);
    }
    EXPECT_EQ(rig.model().state().agentActivity.size(), AgentActivityLog::storedLimit);
    rig.saveBookkeeping();
    size_t jobs = 0;
    while (!rig.heldDatabaseWork.empty()) {
        std::function<void()> job = std::move(rig.heldDatabaseWork.front());
        rig.heldDatabaseWork.erase(rig.heldDatabaseWork.begin());
        job();
        ++jobs;
        rig.models.executor.drain();
    }
    EXPECT_LE(jobs, 4u);
}

// Reads write nothing on the main thread: what they record (the caller's last-seen time, the
// activity entries) waits, and is saved together by the state-file writer a moment later or at
// the quit; a change still reaches the disk before its reply, with what waited.
TEST(AgentBridgeReads, ReadsAreSavedLaterTogetherAwayFromTheMainThread) {
    BridgeRig rig({sampleTypedTask("Typed")});
    rig.holdStateWrites = true;
    rig.make();
    rig.models.executor.drain();
    rig.runHeldWrites();
    const Date readAt = rig.models.clock->now();
    for (int call = 0; call < 20; ++call) ASSERT_TRUE(rig.call(call % 2 ? AgentTool::listTodo : AgentTool::listTasks).result);
    EXPECT_TRUE(rig.models.saved().agentActivity.empty()) << "a read wrote the state on the main thread";
    EXPECT_TRUE(rig.heldWrites.empty()) << "the reads' bookkeeping waits for the others";

    rig.models.timer.advance(AppViewModel::agentBookkeepingDelay);
    rig.models.executor.drain();
    EXPECT_EQ(rig.heldWrites.size(), 1u) << "one write for all the reads";
    rig.runHeldWrites();
    TarvikState saved = rig.models.saved();
    EXPECT_EQ(saved.agentActivity.size(), 20u);
    EXPECT_EQ(saved.preferences.agentConnections->front().lastSeen, readAt);

    // The quit's flush takes what a read left waiting.
    ASSERT_TRUE(rig.call(AgentTool::listAreas).result);
    testing::finish(rig.models.executor, rig.model().flushPendingPersistence(5), [&] { rig.runHeldWrites(); });
    EXPECT_EQ(rig.models.saved().agentActivity.size(), 21u);

    // A change is on the disk when its reply comes, the read before it with it.
    ASSERT_TRUE(rig.call(AgentTool::listAreas).result);
    ASSERT_TRUE(rig.call(AgentTool::addTask, {{"title", "Call the bank"}}).result);
    saved = rig.models.saved();
    EXPECT_EQ(saved.agentActivity.size(), 23u);
    EXPECT_EQ(saved.pendingThreads.size(), 2u);
}

TEST(AgentBridgeReads, RefusedAndMalformedReadsLogNothing) {
    const PendingThread row = presented("Row");
    struct Case {
        AgentTool tool;
        Json arguments;
        std::string error;
    };
    const std::string limit = "The limit must be from 1 to 200.";
    const Case cases[] = {
        {AgentTool::listTasks, {{"limit", 0}}, limit},
        {AgentTool::listTasks, {{"limit", -5}}, limit},
        {AgentTool::listTasks, {{"limit", 201}}, limit},
        {AgentTool::listTasks, {{"limit", Json::parse("18446744073709551615")}}, limit},
        {AgentTool::listTasks, {{"limit", 2.5}}, mismatch},
        {AgentTool::listTasks, {{"limit", "3"}}, mismatch},
        {AgentTool::listTasks, {{"area", 3}}, mismatch},
        {AgentTool::getTask, id(Uuid::random()), "No task the agent can see has that id."},
        {AgentTool::getTask, {{"id", row.id.text() + "0"}}, mismatch},
        {AgentTool::getTask, Json::array(), mismatch},
        {AgentTool::readWorkLog, {{"tier", "hour"}, {"from", "x"}, {"to", "y"}},
         "The tier must be one of: ten_minute, four_hour, day, week."},
        {AgentTool::readWorkLog, {{"tier", "day"}, {"from", "2026-10-30"}, {"to", "2026-10-31T00:00:00Z"}},
         "The dates must be ISO 8601, for example 2026-10-30T09:00:00Z."},
        {AgentTool::readWorkLog, {{"tier", "ten_minute"}, {"from", "2026-10-30T00:00:00Z"}, {"to", "2026-10-31T00:00:01Z"}},
         "One call reads at most 1 day of ten_minute notes."},
        {AgentTool::readWorkLog, {{"tier", "day"}, {"from", "2026-10-30T00:00:00Z"}}, mismatch},
    };
    BridgeRig rig({row});
    rig.make();
    for (const Case& c : cases) {
        EXPECT_EQ(rig.call(c.tool, c.arguments).error, c.error) << c.arguments.dump();
    }
    EXPECT_TRUE(rig.model().state().agentActivity.empty());
    EXPECT_EQ(rig.call(AgentTool::listTasks, {{"limit", 200}}).result->size(), 1u);
}

TEST(AgentBridgeWorkLog, ReadsTheStoreOffTheMainThreadAndLogsTheRange) {
    BridgeRig rig;
    for (const Account& account : {testing::sampleAccount("first", AccountTier::window, 1'790'000'400, 1'790'001'000),
                                   testing::sampleAccount("outside", AccountTier::window, 1'790'100'000, 1'790'100'600),
                                   testing::sampleAccount("day", AccountTier::day, 1'790'000'400, 1'790'086'400)}) {
        rig.models.memory->recordAccount(account);
    }
    rig.make();
    const Json arguments = {{"tier", "ten_minute"}, {"from", formatIso8601(Date{1'790'000'000})},
                            {"to", formatIso8601(Date{1'790'005'400})}};
    std::optional<std::string> replied;
    rig.bridge->answer(AgentMessages::requestLine(AgentTool::readWorkLog, arguments), AgentPeer{},
                       [&](std::string line) { replied = std::move(line); });
    EXPECT_FALSE(replied) << "the read waits for the store";
    rig.models.executor.drain();
    ASSERT_TRUE(replied);
    const Json result = Json::parse(*replied)["result"];
    ASSERT_EQ(result.size(), 1u);
    EXPECT_EQ(result[0]["id"], "first");
    EXPECT_EQ(result[0]["tier"], "ten_minute");
    rig.saveBookkeeping();
    EXPECT_EQ(sentence(rig.models.saved().agentActivity.at(0)), "Claude read the work log (ten-minute notes, 2 hours)");
}

TEST(AgentBridgeChanges, RefusalsSayWhatToSendInsteadAndChangeNothing) {
    const PendingThread typed = sampleTypedTask("Typed");
    const PendingThread found = presented("Found");
    const PendingThread third = sampleTypedTask("Third");
    PendingThread closed = sampleTypedTask("Closed");
    closed.close(ThreadStatus::resolved, RowCloseSource::userMarkDone);
    const PendingThread unlisted = sampleTypedTask("Unlisted");
    struct Case {
        AgentTool tool;
        Json arguments;
        std::string error;
    };
    const std::string longText(501, 'x');
    const Case cases[] = {
        {AgentTool::markDone, id(unlisted.id), "That task is not on the to-do list. Add it with add_to_todo first."},
        {AgentTool::markDone, id(closed.id), "No open task has that id."},
        {AgentTool::renameTask, {{"id", closed.id.text()}, {"title", "New"}}, "No open task has that id."},
        {AgentTool::putBack, id(typed.id), "No recently closed task has that id."},
        {AgentTool::addToTodo, id(typed.id), "That task is already on the to-do list."},
        {AgentTool::removeFromTodo, id(unlisted.id), "That task is not on the to-do list."},
        {AgentTool::moveInTodo, {{"id", unlisted.id.text()}, {"position", 0}}, "That task is not on the to-do list."},
        {AgentTool::moveInTodo, {{"id", typed.id.text()}, {"position", 0}}, "The position must be from 1 to 3."},
        {AgentTool::moveInTodo, {{"id", typed.id.text()}, {"position", 4}}, "The position must be from 1 to 3."},
        {AgentTool::moveInTodo, {{"id", typed.id.text()}}, mismatch},
        {AgentTool::renameTask, {{"id", found.id.text()}, {"title", "New"}},
         "Only tasks you typed yourself can be renamed or described."},
        {AgentTool::setDescription, {{"id", found.id.text()}, {"description", ""}},
         "Only tasks you typed yourself can be renamed or described."},
        {AgentTool::renameTask, {{"id", typed.id.text()}, {"title", std::string(101, 'x')}},
         "The title must be a short line of text."},
        {AgentTool::renameTask, {{"id", typed.id.text()}, {"title", "   "}}, "The title must be a short line of text."},
        {AgentTool::addTask, {{"title", "\n"}}, "The title must be a short line of text."},
        {AgentTool::addTask, {{"title", "Fine"}, {"description", longText}},
         "The description must be 500 characters or fewer."},
        {AgentTool::setDescription, {{"id", typed.id.text()}, {"description", longText}},
         "The description must be 500 characters or fewer."},
        {AgentTool::addTask, {{"title", 5}}, mismatch},
    };
    BridgeRig rig({typed, found, third, closed, unlisted}, {typed.id, found.id, third.id});
    rig.make();
    const TarvikState before = rig.model().state();
    for (const Case& c : cases) {
        EXPECT_EQ(rig.call(c.tool, c.arguments).error, c.error) << AgentTools::wireName(c.tool) << c.arguments.dump();
    }
    EXPECT_EQ(rig.model().state().pendingThreads, before.pendingThreads);
    EXPECT_EQ(rig.model().state().todoEntries, before.todoEntries);
    EXPECT_TRUE(rig.model().state().agentActivity.empty());
    EXPECT_EQ(rig.models.saved().pendingThreads, before.pendingThreads);
}

TEST(AgentBridgeChanges, NothingChangesWhileSampleTasksShowButReadsSeeTheRealList) {
    const PendingThread typed = sampleTypedTask("Real task");
    BridgeRig rig({typed}, {typed.id});
    rig.models.initialState.preferences.assistantHasWorked = false;
    rig.models.initialState.preferences.onboardingCompletedVersion = 4;
    rig.models.initialState.preferences.assistantSourceRawValue = "anthropic";
    rig.make(CodexHealthState::KeyMissing{});
    const std::string sample = "Tarvik is showing sample tasks until setup is done, so it changes nothing.";
    EXPECT_EQ(rig.call(AgentTool::addTask, {{"title", 5}}).error, sample) << "before the arguments are read";
    EXPECT_EQ(rig.call(AgentTool::markDone, id(typed.id)).error, sample);
    EXPECT_EQ(rig.call(AgentTool::listTodo).result->at(0)["title"], "Real task");
}

// Five rows: three on the To-do list (two typed), one found row off it, one closed typed task.
struct ChangeRows {
    PendingThread typed = sampleTypedTask("Typed");
    PendingThread found = presented("Found");
    PendingThread third = sampleTypedTask("Third");
    PendingThread loose = presented("Loose");
    PendingThread closed = [] {
        PendingThread row = sampleTypedTask("Closed");
        row.close(ThreadStatus::resolved, RowCloseSource::userMarkDone);
        return row;
    }();
    // State files are not de-duplicated by id: a typed task's first row is closed, a later one
    // with its id open.
    PendingThread reclosed = [] {
        PendingThread row = sampleTypedTask("Reclosed");
        row.close(ThreadStatus::resolved, RowCloseSource::userMarkDone);
        return row;
    }();
    PendingThread reopened = [this] {
        PendingThread row = sampleTypedTask("Reopened");
        row.id = reclosed.id;
        return row;
    }();

    std::unique_ptr<BridgeRig> rig() const {
        auto made = std::make_unique<BridgeRig>(
            std::vector<PendingThread>{typed, found, third, loose, closed, reclosed, reopened},
                                                std::vector<Uuid>{typed.id, found.id, third.id});
        made->models.initialState.closedTodoEntries = {{.threadID = closed.id, .closedAt = Date{1'764'990'500}}};
        return made;
    }
    // Made, with its state-file writes held as the application's writer would run them later;
    // the launch's own writes already run.
    std::unique_ptr<BridgeRig> rigHoldingWrites() const {
        std::unique_ptr<BridgeRig> made = rig();
        made->holdStateWrites = true;
        made->make();
        made->runHeldWrites();
        return made;
    }
    // Made, with its state-file writes on a thread of their own as the application's writer runs
    // them, and on a failing disk; the launch's own writes ended.
    std::unique_ptr<BridgeRig> rigOnAFailingDisk() const {
        std::unique_ptr<BridgeRig> made = rig();
        made->writer = std::make_unique<SerialQueue>();
        made->make();
        made->settleWrites();
        made->models.failingSaves = 1000;
        return made;
    }
};

const PendingThread& row(const TarvikState& state, std::string_view title) {
    for (const PendingThread& thread : state.pendingThreads) {
        if (thread.title == title) return thread;
    }
    throw std::runtime_error("no row " + std::string(title));
}

std::vector<std::string> todoTitles(const TarvikState& state) {
    std::vector<std::string> titles;
    for (const TodoEntry& entry : state.todoEntries) {
        for (const PendingThread& thread : state.pendingThreads) {
            if (thread.id == entry.threadID) titles.push_back(thread.title);
        }
    }
    return titles;
}

struct ChangeCase {
    const char* name;
    AgentTool tool;
    std::function<Json(const ChangeRows&)> arguments;
    std::string sentence;
    // Checks the saved state after the change, then after its undo.
    std::function<void(const TarvikState&)> changed;
    std::function<void(const TarvikState&)> undone;
};

std::vector<ChangeCase> changeCases() {
    using Titles = std::vector<std::string>;
    // 499 letters and a family emoji of seven code points: 500 characters.
    const std::string family = std::string(499, 'd') + "\U0001F468\u200D\U0001F469\u200D\U0001F467\u200D\U0001F466";
    return {
        {"add a task", AgentTool::addTask,
         [](const ChangeRows&) { return Json{{"title", "  Call the bank "}, {"description", "Ask about fees"}}; },
         "Claude added \u201C" "Call the bank\u201D",
         [](const TarvikState& s) {
             EXPECT_EQ(todoTitles(s).front(), "Call the bank");
             EXPECT_EQ(row(s, "Call the bank").personEntry->description, "Ask about fees");
         },
         [](const TarvikState& s) {
             EXPECT_EQ(todoTitles(s), (Titles{"Typed", "Found", "Third"}));
             EXPECT_FALSE(row(s, "Call the bank").isOpen());
         }},
        {"mark a task done", AgentTool::markDone, [](const ChangeRows& r) { return id(r.typed.id); },
         "Claude marked \u201CTyped\u201D done",
         [](const TarvikState& s) {
             EXPECT_EQ(row(s, "Typed").status, ThreadStatus::resolved);
             EXPECT_EQ(s.closedTodoEntries.front().closedByApp, "Claude");
             EXPECT_EQ(todoTitles(s), (Titles{"Found", "Third"}));
         },
         [](const TarvikState& s) {
             EXPECT_TRUE(row(s, "Typed").isOpen());
             EXPECT_EQ(todoTitles(s).front(), "Typed");
         }},
        {"put a task back", AgentTool::putBack, [](const ChangeRows& r) { return id(r.closed.id); },
         "Claude put back \u201C" "Closed\u201D",
         [](const TarvikState& s) {
             EXPECT_TRUE(row(s, "Closed").isOpen());
             EXPECT_EQ(todoTitles(s).front(), "Closed");
         },
         [](const TarvikState& s) { EXPECT_EQ(row(s, "Closed").status, ThreadStatus::resolved); }},
        {"list a found task", AgentTool::addToTodo, [](const ChangeRows& r) { return id(r.loose.id); },
         "Claude added \u201CLoose\u201D to the to-do list",
         [](const TarvikState& s) { EXPECT_EQ(todoTitles(s).front(), "Loose"); },
         [](const TarvikState& s) {
             EXPECT_EQ(todoTitles(s), (Titles{"Typed", "Found", "Third"}));
             EXPECT_TRUE(row(s, "Loose").isOpen());
         }},
        {"rename a typed task whose first row is closed", AgentTool::renameTask,
         [](const ChangeRows& r) { return Json{{"id", r.reopened.id.text()}, {"title", "Renamed"}}; },
         "Claude renamed \u201CReopened\u201D to \u201CRenamed\u201D",
         [](const TarvikState& s) { EXPECT_TRUE(row(s, "Renamed").isOpen()); },
         [](const TarvikState& s) { EXPECT_TRUE(row(s, "Reopened").isOpen()); }},
        {"unlist a found task", AgentTool::removeFromTodo, [](const ChangeRows& r) { return id(r.found.id); },
         "Claude took \u201C" "Found\u201D off the to-do list",
         [](const TarvikState& s) {
             EXPECT_EQ(todoTitles(s), (Titles{"Typed", "Third"}));
             EXPECT_TRUE(row(s, "Found").isOpen());
         },
         [](const TarvikState& s) { EXPECT_EQ(todoTitles(s).size(), 3u); }},
        {"unlist a typed task", AgentTool::removeFromTodo, [](const ChangeRows& r) { return id(r.third.id); },
         "Claude took \u201CThird\u201D off the to-do list",
         [](const TarvikState& s) {
             EXPECT_FALSE(row(s, "Third").isOpen());
             EXPECT_EQ(s.closedTodoEntries.front().closedByApp, "Claude");
         },
         [](const TarvikState& s) { EXPECT_TRUE(row(s, "Third").isOpen()); }},
        {"move a task", AgentTool::moveInTodo,
         [](const ChangeRows& r) { return Json{{"id", r.typed.id.text()}, {"position", 3}}; },
         "Claude moved \u201CTyped\u201D to position 3",
         [](const TarvikState& s) { EXPECT_EQ(todoTitles(s), (Titles{"Found", "Third", "Typed"})); },
         [](const TarvikState& s) { EXPECT_EQ(todoTitles(s), (Titles{"Typed", "Found", "Third"})); }},
        {"move a task up", AgentTool::moveInTodo,
         [](const ChangeRows& r) { return Json{{"id", r.third.id.text()}, {"position", 1}}; },
         "Claude moved \u201CThird\u201D to position 1",
         [](const TarvikState& s) { EXPECT_EQ(todoTitles(s), (Titles{"Third", "Typed", "Found"})); },
         [](const TarvikState& s) { EXPECT_EQ(todoTitles(s), (Titles{"Typed", "Found", "Third"})); }},
        {"rename a typed task", AgentTool::renameTask,
         [](const ChangeRows& r) { return Json{{"id", r.typed.id.text()}, {"title", " Renamed "}}; },
         "Claude renamed \u201CTyped\u201D to \u201CRenamed\u201D",
         [](const TarvikState& s) { EXPECT_EQ(s.pendingThreads[0].title, "Renamed"); },
         [](const TarvikState& s) { EXPECT_EQ(s.pendingThreads[0].title, "Typed"); }},
        {"describe a typed task", AgentTool::setDescription,
         [family](const ChangeRows& r) { return Json{{"id", r.typed.id.text()}, {"description", family}}; },
         "Claude changed the description of \u201CTyped\u201D",
         [family](const TarvikState& s) { EXPECT_EQ(s.pendingThreads[0].personEntry->description, family); },
         [](const TarvikState& s) { EXPECT_FALSE(s.pendingThreads[0].personEntry->description); }},
    };
}

TEST(AgentBridgeChanges, EachChangeIsSavedLoggedAndUndoneOnce) {
    for (const ChangeCase& c : changeCases()) {
        const ChangeRows rows;
        const std::unique_ptr<BridgeRig> made = rows.rig();
        BridgeRig& rig = *made;
        rig.make();
        const Reply reply = rig.call(c.tool, c.arguments(rows));
        ASSERT_TRUE(reply.result) << c.name << ": " << reply.error.value_or("");
        const TarvikState saved = rig.models.saved();
        c.changed(saved);
        ASSERT_EQ(saved.agentActivity.size(), 1u) << c.name;
        const AgentActivityEntry& entry = saved.agentActivity[0];
        EXPECT_EQ(sentence(entry), c.sentence) << c.name;
        EXPECT_EQ((*reply.result)["title"], entry.taskTitle) << c.name << ": the reply is the row as changed";
        ASSERT_TRUE(entry.undo) << c.name;

        EXPECT_TRUE(rig.model().undoAgentActivity(entry.id)) << c.name;
        const TarvikState undone = rig.models.saved();
        c.undone(undone);
        EXPECT_TRUE(undone.agentActivity[0].undone) << c.name;
        EXPECT_FALSE(rig.model().undoAgentActivity(entry.id)) << c.name << ": an entry is undone once";
    }
}

TEST(AgentBridgeChanges, AFailedSaveRollsTheChangeBackAndLogsNothing) {
    for (const ChangeCase& c : changeCases()) {
        const ChangeRows rows;
        const std::unique_ptr<BridgeRig> made = rows.rig();
        BridgeRig& rig = *made;
        rig.holdStateWrites = true;
        rig.make();
        // A first read is saved, so the change's save is the one that fails.
        ASSERT_TRUE(rig.call(AgentTool::listAreas).result);
        rig.saveBookkeeping();
        const TarvikState before = rig.model().state();
        rig.models.failingSaves = 2;
        EXPECT_EQ(rig.call(c.tool, c.arguments(rows)).error, notChanged) << c.name;
        rig.models.failingSaves = 0;
        // The call's visit stays noted on its connection; nothing else is left of it.
        TarvikState after = rig.model().state();
        after.preferences.agentConnections = before.preferences.agentConnections;
        EXPECT_EQ(after, before) << c.name;
        EXPECT_EQ(rig.models.saved().pendingThreads, before.pendingThreads) << c.name;
        EXPECT_EQ(rig.models.saved().agentActivity.size(), 1u) << c.name;

        ASSERT_TRUE(rig.call(c.tool, c.arguments(rows)).result) << c.name << ": the agent's retry";
        EXPECT_EQ(rig.model().state().pendingThreads.size(), before.pendingThreads.size() + (c.tool == AgentTool::addTask))
            << c.name << ": the retry changes the list once";
        EXPECT_EQ(rig.models.saved().agentActivity.size(), 2u) << c.name;
    }
}

// A change is written by the state-file writer, not on the main thread, and its reply waits for
// the write; the window shows the change at once.
TEST(AgentBridgeChanges, AChangeIsWrittenAwayFromTheMainThreadAndAnsweredOnceOnTheDisk) {
    const ChangeRows rows;
    const std::unique_ptr<BridgeRig> made = rows.rigHoldingWrites();
    BridgeRig& rig = *made;

    const auto reply = rig.send(AgentTool::addToTodo, id(rows.loose.id));
    EXPECT_EQ(todoTitles(rig.models.saved()).size(), 3u) << "a change wrote the state on the main thread";
    EXPECT_FALSE(*reply) << "the agent was answered before its change was on the disk";
    EXPECT_EQ(todoTitles(rig.model().state()).front(), "Loose");
    ASSERT_EQ(rig.heldWrites.size(), 1u);
    rig.runHeldWrite();
    ASSERT_TRUE(*reply);
    EXPECT_TRUE(Json::parse(**reply).contains("result")) << **reply;
    EXPECT_EQ(todoTitles(rig.models.saved()).front(), "Loose");
    EXPECT_EQ(rig.models.saved().agentActivity.size(), 1u);
}

// Changes made while a write is on its way reach the disk in their order, each answered once a
// write carrying it has ended; the quit waits for what is still being written.
TEST(AgentBridgeChanges, ChangesKeepTheirOrderOnTheDiskAndTheQuitWaitsForThem) {
    using Titles = std::vector<std::string>;
    const ChangeRows rows;
    const std::unique_ptr<BridgeRig> made = rows.rigHoldingWrites();
    BridgeRig& rig = *made;

    const auto one = rig.send(AgentTool::addTask, {{"title", "One"}});
    const auto two = rig.send(AgentTool::addTask, {{"title", "Two"}});
    const auto three = rig.send(AgentTool::addTask, {{"title", "Three"}});
    rig.runHeldWrite();
    EXPECT_EQ(todoTitles(rig.models.saved()), (Titles{"One", "Typed", "Found", "Third"}));
    EXPECT_TRUE(*one);
    EXPECT_FALSE(*two) << "answered before its change was on the disk";
    EXPECT_FALSE(*three) << "answered before its change was on the disk";

    const auto four = rig.send(AgentTool::addTask, {{"title", "Four"}});
    testing::finish(rig.models.executor, rig.model().flushPendingPersistence(5), [&] { rig.runHeldWrites(); });
    EXPECT_EQ(todoTitles(rig.models.saved()), (Titles{"Four", "Three", "Two", "One", "Typed", "Found", "Third"}));
    for (const auto& reply : {one, two, three, four}) {
        ASSERT_TRUE(*reply);
        EXPECT_TRUE(Json::parse(**reply).contains("result")) << **reply;
    }
    EXPECT_EQ(rig.models.saved().agentActivity.size(), 4u);
}

// A write that fails while a later change waits leaves the decision to the write that carries
// both: each agent hears what reached the disk, and a change that did not is put back.
TEST(AgentBridgeChanges, AFailedWriteWithALaterChangeWaitingAnswersWhatReachedTheDisk) {
    using Titles = std::vector<std::string>;
    struct Case {
        const char* name;
        int failingSaves;
        bool saved;
    };
    for (const Case& c : {Case{"the later write works", 2, true}, Case{"the later write fails too", 4, false}}) {
        const ChangeRows rows;
        const std::unique_ptr<BridgeRig> made = rows.rigHoldingWrites();
        BridgeRig& rig = *made;

        rig.models.failingSaves = c.failingSaves;
        const auto one = rig.send(AgentTool::addTask, {{"title", "One"}});
        const auto two = rig.send(AgentTool::addTask, {{"title", "Two"}});
        rig.runHeldWrites();
        rig.models.failingSaves = 0;
        const Titles expected = c.saved ? Titles{"Two", "One", "Typed", "Found", "Third"} : Titles{"Typed", "Found", "Third"};
        EXPECT_EQ(todoTitles(rig.models.saved()), expected) << c.name;
        EXPECT_EQ(todoTitles(rig.model().state()), expected) << c.name;
        for (const auto& reply : {one, two}) {
            ASSERT_TRUE(*reply) << c.name;
            const Json parsed = Json::parse(**reply);
            if (c.saved) {
                EXPECT_TRUE(parsed.contains("result")) << c.name << ": " << **reply;
            } else {
                EXPECT_EQ(parsed.value("error", ""), notChanged) << c.name;
            }
        }
        EXPECT_EQ(rig.model().state().agentActivity.size(), c.saved ? 2u : 0u) << c.name;
    }
}

// On a failing disk, a change is answered once the write that carries it has failed, however
// often another agent reads meanwhile; the change goes back, and what the reads noted (their
// entries, the caller's last visit) stays, to be saved once the disk works again.
TEST(AgentBridgeChanges, AFailedChangeIsAnsweredWhateverReadsDoAndKeepsWhatTheyNoted) {
    using Titles = std::vector<std::string>;
    struct Case {
        const char* name;
        // Reads between each write and the next, or one read whose own save fails too.
        bool readsAllTheWhile;
    };
    for (const Case& c : {Case{"one read saved between", false}, Case{"reads all the while", true}}) {
        const ChangeRows rows;
        const std::unique_ptr<BridgeRig> made = rows.rigHoldingWrites();
        BridgeRig& rig = *made;
        rig.models.failingSaves = 1000;
        const auto reply = rig.send(AgentTool::addTask, {{"title", "One"}});
        size_t reads = 0;
        Date lastRead;
        const auto read = [&] {
            rig.models.clock->advance(1);
            lastRead = rig.models.clock->now();
            ASSERT_TRUE(rig.call(AgentTool::listTodo).result);
            ++reads;
        };
        if (c.readsAllTheWhile) {
            for (int write = 0; write < 4 && !*reply; ++write) {
                read();
                rig.runHeldWrite();
            }
        } else {
            read();
            rig.models.timer.advance(AppViewModel::agentBookkeepingDelay);
            rig.models.executor.drain();
            rig.runHeldWrites();
        }
        ASSERT_TRUE(*reply) << c.name << ": no answer while reads go on";
        EXPECT_EQ(Json::parse(**reply).value("error", ""), notChanged) << c.name;
        const TarvikState& state = rig.model().state();
        EXPECT_EQ(todoTitles(state), (Titles{"Typed", "Found", "Third"})) << c.name;
        EXPECT_EQ(state.agentActivity.size(), reads) << c.name << ": the reads' entries, not the change's";
        EXPECT_EQ(state.preferences.agentConnections->front().lastSeen, lastRead) << c.name;

        rig.models.failingSaves = 0;
        read();
        rig.saveBookkeeping();
        EXPECT_EQ(todoTitles(rig.models.saved()), (Titles{"Typed", "Found", "Third"})) << c.name;
        EXPECT_EQ(rig.models.saved().agentActivity.size(), reads) << c.name;
    }
}

// An undo the disk refuses leaves the change as it stands and its entry not undone, so Undo is
// still offered, whatever the agents read meanwhile. Putting it back changes no copy of the state
// held meanwhile (a save in flight, an undo record) and shares the entries it did not change.
TEST(AgentBridgeChanges, AnUndoTheDiskRefusedLeavesTheChangeAndItsEntryAsTheyWere) {
    for (const ChangeCase& c : changeCases()) {
        const ChangeRows rows;
        const std::unique_ptr<BridgeRig> made = rows.rig();
        BridgeRig& rig = *made;
        rig.writer = std::make_unique<SerialQueue>();
        rig.make();
        ASSERT_TRUE(rig.call(AgentTool::listTodo).result) << c.name;
        const auto reply = rig.send(c.tool, c.arguments(rows));
        rig.settleWrites();
        ASSERT_TRUE(*reply) << c.name;
        ASSERT_TRUE(Json::parse(**reply).contains("result")) << c.name << ": " << **reply;
        const Uuid entry = rig.model().state().agentActivity.at(0).id;

        rig.models.failingSaves = 1000;
        rig.model().undoAgentActivity(entry);
        const TarvikState held = rig.model().state();
        rig.settleWrites();
        const TarvikState& state = rig.model().state();
        c.changed(state);
        const auto logged = std::ranges::find(state.agentActivity, entry, &AgentActivityEntry::id);
        ASSERT_NE(logged, state.agentActivity.end()) << c.name;
        EXPECT_FALSE(logged->undone) << c.name << ": an undo the disk refused shows as done";

        ASSERT_EQ(held.agentActivity.size(), state.agentActivity.size()) << c.name;
        ASSERT_GE(state.agentActivity.size(), 2u) << c.name;
        const auto at = static_cast<size_t>(logged - state.agentActivity.begin());
        EXPECT_TRUE(held.agentActivity[at].undone) << c.name << ": the put-back changed a copy held meanwhile";
        for (size_t i = 0; i < state.agentActivity.size(); ++i) {
            if (i != at) {
                EXPECT_TRUE(state.agentActivity.sharesAt(held.agentActivity, i)) << c.name << ": entry " << i;
            }
        }
    }
}

// A change the disk refused goes back alone: what another save changed meanwhile, which nobody
// was told failed, stays in memory and reaches the disk once it works, however often the disk
// refuses first.
TEST(AgentBridgeChanges, AFailedChangeGoesBackAloneAndWhatAnotherSaveChangedStays) {
    using Titles = std::vector<std::string>;
    using Reply = std::shared_ptr<std::optional<std::string>>;
    struct Case {
        const char* name;
        std::function<Reply(BridgeRig&)> change;
    };
    const Case cases[] = {
        {"an agent's change", [](BridgeRig& rig) { return rig.send(AgentTool::addTask, {{"title", "One"}}); }},
        {"the person's edit",
         [](BridgeRig& rig) {
             rig.model().addTypedTask("One", rig.models.clock->now());
             return Reply{};
         }},
    };
    for (const Case& c : cases) {
        const std::unique_ptr<BridgeRig> made = ChangeRows{}.rigOnAFailingDisk();
        BridgeRig& rig = *made;
        const Reply reply = c.change(rig);
        // Saved directly while the change's write is on its way; its failure keeps it in memory.
        rig.model().declineContactAsk();
        rig.settleWrites();
        const TarvikState& state = rig.model().state();
        EXPECT_EQ(todoTitles(state), (Titles{"Typed", "Found", "Third"})) << c.name;
        EXPECT_TRUE(state.preferences.contactAsk && state.preferences.contactAsk->declined)
            << c.name << ": the other save's change was put back";
        if (reply) {
            ASSERT_TRUE(*reply) << c.name;
            EXPECT_EQ(Json::parse(**reply).value("error", ""), notChanged) << c.name;
        }

        rig.models.failingSaves = 0;
        EXPECT_TRUE(rig.model().trySavingAgain()) << c.name;
        const TarvikState saved = rig.models.saved();
        EXPECT_EQ(todoTitles(saved), (Titles{"Typed", "Found", "Third"})) << c.name;
        EXPECT_TRUE(saved.preferences.contactAsk && saved.preferences.contactAsk->declined) << c.name;
    }
}

// On a failing disk, an agent adds a row and a direct save, as the brain's work is, renames it:
// the change's reply, which waits for a write to land.
std::shared_ptr<std::optional<std::string>> addBuiltOnByAnotherSave(BridgeRig& rig) {
    auto reply = rig.send(AgentTool::addTask, {{"title", "One"}});
    TarvikState renamed = rig.model().state();
    for (PendingThread& thread : renamed.pendingThreads) {
        if (thread.title == "One") thread.title = "One, renamed";
    }
    rig.model().setState(std::move(renamed));
    EXPECT_FALSE(rig.model().trySavingAgain());
    rig.settleWrites();
    EXPECT_FALSE(*reply) << "answered before any write carrying the change ended well";
    return reply;
}

// Where another save changed what a refused change made, neither goes back: the change stays,
// unanswered, until a write lands both on the disk. A later change the disk refuses goes back
// meanwhile on its own.
TEST(AgentBridgeChanges, AFailedChangeAnotherSaveBuiltOnWaitsForAWriteThatLands) {
    const std::unique_ptr<BridgeRig> made = ChangeRows{}.rigOnAFailingDisk();
    BridgeRig& rig = *made;
    const auto reply = addBuiltOnByAnotherSave(rig);
    EXPECT_EQ(todoTitles(rig.model().state()).front(), "One, renamed");
    EXPECT_TRUE(rig.model().persistenceErrorMessage());
    const auto later = rig.send(AgentTool::addTask, {{"title", "Two"}});
    rig.settleWrites();
    ASSERT_TRUE(*later);
    EXPECT_EQ(Json::parse(**later).value("error", ""), notChanged);
    EXPECT_EQ(todoTitles(rig.model().state()).front(), "One, renamed");
    EXPECT_FALSE(*reply);

    rig.models.failingSaves = 0;
    EXPECT_TRUE(rig.model().trySavingAgain());
    rig.settleWrites();
    ASSERT_TRUE(*reply);
    EXPECT_TRUE(Json::parse(**reply).contains("result")) << **reply;
    EXPECT_EQ(todoTitles(rig.models.saved()).front(), "One, renamed");
    EXPECT_EQ(rig.models.saved().agentActivity.size(), 1u);
}

// A change still waiting for a write to land when the person resets the data never reached the
// disk: it is answered as failed, not as saved by the fresh state's first save.
TEST(AgentBridgeChanges, AChangeStillWaitingWhenTheDataIsResetIsToldItFailed) {
    const std::unique_ptr<BridgeRig> made = ChangeRows{}.rigOnAFailingDisk();
    BridgeRig& rig = *made;
    const auto reply = addBuiltOnByAnotherSave(rig);

    rig.models.failingSaves = 0;
    rig.model().resetAllData();
    rig.settleWrites();
    ASSERT_FALSE(rig.model().isResettingData());
    ASSERT_TRUE(*reply);
    EXPECT_EQ(Json::parse(**reply).value("error", ""), notChanged) << **reply;
}

// The person's own edit of an agent's rights goes back the same way when the disk refuses it:
// the right is as it was, and the agent's visit meanwhile stays noted.
TEST(AgentBridgeChanges, ARightTheDiskRefusedGoesBackAndTheAgentsVisitStays) {
    const ChangeRows rows;
    const std::unique_ptr<BridgeRig> made = rows.rigHoldingWrites();
    BridgeRig& rig = *made;
    rig.models.failingSaves = 1000;
    rig.model().setAgentCanReadWorkLog(claudeIdentity, false);
    rig.models.clock->advance(1);
    const Date readAt = rig.models.clock->now();
    ASSERT_TRUE(rig.call(AgentTool::listTodo).result);
    rig.runHeldWrite();
    const AgentConnection& connection = rig.model().state().preferences.agentConnections->front();
    EXPECT_TRUE(connection.canReadWorkLog) << "a right the disk refused still shows";
    EXPECT_EQ(connection.lastSeen, readAt);
    EXPECT_EQ(rig.model().state().agentActivity.size(), 1u);
}

TEST(AgentBridgeChanges, UndoIsRefusedOnceTheTaskHasMovedOn) {
    const ChangeRows rows;
    const std::unique_ptr<BridgeRig> made = rows.rig();
    BridgeRig& rig = *made;
    rig.make();
    ASSERT_TRUE(rig.call(AgentTool::addToTodo, id(rows.loose.id)).result);
    ASSERT_TRUE(rig.call(AgentTool::markDone, id(rows.typed.id)).result);
    const std::vector<AgentActivityEntry> logged = rig.model().state().agentActivity.vector();

    // The person stops tracking the row the agent listed, and puts back the task it closed.
    ASSERT_TRUE(rig.model().stopTrackingThread(rows.loose.id, rig.models.clock->now()));
    ASSERT_TRUE(rig.model().putBackTask(rows.typed.id, rig.models.clock->now()));
    for (const AgentActivityEntry& entry : logged) {
        EXPECT_FALSE(rig.model().undoAgentActivity(entry.id)) << sentence(entry);
    }
    for (const AgentActivityEntry& entry : rig.models.saved().agentActivity) EXPECT_FALSE(entry.undone);
}

TEST(AgentBridgeChanges, MovingToTheSamePlaceSucceedsAndAgentTextsAreRepaired) {
    const ChangeRows rows;
    const std::unique_ptr<BridgeRig> made = rows.rig();
    BridgeRig& rig = *made;
    rig.make();
    const Reply moved = rig.call(AgentTool::moveInTodo, {{"id", rows.found.id.text()}, {"position", 2}});
    ASSERT_TRUE(moved.result);
    const AgentActivityEntry& entry = rig.model().state().agentActivity.front();
    EXPECT_EQ(entry.undo, AgentActivityUndo{(AgentActivityUndo::Move{rows.found.id, 2})});
    EXPECT_EQ(todoTitles(rig.model().state()), (std::vector<std::string>{"Typed", "Found", "Third"}));

    const std::string line = std::string(R"({"tool":"add_task","arguments":{"title":"Caf)") + "\xC3" + R"( au lait"}})";
    const Json reply = Json::parse(rig.line(line));
    ASSERT_TRUE(reply.contains("result")) << reply.dump();
    EXPECT_EQ(reply["result"]["title"], "Caf\uFFFD au lait");
}

}  // namespace
}  // namespace tarvik
