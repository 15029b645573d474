// The task list is rebuilt on every redraw of the task window: the shelf of a large state and
// the home page's entries (the To-do list, Recents and the recently closed rows).

#include <benchmark/benchmark.h>

#include "large_state.hpp"
#include "presentation/tasks/task_pages.hpp"
#include "presentation/tasks/task_shelf.hpp"

namespace tarvik {
namespace {

// The large state filed on a map of 8 areas, its 40 tracks each standing for a workstream.
TarvikState filedLargeState() {
    TarvikState state = largeState();
    for (int a = 1; a <= 8; ++a) state.workstreamMap.areas.push_back({"a" + std::to_string(a), "Area " + std::to_string(a)});
    for (size_t t = 0; t < state.tracks.size(); ++t) {
        const std::string id = "e" + std::to_string(t + 1);
        state.workstreamMap.workstreams.push_back(
            {.id = id, .title = "Workstream " + std::to_string(t), .shortName = "W" + std::to_string(t),
             .areaID = "a" + std::to_string(t % 8 + 1)});
        state.tracks[t].workstreamID = id;
    }
    for (size_t i = 0; i < state.pendingThreads.size(); ++i) state.pendingThreads[i].areaID = "a" + std::to_string(i % 8 + 1);
    for (size_t i = 1; i < state.pendingThreads.size(); i += 40) {
        state.closedTodoEntries.push_back({.threadID = state.pendingThreads[i].id, .closedAt = Date{1'700'050'000}});
    }
    return state;
}

void BM_ShelfAndHomeEntries(benchmark::State& bench) {
    const TarvikState state = filedLargeState();
    // Within three days of the newest rows, so Recents has rows to choose from.
    const Date now{1'700'000'000 + 2000 * 60.0 + 86400};
    const std::vector<ClosedRow> closedRows;
    size_t entries = 0;
    for (auto _ : bench) {
        const TaskShelf shelf = TasksPresentation::shelf(state, now, "UTC");
        const std::vector<RowEntry> todo = TaskPages::todoEntries(TasksPresentation::todoPairs(state, shelf), closedRows);
        const TaskPage recents = TaskPages::recentsPage(state, shelf, now, closedRows, std::nullopt);
        const std::vector<RecentlyClosedEntry> closed = TaskPages::recentlyClosed(state, shelf, closedRows);
        entries = todo.size() + recents.sections[0].entries.size() + closed.size();
        benchmark::DoNotOptimize(shelf);
    }
    bench.counters["entries"] = static_cast<double>(entries);
}
BENCHMARK(BM_ShelfAndHomeEntries)->Unit(benchmark::kMillisecond);

void BM_ShelfOnly(benchmark::State& bench) {
    const TarvikState state = filedLargeState();
    const Date now{1'700'000'000 + 2000 * 60.0 + 86400};
    for (auto _ : bench) benchmark::DoNotOptimize(TasksPresentation::shelf(state, now, "UTC"));
}
BENCHMARK(BM_ShelfOnly)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace tarvik
