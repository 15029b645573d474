// What survives a hard end, and who is answered under load: the built `tarvik` on a private
// desktop with a tray host, its agents each through the tarvik-mcp built beside it.
//
// HardEnds: kill -9 during start-up, with the task window open and while two agents add tasks
// (TARVIK_BENCH_RUNS runs, 30 by default, the three by turns), then SIGTERM while they add (two
// thirds as many runs). Reported: the adds acknowledged and found in state.json afterwards, the
// runs whose state.json still parses and whose memory.sqlite passes PRAGMA integrity_check, and
// for SIGTERM the exit codes and the seconds to the end. Goals: every acknowledged add kept, every
// state parsed and every database whole, every quit ending with 0 within 5 s.
//
// CallsSoonAfterLaunch: agents call 0.05 to 2 s after a launch at login (20 launches, 5 calls
// each), and agents that start the application themselves (25 starts). Goals: every call
// answered; no window shown at an agent's start.
//
// CrowdedSocket: a once-every-half-second agent while other programs crowd the socket (40, 100
// and 300 holding a connection or never reading, one program with 600 connections, 8 and 16
// agents calling as fast as they are answered, an agent sending 10,000 calls at once, another
// program sending 10,000 lines at once on one connection), over the 2,000-row state. Reported: its
// calls answered, refused or closed, what came back for the 10,000, and the application's open
// descriptors before, during and after each case. Goals: every call answered, none refused or
// closed, the 10,000 calls answered and every one of the 10,000 lines given its reply (a refusal:
// only tarvik-mcp may call), the descriptors back where they were. TARVIK_BENCH_CASE
// runs only the cases whose names hold one of its texts ("16 agents|another program").
//
// QuitWhileALargeStateLoads: SIGTERM at 0.5 to 15 s after the launch over an 82 MB state of
// 45,000 rows and over one 70 MB title. Goals: each quit within 8 s with 0, every open row kept
// (the closed rows are past the history retention: the first save drops them).
//
// Every figure comes with the load average at the time: the machine's load moves them. Run from
// the checkout:
//   cmake -S . -B build -G Ninja -DTARVIK_BENCH=ON
//   cmake --build build --target reliability_bench tarvik tarvik-mcp
//   build/bench/reliability_bench --benchmark_filter=HardEnds

#include <benchmark/benchmark.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <mutex>
#include <random>
#include <set>
#include <thread>

#include "agent_protocol/agent_app_launch.hpp"
#include "agent_protocol/agent_messages.hpp"
#include "agent_protocol/agent_socket.hpp"
#include "agents/agent_caller.hpp"
#include "bench_desktop.hpp"
#include "foundation/child_process.hpp"
#include "foundation/clock.hpp"
#include "large_state.hpp"
#include "mcp/running_copy.hpp"
#include "memory/sqlite.hpp"
#include "model/local_state_store.hpp"
#include "support/application_quit.hpp"
#include "support/mcp_client.hpp"
#include "support/temp_data_folder.hpp"
#include "support/user_manager_stand_in.hpp"

namespace tarvik {
namespace {

using Json = nlohmann::json;
namespace fs = std::filesystem;
using Seconds = std::chrono::duration<double>;

int runsSetting() {
    if (const char* setting = std::getenv("TARVIK_BENCH_RUNS")) return std::max(3, std::atoi(setting));
    return 30;
}

size_t openDescriptors(pid_t process) {
    size_t count = 0;
    std::error_code error;
    for (fs::directory_iterator entry("/proc/" + std::to_string(process) + "/fd", error), end; !error && entry != end;
         entry.increment(error)) {
        ++count;
    }
    return count;
}

// Whether a call's response is an answer of the tool, not an error.
bool answered(const Json& response) {
    const Json& result = response.is_object() ? response.value("result", Json()) : Json();
    return result.is_object() && result.value("isError", true) == false;
}

std::string resultText(const Json& response) {
    if (!response.is_object() || !response.contains("result")) return response.dump();
    return testing::mcpResultText(response["result"]);
}

Json toolCall(int id, std::string_view tool, Json arguments = Json::object()) {
    return {{"jsonrpc", "2.0"},
            {"id", id},
            {"method", "tools/call"},
            {"params", {{"name", tool}, {"arguments", std::move(arguments)}}}};
}

bool waitFor(const std::function<bool()>& condition, double seconds) {
    const auto deadline = std::chrono::steady_clock::now() + Seconds(seconds);
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}

// The private desktop and data folder, the person's session as the user manager holds it, and
// this process allowed as an agent application.
class Rig {
public:
    // `personsSession`: the user manager holds the person's session, so an agent's tarvik-mcp
    // can start the application; without it, it cannot.
    Rig(benchmark::State& state, bool personsSession) : desktop_(startBenchDesktop(state)) {
        if (!desktop_) return;
        fs::create_directories(data());
        tray_ = desktop_->startTrayHost();
        agent_ = AgentCaller::app(::getpid(), ProcfsProcessTable());
        if (!agent_) state.SkipWithError("this process cannot be identified as an agent application");
        if (!personsSession) return;
        std::vector<std::string> session = {"DISPLAY=" + desktop_->display(),
                                            "DBUS_SESSION_BUS_ADDRESS=" + desktop_->sessionBusAddress(),
                                            "XDG_RUNTIME_DIR=" + (desktop_->folder() / "runtime").string()};
        for (const auto& [name, value] : environment()) {
            if (name != "TARVIK_DATA_DIRECTORY") session.push_back(name + "=" + value);
        }
        manager_ = std::make_unique<testing::UserManagerStandIn>(desktop_->sessionBusAddress(), session);
    }
    bool ready() const { return desktop_ && agent_; }
    testing::TestDesktop& desktop() { return *desktop_; }
    fs::path data() const { return temp_ / "Tarvik"; }
    fs::path stateFile() const { return data() / "state.json"; }
    fs::path helper() const { return fs::path(TARVIK_APP_PROGRAM).parent_path() / std::string(AgentAppLaunch::helperName); }

    // A state as after setup, this process's agents allowed to read and change tasks.
    TarvikState withAgentAllowed(TarvikState state) const {
        const TarvikState setUp = setUpState();
        state.preferences.screenAwarenessConsented = setUp.preferences.screenAwarenessConsented;
        state.preferences.assistantHasWorked = setUp.preferences.assistantHasWorked;
        state.preferences.onboardingCompletedVersion = setUp.preferences.onboardingCompletedVersion;
        state.preferences.agentConnections = std::vector<AgentConnection>{
            {.identity = agent_->identity,
             .displayName = "Bench agent",
             .canChangeTasks = true,
             .noAccess = false,
             .addedAt = Date{1'700'000'000}}};
        return state;
    }
    void reset(const TarvikState& state = TarvikState()) {
        fs::remove_all(data());
        fs::create_directories(data());
        LocalStateStore(stateFile()).save(withAgentAllowed(state));
    }

    std::map<std::string, std::string> environment() const {
        return {{"TARVIK_DATA_DIRECTORY", data().string()},
                {"QT_QPA_PLATFORM", "xcb"},
                {"TARVIK_CODEX_PATH", "/nonexistent"},
                {"TARVIK_POLL_INTERVAL_SECONDS", "2"},
                {"HOME", (temp_ / "home").string()},
                {"XDG_CONFIG_HOME", (temp_ / "config").string()},
                {"XDG_SESSION_ID", "7"}};
    }
    // The bare environment agent applications start their MCP servers with.
    Environment agentEnvironment() const {
        return {{"HOME", (temp_ / "agent-home").string()},
                {"PATH", "/usr/bin:/bin"},
                {"XDG_RUNTIME_DIR", (desktop_->folder() / "runtime").string()},
                {"TARVIK_DATA_DIRECTORY", data().string()}};
    }

    testing::TestDesktop::Program launch(std::vector<std::string> arguments = {}) {
        arguments.insert(arguments.begin(), TARVIK_APP_PROGRAM);
        return desktop_->launchWithErrors(arguments, environment());
    }

    // The process holding the data folder's lock, from the lock file; 0 when none holds it (or
    // the holder has not written its number yet). Read without trying the lock, which would make
    // a copy starting at that moment hand over to nobody.
    pid_t lockHolder() const {
        const std::optional<fs::path> lock = AgentSocket::lockPath(data());
        if (!lock || !RunningCopy::holdsLock(data())) return 0;
        pid_t holder = 0;
        std::ifstream(*lock) >> holder;
        return holder;
    }

    // Quits the copies of the application this bench did not launch (those an agent's tarvik-mcp
    // started), until none has held the data folder for half a second; how many there were.
    int stopStrays() const {
        int strays = 0;
        for (auto quiet = std::chrono::steady_clock::now(); std::chrono::steady_clock::now() - quiet < Seconds(0.5);) {
            const pid_t stray = lockHolder();
            if (stray <= 0) {
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
                continue;
            }
            ++strays;
            ::kill(stray, SIGTERM);
            if (!waitFor([&] { return testing::ended(stray); }, testing::quitSeconds)) ::kill(stray, SIGKILL);
            waitFor([&] { return testing::ended(stray); }, 5);
            quiet = std::chrono::steady_clock::now();
        }
        return strays;
    }

private:
    testing::TempDataFolder temp_;
    std::unique_ptr<testing::TestDesktop> desktop_;
    std::unique_ptr<testing::TestDesktop::TrayHost> tray_;
    std::unique_ptr<testing::UserManagerStandIn> manager_;
    std::optional<AgentCaller::App> agent_;
};

// Agents adding tasks one call at a time, as fast as each is answered; every add acknowledged is
// noted by its title.
class AddingAgents {
public:
    AddingAgents(Rig& rig, int count, const std::string& prefix) {
        for (int index = 0; index < count; ++index) {
            const std::string name = prefix + "-" + std::to_string(index);
            threads_.emplace_back([this, &rig, name](std::stop_token stop) {
                testing::McpClient agent(rig.helper(), rig.agentEnvironment());
                if (agent.request(1, "initialize", {{"protocolVersion", "2025-06-18"}}).is_null()) return;
                for (int id = 2; !stop.stop_requested(); ++id) {
                    const std::string title = "Reliability add " + name + "-" + std::to_string(id);
                    agent.send(toolCall(id, "add_task", {{"title", title}}));
                    const Json response = agent.next();
                    if (response.is_null()) return;
                    const std::lock_guard lock(mutex_);
                    if (answered(response)) acknowledged_.push_back(title);
                    else if (!stop.stop_requested()) refusals_.push_back(resultText(response));
                }
            });
        }
    }
    // Asks them to make no further call; the calls under way go on to their answers.
    void stop() {
        for (std::jthread& thread : threads_) thread.request_stop();
    }
    // Stops them and waits for their last calls.
    std::vector<std::string> acknowledged() {
        stop();
        for (std::jthread& thread : threads_) thread.join();
        const std::lock_guard lock(mutex_);
        return acknowledged_;
    }
    size_t acknowledgedSoFar() {
        const std::lock_guard lock(mutex_);
        return acknowledged_.size();
    }
    std::vector<std::string> refusals() {
        const std::lock_guard lock(mutex_);
        return refusals_;
    }

private:
    std::mutex mutex_;
    std::vector<std::string> acknowledged_;
    std::vector<std::string> refusals_;
    std::vector<std::jthread> threads_;
};

struct Kept {
    bool parsed = false;
    size_t found = 0;
    size_t rows = 0;
    // Rows still open: the history retention drops only closed ones.
    size_t open = 0;
};

size_t openRows(const TarvikState& state) {
    return static_cast<size_t>(std::count_if(state.pendingThreads.begin(), state.pendingThreads.end(),
                                             [](const PendingThread& row) { return row.status == ThreadStatus::pending; }));
}

// What state.json holds after an end: whether it parses, how many of `titles` it has.
Kept keptIn(const fs::path& stateFile, const std::vector<std::string>& titles) {
    Kept kept;
    std::ifstream in(stateFile, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), {});
    try {
        const DecodedState decoded = LocalStateStore::decode(bytes);
        kept.parsed = true;
        kept.rows = decoded.state.pendingThreads.size();
        kept.open = openRows(decoded.state);
        std::set<std::string> saved;
        for (const PendingThread& row : decoded.state.pendingThreads) saved.insert(row.title);
        for (const std::string& title : titles) kept.found += saved.contains(title);
    } catch (const std::exception& error) {
        std::fprintf(stderr, "    state.json does not parse: %s\n", error.what());
    }
    return kept;
}

// PRAGMA integrity_check's verdict on the database, opened as the next start opens it; whole when
// there is none yet.
std::string databaseVerdict(const fs::path& database) {
    if (!fs::exists(database)) return "ok (none yet)";
    try {
        SqliteConnection connection(database);
        SqliteStatement check = connection.prepare("PRAGMA integrity_check");
        std::string verdict;
        while (check.step()) verdict += (verdict.empty() ? "" : "; ") + check.text(0);
        return verdict;
    } catch (const std::exception& error) {
        return error.what();
    }
}

void BM_HardEnds(benchmark::State& state) {
    // The agents' tarvik-mcp cannot start a copy of its own: every add is the launched copy's.
    Rig rig(state, false);
    if (!rig.ready()) return;
    rig.reset();
    const int kills = runsSetting();
    const int quits = std::max(2, kills * 2 / 3);
    std::mt19937 random(104);
    const auto uniform = [&](double from, double to) { return std::uniform_real_distribution<double>(from, to)(random); };
    const char* moments[] = {"during start-up", "with the task window open", "while agents add", "SIGTERM while agents add"};
    struct Totals {
        int runs = 0;
        size_t acknowledged = 0;
        size_t kept = 0;
        int parsed = 0;
        int whole = 0;
        int cleanExits = 0;
        double slowestQuit = 0;
        double fastestQuit = 1e9;
    };
    Totals totals[4];
    int strays = 0;
    for (auto _ : state) {
        for (int run = 0; run < kills + quits; ++run) {
            const int moment = run < kills ? run % 3 : 3;
            const testing::TestDesktop::Program app = rig.launch();
            const auto launched = std::chrono::steady_clock::now();
            // The agents call once the launched copy holds the data folder, and wait for it to listen.
            waitFor([&] { return rig.lockHolder() == app.processIdentifier; }, 10);
            AddingAgents agents(rig, 2, std::to_string(run));
            double after = 0;
            if (moment == 0) {
                after = uniform(0.05, 1.5);
                std::this_thread::sleep_until(launched + Seconds(after));
            } else if (moment == 1) {
                rig.desktop().waitForWindow("^Home$");
                after = uniform(0.2, 2);
                std::this_thread::sleep_for(Seconds(after));
            } else {
                waitFor([&] { return agents.acknowledgedSoFar() > 0; }, 30);
                after = uniform(0.5, 3);
                std::this_thread::sleep_for(Seconds(after));
            }
            agents.stop();
            const auto asked = std::chrono::steady_clock::now();
            std::optional<int> status;
            if (moment < 3) {
                rig.desktop().kill(app);
            } else {
                ::kill(app.processIdentifier, SIGTERM);
                status = rig.desktop().waitForExit(app, 15);
                if (!status) rig.desktop().kill(app);
            }
            const double seconds = Seconds(std::chrono::steady_clock::now() - asked).count();
            const std::vector<std::string> acknowledged = agents.acknowledged();
            strays += rig.stopStrays();
            const Kept kept = keptIn(rig.stateFile(), acknowledged);
            const std::string verdict = databaseVerdict(rig.data() / "memory.sqlite");
            Totals& total = totals[moment];
            ++total.runs;
            total.acknowledged += acknowledged.size();
            total.kept += kept.found;
            total.parsed += kept.parsed;
            total.whole += verdict.starts_with("ok");
            if (moment == 3) {
                total.cleanExits += status == std::optional<int>(0);
                total.slowestQuit = std::max(total.slowestQuit, seconds);
                total.fastestQuit = std::min(total.fastestQuit, seconds);
            }
            std::fprintf(stderr, "run %2d %-26s at %.2f s: %zu of %zu acknowledged adds kept, %zu rows, state %s, database %s%s  load %.1f\n",
                         run + 1, moments[moment], after, kept.found, acknowledged.size(), kept.rows,
                         kept.parsed ? "parses" : "BROKEN", verdict.c_str(),
                         moment == 3 ? (", exit " + (status ? std::to_string(*status) : std::string("none")) + " after " +
                                        std::to_string(seconds) + " s")
                                           .c_str()
                                     : "",
                         loadAverage());
            const std::vector<std::string> refusals = agents.refusals();
            if (!refusals.empty()) std::fprintf(stderr, "    %zu refused, the first: %s\n", refusals.size(), refusals[0].c_str());
        }
    }
    for (int moment = 0; moment < 4; ++moment) {
        const Totals& total = totals[moment];
        std::fprintf(stderr, "%-26s %2d runs: %zu of %zu acknowledged adds kept, state parsed %d, database whole %d", moments[moment],
                     total.runs, total.kept, total.acknowledged, total.parsed, total.whole);
        if (moment == 3) {
            std::fprintf(stderr, ", exit 0 in %d, %.2f to %.2f s", total.cleanExits, total.fastestQuit, total.slowestQuit);
        }
        std::fprintf(stderr, "\n");
    }
    std::fprintf(stderr, "other copies holding the data folder after an end: %d; load average %.1f\n", strays, loadAverage());
    size_t acknowledged = 0;
    size_t kept = 0;
    for (const Totals& total : totals) {
        acknowledged += total.acknowledged;
        kept += total.kept;
    }
    state.counters["acknowledged_adds"] = static_cast<double>(acknowledged);
    state.counters["lost_adds"] = static_cast<double>(acknowledged - kept);
    state.counters["slowest_quit_s"] = totals[3].slowestQuit;
}
BENCHMARK(BM_HardEnds)->Iterations(1)->Unit(benchmark::kSecond);

// One agent's call: tarvik-mcp started, initialized and asked list_tasks; the response and the
// seconds it took from the start.
std::pair<Json, double> oneCall(Rig& rig) {
    const auto started = std::chrono::steady_clock::now();
    testing::McpClient agent(rig.helper(), rig.agentEnvironment());
    agent.request(1, "initialize", {{"protocolVersion", "2025-06-18"}});
    Json response = agent.request(2, "tools/call", {{"name", "list_tasks"}});
    agent.finish();
    return {std::move(response), Seconds(std::chrono::steady_clock::now() - started).count()};
}

void BM_CallsSoonAfterLaunch(benchmark::State& state) {
    Rig rig(state, true);
    if (!rig.ready()) return;
    rig.reset();
    const double delays[] = {0.05, 0.1, 0.5, 1, 2};
    int calls = 0;
    int answeredCalls = 0;
    double slowest = 0;
    int starts = 0;
    int startsAnswered = 0;
    int windows = 0;
    for (auto _ : state) {
        for (int launch = 0; launch < 20; ++launch) {
            const testing::TestDesktop::Program app = rig.launch({"--autostart"});
            const auto launched = std::chrono::steady_clock::now();
            std::mutex mutex;
            {
                std::vector<std::jthread> agents;
                for (const double delay : delays) {
                    agents.emplace_back([&, delay] {
                        std::this_thread::sleep_until(launched + Seconds(delay));
                        const auto [response, seconds] = oneCall(rig);
                        const std::lock_guard lock(mutex);
                        ++calls;
                        if (answered(response)) {
                            ++answeredCalls;
                            slowest = std::max(slowest, seconds);
                        } else {
                            std::fprintf(stderr, "    launch %d, call at %.2f s: %s\n", launch + 1, delay, resultText(response).c_str());
                        }
                    });
                }
            }
            ::kill(app.processIdentifier, SIGTERM);
            if (!rig.desktop().waitForExit(app, 15)) rig.desktop().kill(app);
            rig.stopStrays();
        }
        std::fprintf(stderr, "calls 0.05-2 s after a launch: %d of %d answered, the slowest %.2f s from its helper's start; load %.1f\n",
                     answeredCalls, calls, slowest, loadAverage());
        for (int start = 0; start < 25; ++start) {
            const auto [response, seconds] = oneCall(rig);
            ++starts;
            startsAnswered += answered(response);
            const bool shown = waitFor(
                [&] { return rig.desktop().run({"xdotool", "search", "--onlyvisible", "--name", "^Home$"}) == 0; }, 2);
            windows += shown;
            rig.stopStrays();
            std::fprintf(stderr, "agent's start %d: %s in %.2f s, %s\n", start + 1, answered(response) ? "answered" : "NOT answered",
                         seconds, shown ? "A WINDOW SHOWN" : "no window");
        }
    }
    std::fprintf(stderr, "agents' starts: %d of %d answered, a window shown at %d; load %.1f\n", startsAnswered, starts, windows,
                 loadAverage());
    state.counters["calls_not_answered"] = calls - answeredCalls;
    state.counters["starts_not_answered"] = starts - startsAnswered;
    state.counters["windows_at_agent_start"] = windows;
}
BENCHMARK(BM_CallsSoonAfterLaunch)->Iterations(1)->Unit(benchmark::kSecond);

// Agents calling as fast as they are answered, eight calls in flight each, through tarvik-mcp.
class BusyAgents {
public:
    BusyAgents(Rig& rig, int count) {
        for (int index = 0; index < count; ++index) {
            threads_.emplace_back([this, &rig](std::stop_token stop) {
                testing::McpClient agent(rig.helper(), rig.agentEnvironment());
                agent.request(1, "initialize", {{"protocolVersion", "2025-06-18"}});
                for (int id = 2; !stop.stop_requested(); id += 8) {
                    for (int call = 0; call < 8; ++call) {
                        agent.send(toolCall(id + call, call % 2 == 0 ? "list_todo" : "list_tasks"));
                    }
                    for (int call = 0; call < 8; ++call) {
                        if (agent.next().is_null()) return;
                        ++calls_;
                    }
                }
            });
        }
    }
    int64_t calls() const { return calls_.load(); }

private:
    std::atomic<int64_t> calls_{0};
    std::vector<std::jthread> threads_;
};

// What came back for requests sent all at once: answers, errors (the first of them), the seconds
// from the first request to the last reply and how the replies ended.
struct Pipelined {
    int results = 0;
    int errors = 0;
    std::string firstError;
    double seconds = 0;
    std::string end = "every reply came";
};

// One agent sending `count` calls to its tarvik-mcp at once and reading every response.
Pipelined pipelinedThroughHelper(Rig& rig, int count) {
    Pipelined outcome;
    testing::McpClient agent(rig.helper(), rig.agentEnvironment());
    agent.request(1, "initialize", {{"protocolVersion", "2025-06-18"}});
    const auto started = std::chrono::steady_clock::now();
    for (int id = 2; id < count + 2; ++id) agent.send(toolCall(id, "list_todo"));
    while (outcome.results + outcome.errors < count) {
        const Json response = agent.next();
        if (response.is_null()) {
            outcome.end = "tarvik-mcp ended or stopped answering for 30 s";
            break;
        }
        if (answered(response)) {
            ++outcome.results;
        } else if (++outcome.errors == 1) {
            outcome.firstError = resultText(response);
        }
    }
    outcome.seconds = Seconds(std::chrono::steady_clock::now() - started).count();
    return outcome;
}

// One connection of a program that is no tarvik-mcp sending `count` request lines at once and
// reading every reply.
Pipelined pipelinedOnTheSocket(const fs::path& socket, int count) {
    Pipelined outcome;
    const int descriptor = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, socket.c_str(), socket.string().size());
    if (::connect(descriptor, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        ::close(descriptor);
        outcome.end = "not connected";
        return outcome;
    }
    timeval limit{.tv_sec = 30, .tv_usec = 0};
    ::setsockopt(descriptor, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
    const auto started = std::chrono::steady_clock::now();
    std::jthread writer([descriptor, count] {
        const std::string line = AgentMessages::requestLine(AgentTool::listTodo, Json::object()) + "\n";
        std::string all;
        for (int index = 0; index < count; ++index) all += line;
        for (size_t sent = 0; sent < all.size();) {
            const ssize_t wrote = ::send(descriptor, all.data() + sent, all.size() - sent, MSG_NOSIGNAL);
            if (wrote <= 0) return;
            sent += static_cast<size_t>(wrote);
        }
    });
    std::string buffered;
    char chunk[65536];
    while (outcome.results + outcome.errors < count) {
        const ssize_t got = ::recv(descriptor, chunk, sizeof chunk, 0);
        if (got <= 0) {
            outcome.end = got == 0 ? "the application closed the connection" : "no reply for 30 s";
            break;
        }
        buffered.append(chunk, static_cast<size_t>(got));
        for (size_t end = buffered.find('\n'); end != std::string::npos; end = buffered.find('\n')) {
            const std::optional<AgentMessages::Reply> reply = AgentMessages::decodeReply(std::string_view(buffered).substr(0, end));
            if (reply && !reply->isError) {
                ++outcome.results;
            } else if (++outcome.errors == 1) {
                outcome.firstError = buffered.substr(0, end);
            }
            buffered.erase(0, end + 1);
        }
    }
    outcome.seconds = Seconds(std::chrono::steady_clock::now() - started).count();
    ::shutdown(descriptor, SHUT_RDWR);
    writer.join();
    ::close(descriptor);
    return outcome;
}

// Whether TARVIK_BENCH_CASE, when set, names the case: one of its texts between "|" is in the
// case's name.
bool chosen(std::string_view name) {
    const char* setting = std::getenv("TARVIK_BENCH_CASE");
    if (!setting) return true;
    std::string_view texts = setting;
    for (size_t bar = 0; bar != std::string_view::npos; texts.remove_prefix(bar + 1)) {
        bar = texts.find('|');
        if (name.find(texts.substr(0, bar)) != std::string_view::npos) return true;
        if (bar == std::string_view::npos) break;
    }
    return false;
}

void BM_CrowdedSocket(benchmark::State& state) {
    Rig rig(state, false);
    if (!rig.ready()) return;
    rig.reset(largeState());
    const testing::TestDesktop::Program app = rig.launch({"--autostart"});
    // The agent's first call waits for the copy that holds the data folder to listen.
    waitFor([&] { return rig.lockHolder() == app.processIdentifier; }, 10);
    testing::McpClient agent(rig.helper(), rig.agentEnvironment());
    agent.request(1, "initialize", {{"protocolVersion", "2025-06-18"}});
    if (!answered(agent.request(2, "tools/call", {{"name", "list_todo"}}))) return state.SkipWithError("the application did not answer");
    const std::string socket = AgentSocket::path(rig.data()).string();
    struct Case {
        const char* name;
        int programs = 0;
        const char* kind = "hold";
        int connections = 1;
        int busyAgents = 0;
        // Sent at once by an agent through its tarvik-mcp, or straight on the socket.
        int pipelinedRequests = 0;
        bool onTheSocket = false;
    };
    const Case cases[] = {
        {.name = "40 programs holding a connection", .programs = 40},
        {.name = "100 programs holding a connection", .programs = 100},
        {.name = "300 programs holding a connection", .programs = 300},
        {.name = "40 programs that never read", .programs = 40, .kind = "unread"},
        {.name = "100 programs that never read", .programs = 100, .kind = "unread"},
        {.name = "300 programs that never read", .programs = 300, .kind = "unread"},
        {.name = "one program with 600 connections", .programs = 1, .connections = 600},
        {.name = "8 agents calling as fast as they can", .busyAgents = 8},
        {.name = "16 agents calling as fast as they can", .busyAgents = 16},
        {.name = "an agent sending 10,000 calls at once", .pipelinedRequests = 10'000},
        {.name = "another program, 10,000 lines at once", .pipelinedRequests = 10'000, .onTheSocket = true},
    };
    int id = 10;
    int calls = 0;
    int answeredCalls = 0;
    int refused = 0;
    size_t worstDescriptors = 0;
    const size_t baseline = openDescriptors(app.processIdentifier);
    for (auto _ : state) {
        for (const Case& c : cases) {
            if (!chosen(c.name)) continue;
            const size_t before = openDescriptors(app.processIdentifier);
            int caseAnswered = 0;
            int caseRefused = 0;
            double slowest = 0;
            size_t during = 0;
            Pipelined pipelinedReplies;
            int64_t busyCalls = 0;
            {
                std::vector<std::shared_ptr<ChildProcess>> programs;
                for (int index = 0; index < c.programs; ++index) {
                    programs.push_back(ChildProcess::start(
                        {.executable = AGENT_SOCKET_STORM_PEER, .arguments = {socket, c.kind, std::to_string(c.connections)}}));
                }
                const BusyAgents busy(rig, c.busyAgents);
                std::jthread flood;
                if (c.pipelinedRequests > 0) {
                    flood = std::jthread([&] {
                        pipelinedReplies = c.onTheSocket ? pipelinedOnTheSocket(socket, c.pipelinedRequests)
                                                         : pipelinedThroughHelper(rig, c.pipelinedRequests);
                    });
                }
                std::this_thread::sleep_for(std::chrono::seconds(3));
                for (int call = 0; call < 30; ++call) {
                    const auto asked = std::chrono::steady_clock::now();
                    const Json response = agent.request(++id, "tools/call", {{"name", "list_todo"}});
                    const double seconds = Seconds(std::chrono::steady_clock::now() - asked).count();
                    ++calls;
                    if (answered(response)) {
                        ++caseAnswered;
                        slowest = std::max(slowest, seconds);
                    } else {
                        ++caseRefused;
                        std::fprintf(stderr, "    %s\n", resultText(response).c_str());
                    }
                    std::this_thread::sleep_until(asked + std::chrono::milliseconds(500));
                }
                during = openDescriptors(app.processIdentifier);
                busyCalls = busy.calls();
            }
            answeredCalls += caseAnswered;
            refused += caseRefused;
            // The closed connections' descriptors come back.
            waitFor([&] { return openDescriptors(app.processIdentifier) <= before; }, 15);
            const size_t after = openDescriptors(app.processIdentifier);
            worstDescriptors = std::max(worstDescriptors, after);
            std::fprintf(stderr, "%-40s %2d of 30 answered (slowest %.2f s), %d not; descriptors %zu, %zu during, %zu after",
                         c.name, caseAnswered, slowest, caseRefused, before, during, after);
            if (c.busyAgents > 0) std::fprintf(stderr, "; the busy agents' calls %lld", static_cast<long long>(busyCalls));
            if (c.pipelinedRequests > 0) {
                std::fprintf(stderr, "; of %d sent at once %d answered, %d not (%s), in %.1f s, %s", c.pipelinedRequests,
                             pipelinedReplies.results, pipelinedReplies.errors, pipelinedReplies.firstError.c_str(),
                             pipelinedReplies.seconds, pipelinedReplies.end.c_str());
            }
            std::fprintf(stderr, "  load %.1f\n", loadAverage());
        }
    }
    std::fprintf(stderr, "%d of %d calls answered, %d refused or closed; descriptors %zu at the start, at most %zu after a case\n",
                 answeredCalls, calls, refused, baseline, worstDescriptors);
    state.counters["calls_not_answered"] = calls - answeredCalls;
    state.counters["descriptors_left"] = static_cast<double>(worstDescriptors) - static_cast<double>(baseline);
    agent.finish();
    ::kill(app.processIdentifier, SIGTERM);
    rig.desktop().waitForExit(app, 15);
}
BENCHMARK(BM_CrowdedSocket)->Iterations(1)->Unit(benchmark::kSecond);

void BM_QuitWhileALargeStateLoads(benchmark::State& state) {
    Rig rig(state, false);
    if (!rig.ready()) return;
    TarvikState oneTitle = setUpState();
    oneTitle.pendingThreads.push_back(largeState().pendingThreads[0]);
    oneTitle.pendingThreads[0].title = std::string(70 * 1024 * 1024, 'x');
    const std::pair<const char*, TarvikState> states[] = {{"45,000 rows", largeState(45'000)}, {"one 70 MB title", oneTitle}};
    double slowest = 0;
    int clean = 0;
    int whole = 0;
    int runs = 0;
    for (auto _ : state) {
        for (const auto& [name, saved] : states) {
            rig.reset(saved);
            const double megabytes = static_cast<double>(fs::file_size(rig.stateFile())) / 1e6;
            for (const double after : {0.5, 2.0, 4.0, 6.0, 10.0, 15.0}) {
                rig.reset(saved);
                const testing::TestDesktop::Program app = rig.launch();
                std::this_thread::sleep_for(Seconds(after));
                ::kill(app.processIdentifier, SIGTERM);
                const auto asked = std::chrono::steady_clock::now();
                const std::optional<int> status = rig.desktop().waitForExit(app, 30);
                const double seconds = Seconds(std::chrono::steady_clock::now() - asked).count();
                if (!status) rig.desktop().kill(app);
                // The first row is open; the closed ones are older than the history retention and
                // go at the first save.
                const Kept kept = keptIn(rig.stateFile(), {saved.pendingThreads.front().title});
                const bool same = kept.parsed && kept.open == openRows(saved) && kept.found == 1;
                ++runs;
                clean += status == std::optional<int>(0);
                whole += same;
                slowest = std::max(slowest, seconds);
                std::fprintf(stderr, "%s (%.1f MB), SIGTERM %4.1f s after the launch: exit %s in %.2f s, state %s (%zu of %zu open rows, %zu rows)  load %.1f\n",
                             name, megabytes, after, status ? std::to_string(*status).c_str() : "none", seconds,
                             same ? "whole" : "NOT WHOLE", kept.open, openRows(saved), kept.rows, loadAverage());
            }
        }
    }
    std::fprintf(stderr, "%d quits: %d ended with 0, the slowest in %.2f s, %d states whole\n", runs, clean, slowest, whole);
    state.counters["slowest_quit_s"] = slowest;
    state.counters["unclean_quits"] = runs - clean;
    state.counters["states_not_whole"] = runs - whole;
}
BENCHMARK(BM_QuitWhileALargeStateLoads)->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace
}  // namespace tarvik
