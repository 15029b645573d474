// Loading and saving a large state file, beside reading and writing the same bytes with the same
// fsync sequence, so the difference is what encoding and decoding cost.

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "support/temp_data_folder.hpp"
#include "foundation/files.hpp"
#include "model/local_state_store.hpp"
#include "large_state.hpp"

namespace tarvik {
namespace {

struct Fixture {
    testing::TempDataFolder folder;
    LocalStateStore store{folder.path() / "Tarvik" / "state.json"};
    TarvikState state = largeState();
    std::string bytes = LocalStateStore::encode(state);

    Fixture() { store.save(state); }
};

Fixture& fixture() {
    static Fixture shared;
    return shared;
}

void BM_SaveState(benchmark::State& run) {
    Fixture& f = fixture();
    for (auto _ : run) f.store.save(f.state);
    run.SetBytesProcessed(static_cast<int64_t>(run.iterations() * f.bytes.size()));
    run.counters["file_bytes"] = static_cast<double>(f.bytes.size());
}
BENCHMARK(BM_SaveState)->Unit(benchmark::kMillisecond);

// A save after one row changed: the other rows' text is kept from the save before.
void BM_SaveAfterOneRowEdit(benchmark::State& run) {
    Fixture& f = fixture();
    TarvikState state = f.state;
    f.store.save(state);
    int64_t edit = 0;
    for (auto _ : run) {
        state.pendingThreads[1000].title = "Follow up on the renamed thread " + std::to_string(++edit);
        f.store.save(state);
    }
    run.SetBytesProcessed(static_cast<int64_t>(run.iterations() * f.bytes.size()));
}
BENCHMARK(BM_SaveAfterOneRowEdit)->Unit(benchmark::kMillisecond);

void BM_WriteSameBytes(benchmark::State& run) {
    Fixture& f = fixture();
    const auto path = f.folder.path() / "plain.json";
    for (auto _ : run) writeFileAtomically(path, f.bytes);
    run.SetBytesProcessed(static_cast<int64_t>(run.iterations() * f.bytes.size()));
}
BENCHMARK(BM_WriteSameBytes)->Unit(benchmark::kMillisecond);

void BM_LoadState(benchmark::State& run) {
    Fixture& f = fixture();
    f.store.save(f.state);
    for (auto _ : run) benchmark::DoNotOptimize(f.store.load());
    run.SetBytesProcessed(static_cast<int64_t>(run.iterations() * f.bytes.size()));
}
BENCHMARK(BM_LoadState)->Unit(benchmark::kMillisecond);

void BM_ReadSameBytes(benchmark::State& run) {
    Fixture& f = fixture();
    for (auto _ : run) benchmark::DoNotOptimize(readFile(f.store.fileURL()));
    run.SetBytesProcessed(static_cast<int64_t>(run.iterations() * f.bytes.size()));
}
BENCHMARK(BM_ReadSameBytes)->Unit(benchmark::kMillisecond);

void BM_EncodeOnly(benchmark::State& run) {
    Fixture& f = fixture();
    for (auto _ : run) benchmark::DoNotOptimize(LocalStateStore::encode(f.state));
}
BENCHMARK(BM_EncodeOnly)->Unit(benchmark::kMillisecond);

void BM_DecodeOnly(benchmark::State& run) {
    Fixture& f = fixture();
    for (auto _ : run) benchmark::DoNotOptimize(LocalStateStore::decode(f.bytes));
}
BENCHMARK(BM_DecodeOnly)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace tarvik
