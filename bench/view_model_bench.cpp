// One task edit on a state of 2,000 rows (3.7 MB on disk): how long the main thread is blocked
// (the edit saves state.json before it returns, so this is also the time until the file is safely
// on disk), beside writing the same bytes with the same fsync sequence.

#include <benchmark/benchmark.h>

#include <string>

#include "foundation/executor.hpp"
#include "foundation/files.hpp"
#include "large_state.hpp"
#include "support/view_model_rig.hpp"

namespace tarvik {
namespace {

struct Fixture {
    testing::ViewModelRig rig;
    // The database writes run on a worker, as in the application.
    SerialQueue worker;
    Uuid typedTask;
    std::string bytes;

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
        rig.make(std::move(c));
        rig.model->persist();
        bytes = LocalStateStore::encode(rig.model->state());
    }

    // Lets the queued database writes finish outside the measured time.
    void settle() {
        while (rig.model->state().pendingThreads.size() > 0 && rig.executor.drainWaiting(0.05) > 0) {
        }
    }
};

Fixture& fixture() {
    static Fixture shared;
    return shared;
}

void BM_TaskEdit(benchmark::State& run) {
    Fixture& f = fixture();
    int64_t edit = 0;
    for (auto _ : run) {
        if (!f.rig.model->renameTypedTask(f.typedTask, "Call the printer shop " + std::to_string(++edit))) {
            run.SkipWithError("the edit was not saved");
            break;
        }
        run.PauseTiming();
        f.settle();
        run.ResumeTiming();
    }
    run.counters["file_bytes"] = static_cast<double>(f.bytes.size());
}
BENCHMARK(BM_TaskEdit)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_RawWriteOfTheSameBytes(benchmark::State& run) {
    Fixture& f = fixture();
    const auto path = f.rig.folder.path() / "plain.json";
    for (auto _ : run) writeFileAtomically(path, f.bytes);
}
BENCHMARK(BM_RawWriteOfTheSameBytes)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
}  // namespace tarvik
