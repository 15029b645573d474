// tarvik-mcp from start to the answered tool list, and one tool call through a running agent
// socket server; the two read answers of the large state, built in this process.
//
// A read storm on the running application: the built `tarvik` on a private desktop with a tray
// host, and eight agents, each through the tarvik-mcp installed beside it, calling list_todo and
// list_tasks as fast as they are answered for ten minutes (TARVIK_BENCH_STORM_SECONDS sets
// another span). Reported: the calls answered a second, the application's resident and anonymous
// memory at the first minute, at the end and 20 s after the storm, with the load average. Goal:
// resident memory grows less than 5 MB after the first minute. TARVIK_BENCH_APP_PROGRAM measures
// another build's `tarvik` (with its tarvik-mcp beside it). Run from the checkout:
//   cmake --build build --target mcp_bench tarvik tarvik-mcp
//   build/bench/mcp_bench --benchmark_filter=ReadStorm

#include <benchmark/benchmark.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <thread>

#include "agent_protocol/agent_app_launch.hpp"
#include "agent_protocol/agent_messages.hpp"
#include "agent_protocol/agent_socket.hpp"
#include "agents/agent_caller.hpp"
#include "agents/agent_socket_server.hpp"
#include "agents/agent_task_view.hpp"
#include "bench_desktop.hpp"
#include "foundation/child_process.hpp"
#include "foundation/clock.hpp"
#include "large_state.hpp"
#include "model/local_state_store.hpp"
#include "support/mcp_client.hpp"
#include "support/queue_executor.hpp"
#include "support/temp_data_folder.hpp"

namespace tarvik {
namespace {

class FixedReply final : public AgentRequestHandling {
public:
    std::string answer(std::string_view, const AgentPeer&) override {
        return AgentMessages::resultLine({{"id", "E621E1F8-C36C-495A-93FC-0C247A3E6E5F"}, {"title", "Ship the build"}});
    }
};

// Reads tarvik-mcp's output until `lines` more line feeds have arrived.
void readLines(ChildProcess& process, std::string& buffered, size_t lines) {
    size_t seen = 0;
    const double deadline = SystemMonotonicClock().seconds() + 10;
    while (seen < lines) {
        for (size_t at = buffered.find('\n'); at != std::string::npos && seen < lines; at = buffered.find('\n')) {
            buffered.erase(0, at + 1);
            ++seen;
        }
        if (seen >= lines) return;
        const auto end = process.wait(deadline, {}, [&](std::string_view chunk) {
            buffered += chunk;
            return chunk.empty() || buffered.find('\n') != std::string::npos;
        });
        if (end != ChildProcess::WaitEnd::woken) throw std::runtime_error("tarvik-mcp stopped answering");
    }
}

ChildProcessOptions helper(const testing::TempDataFolder& temp) {
    return {.executable = TARVIK_MCP,
            .environment = Environment{{"HOME", temp.path().string()},
                                       {"TARVIK_DATA_DIRECTORY", (temp / "data").string()},
                                       {"XDG_DATA_DIRS", (temp / "none").string()}},
            .input = ChildStream::pipe(),
            .output = ChildStream::pipe()};
}

const std::string initialize =
    R"({"jsonrpc":"2.0","id":1,"method":"initialize","params":{"protocolVersion":"2025-06-18","capabilities":{},"clientInfo":{"name":"bench","version":"1"}}})"
    "\n";
const std::string listTools = "{\"jsonrpc\":\"2.0\",\"id\":2,\"method\":\"tools/list\"}\n";

// Starts the program, writes `input` and waits for `lines` answered lines, once per iteration;
// closing and reaping the program is not timed.
void timeStarts(benchmark::State& state, const ChildProcessOptions& options, const std::string& input, size_t lines) {
    for (auto _ : state) {
        auto process = ChildProcess::start(options);
        process->writeInput(input);
        std::string buffered;
        readLines(*process, buffered, lines);
        state.PauseTiming();
        process->closeInput();
        process->wait(SystemMonotonicClock().seconds() + 10);
        state.ResumeTiming();
    }
}

void BM_StartToToolsList(benchmark::State& state) {
    testing::TempDataFolder temp;
    timeStarts(state, helper(temp), initialize + listTools, 2);
}
BENCHMARK(BM_StartToToolsList)->Unit(benchmark::kMillisecond)->UseRealTime();

// The same start and one echoed line with cat: what starting any program costs on this machine,
// to read the figure above against.
void BM_StartCatForReference(benchmark::State& state) {
    testing::TempDataFolder temp;
    ChildProcessOptions options = helper(temp);
    options.executable = "/bin/cat";
    timeStarts(state, options, listTools, 1);
}
BENCHMARK(BM_StartCatForReference)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ToolCall(benchmark::State& state) {
    testing::TempDataFolder temp;
    testing::QueueExecutor mainThread;
    SystemTimerService timers;
    auto server = AgentSocketServer::start(AgentSocket::path(temp / "data"), std::make_shared<FixedReply>(), mainThread,
                                           timers);
    auto process = ChildProcess::start(helper(temp));
    std::string buffered;
    process->writeInput(initialize);
    readLines(*process, buffered, 1);
    int id = 10;
    for (auto _ : state) {
        process->writeInput(R"({"jsonrpc":"2.0","id":)" + std::to_string(++id) +
                            R"(,"method":"tools/call","params":{"name":"get_task","arguments":{"id":"E621E1F8-C36C-495A-93FC-0C247A3E6E5F"}}})"
                            "\n");
        readLines(*process, buffered, 1);
    }
    process->closeInput();
    process->wait(SystemMonotonicClock().seconds() + 10);
}
BENCHMARK(BM_ToolCall)->Unit(benchmark::kMicrosecond)->UseRealTime();

// The answers of list_todo and list_tasks as the application builds them on its main thread, on
// the large state with 500 rows on the To-do list, without the socket and the process around them.
void BM_ReadAnswerOnTheLargeState(benchmark::State& state) {
    const TarvikState large = recentLargeState(500);
    const bool todo = state.range(0) == 0;
    for (auto _ : state) {
        std::string text = todo ? AgentRow::encodedText(AgentTaskView::todo(large))
                                : AgentRow::encodedText(AgentTaskView::unlisted(large, std::nullopt, 50));
        benchmark::DoNotOptimize(text);
    }
    state.SetLabel(todo ? "list_todo" : "list_tasks");
}
BENCHMARK(BM_ReadAnswerOnTheLargeState)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

#if defined(TARVIK_APP_PROGRAM)

// Megabytes of one "Name:   N kB" line of the process's status; 0 when it has none.
double statusMegabytes(pid_t process, const std::string& name) {
    std::ifstream in("/proc/" + std::to_string(process) + "/status");
    for (std::string line; std::getline(in, line);) {
        if (line.rfind(name + ":", 0) == 0) return std::stod(line.substr(name.size() + 1)) / 1024;
    }
    return 0;
}

// Ten minutes, or TARVIK_BENCH_STORM_SECONDS.
int stormSecondsSetting() {
    if (const char* setting = std::getenv("TARVIK_BENCH_STORM_SECONDS")) return std::max(70, std::atoi(setting));
    return 600;
}

// An agent calling as fast as it is answered: eight calls in flight, list_todo and list_tasks by
// turns, through a tarvik-mcp of its own that this process starts, as an agent application does.
void callAsFastAsAnswered(const std::filesystem::path& helper, const Environment& environment, std::stop_token stop,
                          std::atomic<int64_t>& answered, std::atomic<int64_t>& failed) {
    testing::McpClient agent(helper, environment);
    agent.request(1, "initialize", {{"protocolVersion", "2025-06-18"}});
    for (int id = 2; !stop.stop_requested(); id += 8) {
        for (int call = 0; call < 8; ++call) {
            agent.send({{"jsonrpc", "2.0"},
                        {"id", id + call},
                        {"method", "tools/call"},
                        {"params", {{"name", call % 2 == 0 ? "list_todo" : "list_tasks"}}}});
        }
        for (int call = 0; call < 8; ++call) {
            const nlohmann::json response = agent.next();
            if (response.is_null()) return;
            const nlohmann::json& result = response.value("result", nlohmann::json());
            (result.is_object() && result.value("isError", true) == false ? answered : failed) += 1;
        }
    }
}

void BM_ReadStormOnTheRunningApplication(benchmark::State& state) {
    const int seconds = stormSecondsSetting();
    testing::TempDataFolder temp;
    const std::filesystem::path data = temp / "Tarvik";
    std::filesystem::create_directories(data);
    // Set up, with this process, which starts the agents' tarvik-mcp, allowed to read tasks.
    TarvikState saved = setUpState();
    const std::optional<AgentCaller::App> agent = AgentCaller::app(::getpid(), ProcfsProcessTable());
    if (!agent) return state.SkipWithError("this process cannot be identified as an agent application");
    saved.preferences.agentConnections = std::vector<AgentConnection>{
        {.identity = agent->identity, .displayName = "Bench agent", .noAccess = false, .addedAt = Date{1'700'000'000}}};
    LocalStateStore(data / "state.json").save(saved);

    const std::unique_ptr<testing::TestDesktop> desktop = startBenchDesktop(state);
    if (!desktop) return;
    const std::unique_ptr<testing::TestDesktop::TrayHost> tray = desktop->startTrayHost();
    const char* other = std::getenv("TARVIK_BENCH_APP_PROGRAM");
    const std::filesystem::path program = other ? other : TARVIK_APP_PROGRAM;
    const testing::TestDesktop::Program app =
        desktop->launchWithErrors({program.string(), "--autostart"},
                                  {{"TARVIK_DATA_DIRECTORY", data.string()},
                                   {"QT_QPA_PLATFORM", "xcb"},
                                   {"TARVIK_CODEX_PATH", "/nonexistent"},
                                   {"HOME", (temp / "home").string()},
                                   {"XDG_CONFIG_HOME", (temp / "config").string()}});
    if (!tray->waitForItem()) return state.SkipWithError("the application showed no tray item");
    const std::filesystem::path helper = program.parent_path() / std::string(AgentAppLaunch::helperName);
    const Environment environment{{"HOME", (temp / "agent-home").string()},
                                  {"TARVIK_DATA_DIRECTORY", data.string()},
                                  {"XDG_DATA_DIRS", (temp / "nothing").string()},
                                  {"PATH", "/usr/bin:/bin"}};

    std::atomic<int64_t> answered{0};
    std::atomic<int64_t> failed{0};
    double firstMinute = 0;
    double atEnd = 0;
    double perSecond = 0;
    for (auto _ : state) {
        SystemMonotonicClock clock;
        const double start = clock.seconds();
        {
            std::vector<std::jthread> agents;
            for (int index = 0; index < 8; ++index) {
                agents.emplace_back([&](std::stop_token stop) {
                    callAsFastAsAnswered(helper, environment, stop, answered, failed);
                });
            }
            for (int second = 10; second <= seconds; second += 10) {
                std::this_thread::sleep_until(std::chrono::steady_clock::now() +
                                              std::chrono::duration<double>(start + second - clock.seconds()));
                const double resident = statusMegabytes(app.processIdentifier, "VmRSS");
                if (second == 60) firstMinute = resident;
                std::fprintf(stderr, "%4d s  %8lld calls  resident %6.1f  anonymous %6.1f MB  load average %.1f\n", second,
                             static_cast<long long>(answered.load()), resident,
                             statusMegabytes(app.processIdentifier, "RssAnon"), loadAverage());
            }
            atEnd = statusMegabytes(app.processIdentifier, "VmRSS");
            perSecond = static_cast<double>(answered.load()) / (clock.seconds() - start);
        }
        state.SetIterationTime(clock.seconds() - start);
    }
    std::this_thread::sleep_for(std::chrono::seconds(20));
    const double after = statusMegabytes(app.processIdentifier, "VmRSS");
    std::fprintf(stderr, "%lld calls answered (%.0f a second), %lld not; resident %.1f MB at 60 s, %.1f at the end, %.1f 20 s after\n",
                 static_cast<long long>(answered.load()), perSecond, static_cast<long long>(failed.load()), firstMinute, atEnd,
                 after);
    state.counters["calls_per_s"] = perSecond;
    state.counters["failed_calls"] = static_cast<double>(failed.load());
    state.counters["resident_60s_MB"] = firstMinute;
    state.counters["resident_end_MB"] = atEnd;
    state.counters["growth_after_first_minute_MB"] = atEnd - firstMinute;
    state.counters["resident_20s_after_MB"] = after;
    ::kill(app.processIdentifier, SIGTERM);
    desktop->waitForExit(app, 30);
}
BENCHMARK(BM_ReadStormOnTheRunningApplication)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

// The processor time the process's main thread has had so far, in seconds, from the scheduler's
// own count.
double mainThreadSeconds(pid_t process) {
    std::ifstream in("/proc/" + std::to_string(process) + "/task/" + std::to_string(process) + "/schedstat");
    double nanoseconds = 0;
    in >> nanoseconds;
    return nanoseconds / 1e9;
}

// Thirty seconds, or TARVIK_BENCH_LARGE_STORM_SECONDS.
int largeStormSecondsSetting() {
    if (const char* setting = std::getenv("TARVIK_BENCH_LARGE_STORM_SECONDS")) return std::max(5, std::atoi(setting));
    return 30;
}

nlohmann::json toolCall(int id, const std::string& tool, nlohmann::json arguments = nlohmann::json::object()) {
    return {{"jsonrpc", "2.0"},
            {"id", id},
            {"method", "tools/call"},
            {"params", {{"name", tool}, {"arguments", std::move(arguments)}}}};
}

bool answeredWithoutError(const nlohmann::json& response) {
    const nlohmann::json& result = response.value("result", nlohmann::json());
    return result.is_object() && result.value("isError", true) == false;
}

// An agent's calls, one after another: a read (list_todo and list_tasks by turns) or a change (a
// row of its own put on the To-do list and taken off again by turns).
struct AgentCalls {
    testing::McpClient client;
    Uuid row;
    int id = 2;
    bool listed = false;

    AgentCalls(const std::filesystem::path& helper, const Environment& environment, Uuid ownRow)
        : client(helper, environment), row(ownRow) {
        client.request(1, "initialize", {{"protocolVersion", "2025-06-18"}});
    }
    bool read() {
        ++id;
        client.send(toolCall(id, id % 2 ? "list_todo" : "list_tasks"));
        return answeredWithoutError(client.next());
    }
    bool change() {
        ++id;
        client.send(toolCall(id, listed ? "remove_from_todo" : "add_to_todo", {{"id", row.text()}}));
        listed = !listed;
        return answeredWithoutError(client.next());
    }
};

// The task window open on the large state, 500 of its 1,000 open rows on the To-do list, and
// agents calling the application through tarvik-mcp: one agent's reads one after another, then its
// changes, each as the main thread's processor time per call (goals: a read at most 2 ms, a
// change 5 ms); then eight agents, four reading and four changing, as fast as they are answered
// for 30 s (TARVIK_BENCH_LARGE_STORM_SECONDS): the calls answered a second and the main thread's
// time per call. TARVIK_BENCH_APP_PROGRAM measures another build's `tarvik`. Run from the checkout:
//   build/bench/mcp_bench --benchmark_filter=LargeState
void BM_AgentCallsOnTheLargeStateWithTheWindowOpen(benchmark::State& state) {
    constexpr int sequentialCalls = 200;
    const int seconds = largeStormSecondsSetting();
    testing::TempDataFolder temp;
    const std::filesystem::path data = temp / "Tarvik";
    std::filesystem::create_directories(data);
    TarvikState saved = recentLargeState(500);
    const std::optional<AgentCaller::App> agent = AgentCaller::app(::getpid(), ProcfsProcessTable());
    if (!agent) return state.SkipWithError("this process cannot be identified as an agent application");
    saved.preferences.agentConnections = std::vector<AgentConnection>{{.identity = agent->identity,
                                                                       .displayName = "Bench agent",
                                                                       .canChangeTasks = true,
                                                                       .noAccess = false,
                                                                       .addedAt = Date{1'700'000'000}}};
    LocalStateStore(data / "state.json").save(saved);

    const std::unique_ptr<testing::TestDesktop> desktop = startBenchDesktop(state);
    if (!desktop) return;
    const std::unique_ptr<testing::TestDesktop::TrayHost> tray = desktop->startTrayHost();
    const char* other = std::getenv("TARVIK_BENCH_APP_PROGRAM");
    const std::filesystem::path program = other ? other : TARVIK_APP_PROGRAM;
    const std::map<std::string, std::string> appEnvironment{{"TARVIK_DATA_DIRECTORY", data.string()},
                                                            {"QT_QPA_PLATFORM", "xcb"},
                                                            {"TARVIK_CODEX_PATH", "/nonexistent"},
                                                            {"HOME", (temp / "home").string()},
                                                            {"XDG_CONFIG_HOME", (temp / "config").string()}};
    const testing::TestDesktop::Program app = desktop->launchWithErrors({program.string(), "--autostart"}, appEnvironment);
    if (!tray->waitForItem()) return state.SkipWithError("the application showed no tray item");
    // A second launch brings the first one's task window up.
    const testing::TestDesktop::Program second = desktop->launchWithErrors({program.string()}, appEnvironment);
    if (desktop->waitForExit(second, 20) != 0 || !desktop->waitForWindow("^Home$")) {
        return state.SkipWithError("the task window did not open");
    }
    std::this_thread::sleep_for(std::chrono::seconds(5));
    const std::filesystem::path helper = program.parent_path() / std::string(AgentAppLaunch::helperName);
    const Environment environment{{"HOME", (temp / "agent-home").string()},
                                  {"TARVIK_DATA_DIRECTORY", data.string()},
                                  {"XDG_DATA_DIRS", (temp / "nothing").string()},
                                  {"PATH", "/usr/bin:/bin"}};
    const pid_t process = app.processIdentifier;
    // Open rows off the To-do list, one for each agent that changes.
    const auto ownRow = [](uint32_t agent) { return largeStateID(1, 1000 + agent * 2); };

    for (auto _ : state) {
        SystemMonotonicClock clock;
        AgentCalls one(helper, environment, ownRow(0));
        // The caller's first call notes it; what follows is the steady cost.
        if (!one.read()) return state.SkipWithError("a read was refused");
        // Each kind of call in a run of its own, after the deferred saves of the one before.
        const auto timed = [&](bool (AgentCalls::*call)(), double& mainMs, double& wallMs) {
            std::this_thread::sleep_for(std::chrono::seconds(2));
            const double mainBefore = mainThreadSeconds(process);
            const double start = clock.seconds();
            for (int n = 0; n < sequentialCalls; ++n) {
                if (!(one.*call)()) return false;
            }
            wallMs = (clock.seconds() - start) * 1000 / sequentialCalls;
            // The reads' bookkeeping is saved a moment later: wait for it, and count it.
            std::this_thread::sleep_for(std::chrono::seconds(2));
            mainMs = (mainThreadSeconds(process) - mainBefore) * 1000 / sequentialCalls;
            return true;
        };
        double readMain = 0, readWall = 0, changeMain = 0, changeWall = 0;
        if (!timed(&AgentCalls::read, readMain, readWall)) return state.SkipWithError("a read failed");
        if (!timed(&AgentCalls::change, changeMain, changeWall)) return state.SkipWithError("a change failed");
        std::fprintf(stderr, "one agent: a read %.2f ms of main thread (%.2f ms answered), a change %.2f ms (%.2f ms) (load average %.1f)\n",
                     readMain, readWall, changeMain, changeWall, loadAverage());
        state.counters["read_main_ms"] = readMain;
        state.counters["read_wall_ms"] = readWall;
        state.counters["change_main_ms"] = changeMain;
        state.counters["change_wall_ms"] = changeWall;

        std::atomic<int64_t> reads{0};
        std::atomic<int64_t> changes{0};
        std::atomic<int64_t> failed{0};
        const double mainBefore = mainThreadSeconds(process);
        const double start = clock.seconds();
        {
            std::vector<std::jthread> agents;
            for (uint32_t index = 0; index < 8; ++index) {
                agents.emplace_back([&, index](std::stop_token stop) {
                    AgentCalls calls(helper, environment, ownRow(index + 1));
                    const bool changing = index % 2 == 1;
                    while (!stop.stop_requested()) {
                        if (changing ? calls.change() : calls.read()) {
                            (changing ? changes : reads) += 1;
                        } else {
                            failed += 1;
                        }
                    }
                });
            }
            std::this_thread::sleep_for(std::chrono::seconds(seconds));
            for (std::jthread& each : agents) each.request_stop();
        }
        const double elapsed = clock.seconds() - start;
        const double mainSeconds = mainThreadSeconds(process) - mainBefore;
        const int64_t calls = reads.load() + changes.load();
        std::fprintf(stderr,
                     "eight agents, four reading and four changing, %.0f s: %.1f calls a second (%.1f reads, %.1f changes), %lld "
                     "failed; main thread %.0f %%, %.2f ms a call (load average %.1f)\n",
                     elapsed, static_cast<double>(calls) / elapsed, static_cast<double>(reads.load()) / elapsed,
                     static_cast<double>(changes.load()) / elapsed, static_cast<long long>(failed.load()), mainSeconds / elapsed * 100,
                     calls ? mainSeconds * 1000 / static_cast<double>(calls) : 0.0, loadAverage());
        state.counters["storm_calls_per_s"] = static_cast<double>(calls) / elapsed;
        state.counters["storm_reads_per_s"] = static_cast<double>(reads.load()) / elapsed;
        state.counters["storm_changes_per_s"] = static_cast<double>(changes.load()) / elapsed;
        state.counters["storm_failed_calls"] = static_cast<double>(failed.load());
        state.counters["storm_main_ms_per_call"] = calls ? mainSeconds * 1000 / static_cast<double>(calls) : 0;
        state.counters["anonymous_MB"] = statusMegabytes(process, "RssAnon");
        state.SetIterationTime(elapsed);
    }
    ::kill(process, SIGTERM);
    desktop->waitForExit(app, 30);
}
BENCHMARK(BM_AgentCallsOnTheLargeStateWithTheWindowOpen)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

#endif

}  // namespace
}  // namespace tarvik
