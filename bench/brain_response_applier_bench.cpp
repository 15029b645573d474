// Applying a task-pass answer of 50 changes (importance, postponements, revisions, closes and
// new rows) to a state of 2,000 rows.

#include <benchmark/benchmark.h>

#include "support/state_samples.hpp"
#include "taskpass/brain_response_applier.hpp"

namespace tarvik {
namespace {

const Date now{1'700'100'000};

struct Fixture {
    TarvikState state;
    BrainResponse answer;
    MemoryEvidenceContext context;

    Fixture() {
        for (int i = 0; i < 2000; ++i) {
            PendingThread row = testing::sampleRow("Row " + std::to_string(i),
                                                   i % 2 ? ThreadStatus::pending : ThreadStatus::resolved);
            row.sourceObservationIDs = {"o" + std::to_string(i)};
            state.pendingThreads.push_back(std::move(row));
        }
        Account account;
        account.id = "a1";
        account.windowStart = Date{1'700'090'000};
        account.windowEnd = Date{1'700'090'600};
        account.title = "Window";
        account.markdown = "Worked on several rows";
        context.accounts = {{"a1", account}};
        WorkPresentation presentation;
        presentation.summary = "Revised summary";
        presentation.whoseMove = WhoseMove::me;
        const ThreadChangeAction actions[] = {ThreadChangeAction::setHighImportance, ThreadChangeAction::postpone,
                                              ThreadChangeAction::revise, ThreadChangeAction::resolve};
        for (int i = 0; i < 40; ++i) {
            const PendingThread& row = state.pendingThreads[static_cast<size_t>(2 * i * 20 + 1)];
            ThreadChange change = ThreadChange::of(row.id.text(), actions[i % 4]);
            change.sourceObservationIDs = std::vector<std::string>{"a1"};
            if (change.action == ThreadChangeAction::revise) {
                change.title = "Revised " + std::to_string(i);
                change.presentation = presentation;
            }
            answer.threadChanges.push_back(change);
            answer.decisionAudits.push_back({row.id.text(), {"a1"}, ReconciliationDisposition::revised, "r"});
        }
        for (int i = 0; i < 10; ++i) {
            DetectedThread detection;
            detection.id = Uuid::random().text();
            detection.kind = "work";
            detection.title = "New work " + std::to_string(i);
            detection.presentation = presentation;
            detection.expectedMinutes = 30;
            detection.sourceObservationIDs = std::vector<std::string>{"a1"};
            detection.evidenceBasis = "work_observed";
            answer.detectedThreads.push_back(detection);
        }
    }
};

void ApplyTaskPassAnswer(benchmark::State& run) {
    static const Fixture fixture;
    BrainResponseApplier::Call call;
    call.source = "screen-observation";
    call.now = now;
    call.rowTimesFromCitedAccounts = true;
    call.isBackgroundResponse = true;
    call.allowsTrackChanges = true;
    size_t applied = 0;
    for (auto _ : run) {
        const BrainResponseApplication result = BrainResponseApplier().apply(fixture.answer, fixture.state, call, fixture.context);
        applied = result.appliedChanges.size();
        benchmark::DoNotOptimize(applied);
    }
    run.counters["applied_changes"] = static_cast<double>(applied);
}
BENCHMARK(ApplyTaskPassAnswer)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace tarvik
