// One task edit on a state of 2,000 rows (3.7 MB on disk): how long the main thread is blocked
// (the edit returns once its state is in effect and handed to the state-file writer), and how long
// until the file is safely on disk, beside writing the same bytes with the same fsync sequence.

#include <benchmark/benchmark.h>

#include <condition_variable>
#include <mutex>
#include <string>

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

}  // namespace
}  // namespace tarvik
