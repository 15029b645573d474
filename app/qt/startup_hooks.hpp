#pragma once

// The callbacks start-up hands to the view model that do more than forward one call. Each holds
// what it serves as start-up decides (the view model weakly, shared services strongly) and, once
// its object is gone or the application quits, does nothing or answers neutrally. The blocking
// ones are run by the view model on its worker pool, never on the main thread.

#include <functional>
#include <memory>
#include <stop_token>
#include <string>
#include <vector>

#include "activity/activity_event_recorder.hpp"
#include "activity/activity_monitor.hpp"
#include "background/background_windows.hpp"
#include "activity/input_activity_event_source.hpp"
#include "capture/background_observation_batch.hpp"
#include "capture/capture_policy.hpp"
#include "capture/observation_providing.hpp"
#include "foundation/clock.hpp"
#include "foundation/executor.hpp"
#include "foundation/http.hpp"
#include "home/contact_ask.hpp"
#include "viewmodel/app_view_model.hpp"
#include "background_view_model.hpp"

namespace tarvik::StartupHooks {

// One attempt to post a contact answer to `endpoint`. The quit cuts a send in flight short; the
// answer then stays pending for the next launch.
std::function<ContactDelivery::Outcome(const ContactSubmission&)> contactDelivery(std::string endpoint,
                                                                                 std::shared_ptr<HttpSession> session,
                                                                                 std::stop_token quit);

// The first look's read of the other applications' open windows under a policy, at the time of
// the read, in the observer's order. The observer's failure is passed on; the quit stops a read.
std::function<std::vector<BackgroundWindowSnapshot>(const ObservationCapturePolicy&)> openWindowsReader(
    std::shared_ptr<BackgroundObservationProviding> observer, std::shared_ptr<WallClock> clock, std::stop_token quit);

// What the view model runs once nothing holds screen reading back: a main-thread job that starts
// the recorder, and through it every event source, then publishes whether input is recorded
// (nothing to publish once the view model is gone). Nothing starts once the quit has begun.
std::function<void()> activityRecordingStart(MainExecutor& main, std::weak_ptr<AppViewModel> model,
                                             std::shared_ptr<ActivityEventRecorder> recorder,
                                             std::shared_ptr<InputActivityEventSource> input, std::stop_token quit);

// The activity monitor's periodic tick: starts one upkeep job and returns at once. The job runs
// the backup that is due, hands its status to the view model on the main thread (when the view
// model still exists) and then prunes the Codex session files. Jobs of consecutive ticks are not
// tracked: the backup and the pruning serialise their own work.
std::function<void()> periodicTick(BlockingWorkRunner upkeep, MainExecutor& main, std::weak_ptr<AppViewModel> model,
                                   std::function<CompanionSubsystemStatus()> backUp,
                                   std::function<void()> pruneSessions);

// The chat's hooks: the capture loop's screen runtime state, the background watches' stop and
// restart, and the account catch-up's progress. Each holds its object weakly and, once it is
// gone, answers none, stops or restarts nothing.
void installChatHooks(AppViewModel& model, std::weak_ptr<ActivityMonitor> monitor,
                      std::weak_ptr<BackgroundWindows> windows, std::weak_ptr<BackgroundViewModel> background);

}  // namespace tarvik::StartupHooks
