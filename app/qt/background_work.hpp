#pragma once

// The background work start-up builds over the view model: its background host, the scheduler's
// and runners' view of it, the reasoning scheduler with the row-review rounds, the work-log
// runners with the task pass and the two reviews as their others, and the sweep of the other
// applications' windows, which the capture loop hands over to and which hands over to the
// scheduler. Main thread.

#include <memory>
#include <string>

#include "foundation/calendar.hpp"
#include "activity/capture_loop_hooks.hpp"
#include "background/background_windows.hpp"
#include "background/reasoning_scheduler.hpp"
#include "background_view_model.hpp"
#include "memory/memory_store.hpp"
#include "viewmodel/app_view_model.hpp"
#include "viewmodel/app_view_model_background.hpp"

namespace tarvik {

struct BackgroundWorkDependencies {
    std::shared_ptr<AppViewModel> viewModel{};
    std::shared_ptr<MemoryStore> memoryStore{};
    // What the sweep stores through; the capture loop shares it.
    std::shared_ptr<CaptureLoopStoring> captureStore{};
    // Reads the other windows; none starts no sweep.
    std::shared_ptr<BackgroundObservationProviding> observer{};
    std::shared_ptr<WallClock> clock{};
    // Times the model calls for analytics.
    std::shared_ptr<MonotonicClock> monotonic = std::make_shared<SystemMonotonicClock>();
    // The executor everything here lives on, and must outlive it.
    MainExecutor* main = nullptr;
    // Where model passes, watch checks and their store calls run.
    BlockingWorkRunner runBlocking{};
    AccountCalendar calendar{};
    // Where accounts and the scheduler read the current time zone, at each use.
    calendar::TimeZoneSource timeZone{};
    // The work log's window length and write grace; tests that walk the whole application
    // shorten them.
    double accountWindowDuration = ReasoningScheduler::windowDuration;
    double accountWriteGrace = ReasoningScheduler::writeGrace;
};

struct BackgroundWork {
    // Keeps the view model alive; the hooks below hold it and the view model weakly.
    std::shared_ptr<AppViewModelBackground> host;
    std::shared_ptr<BackgroundViewModel> viewModel;
    std::shared_ptr<ReasoningScheduler> scheduler;
    // The capture loop's background work.
    std::shared_ptr<BackgroundWindows> windows;

    static BackgroundWork make(BackgroundWorkDependencies dependencies);
};

}  // namespace tarvik
