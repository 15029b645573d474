// tarvik-mcp from start to the answered tool list, and one tool call through a running agent
// socket server.

#include <benchmark/benchmark.h>

#include "agent_protocol/agent_messages.hpp"
#include "agent_protocol/agent_socket.hpp"
#include "agents/agent_socket_server.hpp"
#include "foundation/child_process.hpp"
#include "foundation/clock.hpp"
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

}  // namespace
}  // namespace tarvik
