#include "background_work.hpp"

#include "background/background_pass_runners.hpp"
#include "background/row_review_rounds.hpp"
#include "background/work_log_runners.hpp"

namespace tarvik {

BackgroundWork BackgroundWork::make(BackgroundWorkDependencies dependencies) {
    BackgroundWork work;
    work.host = std::make_shared<AppViewModelBackground>(
        dependencies.viewModel,
        [model = std::weak_ptr(dependencies.viewModel)] {
            const std::shared_ptr<AppViewModel> owner = model.lock();
            return owner ? owner->brain() : nullptr;
        },
        *dependencies.main, dependencies.memoryStore);
    work.host->installCaptureLoopHooks();
    work.viewModel = std::make_shared<BackgroundViewModel>(dependencies.viewModel, work.host);

    const auto windowsLink = std::make_shared<TaskPassWindowsLink>();
    BackgroundPassRunnerDependencies passDependencies;
    passDependencies.viewModel = work.viewModel;
    passDependencies.store = dependencies.memoryStore;
    passDependencies.clock = dependencies.clock;
    passDependencies.monotonic = dependencies.monotonic;
    passDependencies.main = dependencies.main;
    passDependencies.runBlocking = dependencies.runBlocking;
    passDependencies.backgroundWindows = windowsLink;
    passDependencies.timeZone = dependencies.timeZone;

    WorkLogRunnerDependencies runnerDependencies;
    runnerDependencies.viewModel = work.viewModel;
    runnerDependencies.store = dependencies.memoryStore;
    runnerDependencies.clock = dependencies.clock;
    runnerDependencies.main = dependencies.main;
    runnerDependencies.runBlocking = dependencies.runBlocking;
    runnerDependencies.timeZone = dependencies.timeZone;
    runnerDependencies.monotonic = dependencies.monotonic;
    runnerDependencies.others = std::make_shared<BackgroundPassRunners>(std::move(passDependencies));

    ReasoningSchedulerDependencies schedulerDependencies;
    schedulerDependencies.viewModel = work.viewModel;
    schedulerDependencies.store = std::make_shared<MemoryReasoningSchedulerStore>(dependencies.memoryStore);
    schedulerDependencies.runners = std::make_shared<WorkLogRunners>(std::move(runnerDependencies));
    schedulerDependencies.rowReviews = std::make_shared<RowReviewRounds>();
    schedulerDependencies.clock = dependencies.clock;
    schedulerDependencies.main = dependencies.main;
    schedulerDependencies.runBlocking = dependencies.runBlocking;
    schedulerDependencies.calendar = dependencies.calendar;
    schedulerDependencies.followedTimeZone = dependencies.timeZone;
    schedulerDependencies.memory = dependencies.memoryStore;
    schedulerDependencies.accountBackfill = std::make_shared<AccountBackfill>();
    schedulerDependencies.windowDuration = dependencies.accountWindowDuration;
    schedulerDependencies.writeGrace = dependencies.accountWriteGrace;
    work.scheduler = ReasoningScheduler::make(std::move(schedulerDependencies));

    BackgroundWindowsDependencies windowsDependencies;
    windowsDependencies.viewModel = work.host;
    windowsDependencies.observer = std::move(dependencies.observer);
    windowsDependencies.memoryStore = std::move(dependencies.captureStore);
    windowsDependencies.scheduler = work.scheduler;
    windowsDependencies.clock = dependencies.clock;
    windowsDependencies.main = dependencies.main;
    windowsDependencies.runBlocking = dependencies.runBlocking;
    work.windows = BackgroundWindows::make(std::move(windowsDependencies));
    windowsLink->attach(work.windows);
    return work;
}

}  // namespace tarvik
