// One task edit on a state of 2,000 rows (3.7 MB on disk): how long the main thread is blocked
// (the edit returns once its state is in effect and handed to the state-file writer), and how long
// until the file is safely on disk, beside writing the same bytes with the same fsync sequence.
// Then an agent's change through the bridge on the same rows with 500 of them on the To-do list,
// without a window: the main thread's processor time from the request to the reply.

#include <benchmark/benchmark.h>

#include <time.h>

#include <cmath>
#include <condition_variable>
#include <ctime>
#include <mutex>
#include <optional>
#include <string>

#include "agent_protocol/agent_messages.hpp"
#include "viewmodel/agent_bridge.hpp"

#include "foundation/executor.hpp"
#include "foundation/files.hpp"
#include "large_state.hpp"
#include "support/view_model_rig.hpp"

namespace tarvik {
namespace {

struct Fixture {
    testing::ViewModelRig rig;
    // The database writes and the state file's writes run on workers, as in the application.
    SerialQueue worker;
    SerialQueue stateWorker;
    std::mutex lock;
    std::condition_variable fileWritten;
    int64_t filesWritten = 0;
    Uuid typedTask;
    std::string bytes;
    int64_t edits = 0;

    Fixture() {
        // The state's own time, so that the save's upkeep keeps all of it.
        rig.clock->set(Date{1'700'200'000});
        TarvikState state = largeState();
        state.preferences.screenAwarenessConsented = true;
        state.preferences.assistantHasWorked = true;
        PendingThread typed = state.pendingThreads.front();
        typed.id = Uuid::random();
        typed.kind = "task";
        typed.personEntry = PersonTaskEntry({.addedAt = Date{1'700'000'000}, .evidenceFloor = Date{1'700'000'000}});
        typedTask = typed.id;
        state.pendingThreads.push_back(std::move(typed));
        rig.initialState = std::move(state);
        AppViewModel::Collaborators c = rig.collaborators();
        c.runner = [this](std::function<void()> job) { worker.post(std::move(job)); };
        c.stateFileRunner = [this](std::function<void()> job) {
            stateWorker.post([this, job = std::move(job)] {
                job();
                {
                    const std::lock_guard guard(lock);
                    ++filesWritten;
                }
                fileWritten.notify_all();
            });
        };
        rig.make(std::move(c));
        rig.model->persist();
        bytes = LocalStateStore::encode(rig.model->state());
    }

    int64_t written() {
        const std::lock_guard guard(lock);
        return filesWritten;
    }
    void waitForFile(int64_t before) {
        std::unique_lock guard(lock);
        fileWritten.wait(guard, [&] { return filesWritten > before; });
    }

    bool edit() { return rig.model->renameTypedTask(typedTask, "Call the printer shop " + std::to_string(++edits)); }

    // Until the edit's write and the queued database writes have ended and been handed back.
    void settle() {
        bool done = false;
        [](AppViewModel& model, bool& finished) -> MainTask<void> {
            co_await model.waitForPendingPersistence();
            finished = true;
        }(*rig.model, done).detach();
        while (!done) rig.executor.drainWaiting(1);
    }
};

Fixture& fixture() {
    static Fixture shared;
    return shared;
}

void BM_TaskEditMainThread(benchmark::State& run) {
    Fixture& f = fixture();
    for (auto _ : run) {
        if (!f.edit()) {
            run.SkipWithError("the edit was refused");
            break;
        }
        run.PauseTiming();
        f.settle();
        run.ResumeTiming();
    }
    run.counters["file_bytes"] = static_cast<double>(f.bytes.size());
}
BENCHMARK(BM_TaskEditMainThread)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_TaskEditUntilOnDisk(benchmark::State& run) {
    Fixture& f = fixture();
    for (auto _ : run) {
        const int64_t before = f.written();
        if (!f.edit()) {
            run.SkipWithError("the edit was refused");
            break;
        }
        f.waitForFile(before);
        run.PauseTiming();
        f.settle();
        run.ResumeTiming();
    }
    if (f.rig.model->persistenceErrorMessage()) run.SkipWithError("a write failed");
}
BENCHMARK(BM_TaskEditUntilOnDisk)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_RawWriteOfTheSameBytes(benchmark::State& run) {
    Fixture& f = fixture();
    const auto path = f.rig.folder.path() / "plain.json";
    for (auto _ : run) writeFileAtomically(path, f.bytes);
}
BENCHMARK(BM_RawWriteOfTheSameBytes)->Unit(benchmark::kMillisecond)->UseRealTime();

double threadSeconds() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

struct AgentFixture {
    testing::ViewModelRig rig;
    SerialQueue worker;
    SerialQueue stateWorker;
    std::shared_ptr<AgentBridge> bridge;
    // An open row off the To-do list, put on it and taken off again by turns.
    Uuid row = largeStateID(1, 1002);
    bool listed = false;

    AgentFixture() {
        const Date now = Date{std::floor(static_cast<double>(std::time(nullptr)))};
        rig.clock->set(now);
        TarvikState state = recentLargeState(500);
        const AgentCaller::App agent{.identity = "bench (/opt/bench)"};
        state.preferences.agentConnections = std::vector<AgentConnection>{
            {.identity = agent.identity, .displayName = "Bench agent", .canChangeTasks = true, .noAccess = false,
             .addedAt = Date{1'700'000'000}}};
        rig.initialState = std::move(state);
        AppViewModel::Collaborators c = rig.collaborators();
        c.runner = [this](std::function<void()> job) { worker.post(std::move(job)); };
        c.stateFileRunner = [this](std::function<void()> job) { stateWorker.post(std::move(job)); };
        AppViewModel& model = rig.make(std::move(c));
        bridge = std::make_shared<AgentBridge>(AgentBridge::Collaborators{
            .model = &model,
            .main = &rig.executor,
            .accounts = rig.memory,
            .runner = [this](std::function<void()> job) { worker.post(std::move(job)); },
            .identifyCaller =
                [agent](const AgentPeer&) {
                    return AgentCaller::Identification{AgentCaller::Identification::Kind::app, agent};
                },
            .now = [this] { return rig.clock->now(); },
        });
    }

    // The reply, once the change's write has come back to the main thread.
    bool change() {
        std::optional<std::string> replied;
        const AgentTool tool = listed ? AgentTool::removeFromTodo : AgentTool::addToTodo;
        listed = !listed;
        bridge->answer(AgentMessages::requestLine(tool, {{"id", row.text()}}), AgentPeer{.pid = 42},
                       [&replied](std::string line) { replied = std::move(line); });
        while (!replied) rig.executor.drainWaiting(1);
        return replied->find("\"error\"") == std::string::npos;
    }
};

void BM_AgentChangeMainThread(benchmark::State& run) {
    static AgentFixture f;
    for (auto _ : run) {
        const double before = threadSeconds();
        if (!f.change()) {
            run.SkipWithError("the change was refused");
            break;
        }
        run.SetIterationTime(threadSeconds() - before);
    }
}
BENCHMARK(BM_AgentChangeMainThread)->Unit(benchmark::kMillisecond)->UseManualTime();

}  // namespace
}  // namespace tarvik
