#pragma once

// The application's main loop. Once started it polls, sleeps the poll interval on a timer,
// runs the periodic tick and polls again. One poll, in a fixed order: housekeeping, the capture
// gate, the read of the frontmost window, storing what was read under the current
// evidence-delivery generation, the screen-reading status, the derivation of activity episodes
// and segments, the sweep of background windows, the repair of captures gone silent, and the
// hand-over to the background scheduler. Polls never overlap: a poll asked for while one runs
// is coalesced into one more. Everything runs on the main executor and never blocks it.

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

#include "activity/activity_segmenter.hpp"
#include "activity/capture_loop_hooks.hpp"
#include "activity/screen_runtime_state.hpp"
#include "capture/capture_silence_watch.hpp"
#include "capture/current_screen_context.hpp"
#include "capture/observation_providing.hpp"
#include "foundation/clock.hpp"
#include "foundation/main_task.hpp"
#include "foundation/timer_service.hpp"

namespace tarvik {

struct ActivityMonitorDependencies {
    // A poll does nothing once the view model is gone.
    std::weak_ptr<CaptureLoopViewModel> viewModel{};
    std::shared_ptr<ObservationProviding> observer{};
    std::shared_ptr<CaptureLoopStoring> memoryStore{};
    // None: no background sweep and no hand-over.
    std::shared_ptr<CaptureLoopBackgroundWork> backgroundWork{};
    // The executor the monitor lives on, and must outlive it.
    MainExecutor* main = nullptr;
    // Where reads and database calls run.
    BlockingWorkRunner runBlocking{};
    std::shared_ptr<TimerService> timer{};
    std::shared_ptr<WallClock> clock{};
    // Ids of derived activity records; a fresh UUID text when empty.
    std::function<std::string()> makeID{};
};

class ActivityMonitor : public std::enable_shared_from_this<ActivityMonitor> {
public:
    static constexpr double defaultPollInterval = 15;
    static constexpr double seenObservationRetention = 3600;
    static constexpr double boundaryLookBack = 1200;

    // `pollInterval` is kept within 15…30 seconds (not a number gives 15).
    static std::shared_ptr<ActivityMonitor> make(ActivityMonitorDependencies dependencies, double pollInterval,
                                                 double permissionDenialConfirmationDelay = 2);
    static double clampedPollInterval(double seconds);
    // TARVIK_POLL_INTERVAL_SECONDS as written (null when unset): a decimal number, else 15;
    // unclamped.
    static double pollIntervalSetting(const char* environmentValue);

    ~ActivityMonitor();
    ActivityMonitor(const ActivityMonitor&) = delete;
    ActivityMonitor& operator=(const ActivityMonitor&) = delete;

    // Starts the loop unless it runs: the first poll at once, then one poll-interval sleep, the
    // tick and a poll, for as long as it runs. The loop keeps the monitor alive until stop().
    void start();
    // Runs one poll now, or asks the running poll for one more and returns at once.
    MainTask<void> poll();
    // Stops the loop and the background work; a poll in progress ends at its next check.
    void stop();
    // The screen-reading runtime state for the view model's runtime snapshot.
    MainTask<ScreenRuntimeState> screenRuntimeState();

    // Runs after every sleep, before the next poll.
    void setOnPeriodicTick(std::function<void()> tick) { onPeriodicTick_ = std::move(tick); }
    // Fed with the person's interactions by the application; main thread only.
    CaptureSilenceWatch& captureSilenceWatch() { return captureSilenceWatch_; }
    // The time of the latest poll; any thread.
    Date polledClock() const;

    double pollInterval() const { return pollInterval_; }
    bool isRunning() const { return loopRunning_; }
    bool isPolling() const { return isPolling_; }
    CompanionScreenAvailability currentScreenAvailability() const { return currentScreenAvailability_; }
    const std::optional<CurrentScreenContext>& currentScreenContext() const { return currentScreenContext_; }
    std::optional<Date> lastSuccessfulCaptureAt() const { return lastSuccessfulCaptureAt_; }
    // Compares the capture policy's revision with the last one seen; on a change forgets the
    // current screen and the background windows. Answers whether it changed. Also run by a
    // background sweep that finds the policy changed under it.
    bool reconcileCapturePolicy();

private:
    ActivityMonitor(ActivityMonitorDependencies dependencies, double pollInterval, double permissionDenialConfirmationDelay);

    // The work must capture only pointers, references and plain values (see runBlocking).
    template <class F>
    auto blocking(F work) {
        return runBlocking(runBlocking_, *main_, std::move(work));
    }
    // The full type name of a failure, which the log names instead of its (private) text.
    static std::string errorTypeName(const std::exception_ptr& error);
    bool stopped(const std::stop_token& cancel) const { return isStopped_ || cancel.stop_requested(); }

    MainTask<void> runLoop(std::stop_token cancel);
    MainTask<void> activateEvidenceGeneration();
    MainTask<void> performPollGuarded(std::stop_token cancel);
    MainTask<void> performPoll(std::stop_token cancel);
    MainTask<void> captureNotAllowed(CaptureLoopViewModel& viewModel);
    // Each answers whether the poll goes on to the background sweep.
    MainTask<bool> capture(std::shared_ptr<CaptureLoopViewModel> viewModel, Date now,
                           std::optional<std::string> generation, std::stop_token cancel);
    MainTask<bool> readFailure(std::shared_ptr<CaptureLoopViewModel> viewModel, std::exception_ptr error,
                               std::optional<Date> previousObservationAt, Date now, std::stop_token cancel);
    void backgroundSweep(CaptureLoopViewModel& viewModel, Date now);
    MainTask<void> handOver(Date now, bool capturing);
    void commitAvailability(CompanionScreenAvailability availability);
    void publishStatus(ObservationStatus status);
    uint64_t policyRevisionNow(const CaptureLoopViewModel& viewModel) const;
    MainTask<void> deriveActivityStructure(std::vector<Observation> fresh, std::optional<CurrentScreenContext> foreground,
                                           Date now);
    std::vector<ActivityEvidence> recordedBoundaries(std::optional<Date> since, Date now);

    // Housekeeping, at fixed points of a poll.
    MainTask<void> pruneHistoryIfNeeded(int64_t retentionDays, std::optional<Date> accountBackfillCompletedAt, Date now);
    MainTask<void> demoteDisplacedWorkIfNeeded(Date now, std::stop_token cancel);
    MainTask<void> restoreObservationHashesIfNeeded();
    MainTask<void> confirmAccessibilityPermissionDenial(std::optional<Date> previousObservationAt, std::stop_token cancel);
    void suspendWatchChecks();
    void repairSilentCapture(Date now);

    std::weak_ptr<CaptureLoopViewModel> viewModel_;
    std::shared_ptr<ObservationProviding> observer_;
    std::shared_ptr<CaptureLoopStoring> memoryStore_;
    std::shared_ptr<CaptureLoopBackgroundWork> backgroundWork_;
    MainExecutor* main_;
    BlockingWorkRunner runBlocking_;
    std::shared_ptr<TimerService> timer_;
    std::shared_ptr<WallClock> clock_;
    double pollInterval_;
    double permissionDenialConfirmationDelay_;

    std::function<void()> onPeriodicTick_;
    // Requested by stop(): ends the loop, its sleep and the polls it started.
    std::stop_source run_;
    bool loopRunning_ = false;
    bool isPolling_ = false;
    bool needsAnotherPoll_ = false;
    bool isStopped_ = false;
    std::optional<std::string> activatedEvidenceGeneration_;
    mutable std::mutex polledClockLock_;
    Date polledClock_;
    std::optional<uint64_t> capturePolicyRevision_;
    bool capturePolicyNeedsFreshRead_ = false;
    std::optional<CurrentScreenContext> currentScreenContext_;
    CompanionScreenAvailability currentScreenAvailability_ = CompanionScreenAvailability::temporarilyUnavailable;
    std::optional<Date> lastSuccessfulCaptureAt_;
    CaptureSilenceWatch captureSilenceWatch_;
    std::map<std::string, Date> seenObservationIDs_;
    bool restoredObservationHashes_ = false;
    std::optional<Date> lastPrunedAt_;
    std::optional<Date> lastStalenessSweepAt_;
    ActivitySegmenter segmenter_;
    std::optional<Date> lastDerivedActivityAt_;
    bool hasSettledPreviousCaptureSession_ = false;
};

}  // namespace tarvik
