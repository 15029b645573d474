#include "background/background_pass_runners.hpp"

#include "background/background_engine_pass.hpp"

namespace tarvik {

BackgroundPassRunners::BackgroundPassRunners(BackgroundPassRunnerDependencies dependencies)
    : viewModel_(std::move(dependencies.viewModel)),
      store_(std::move(dependencies.store)),
      clock_(std::move(dependencies.clock)),
      monotonic_(std::move(dependencies.monotonic)),
      main_(dependencies.main),
      runBlocking_(std::move(dependencies.runBlocking)),
      backgroundWindows_(std::move(dependencies.backgroundWindows)),
      timeZone_(std::move(dependencies.timeZone)) {}

MainTask<bool> BackgroundPassRunners::recover(std::exception_ptr error) {
    return recoverAfterBackgroundFailure(viewModel_, std::move(error), clock_->now());
}

void BackgroundPassRunners::recordPass(AnalyticsEnginePass pass, double startedAt, int64_t rows,
                                       AnalyticsEngineOutcome outcome, std::optional<AnalyticsPromptSize> prompt) {
    const std::shared_ptr<BackgroundRunnerViewModel> viewModel = viewModel_.lock();
    if (!viewModel) return;
    const std::shared_ptr<AnalyticsSink> sink = viewModel->analytics();
    recordEnginePass(sink.get(), viewModel->state().preferences, pass, monotonic_->seconds() - startedAt, rows, outcome,
                     prompt);
}

}  // namespace tarvik
