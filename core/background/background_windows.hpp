#pragma once

// The windows of the person's other applications, beside the reasoning scheduler: after each
// poll's foreground capture one sweep at a time reads them, stores their new readings while
// capture is still allowed under the same policy and evidence generation, keeps the latest
// snapshot of each window (at most 200), records text changes in the digest for the next task
// pass, and matches the watches of long-running tasks against what it saw. A watched window
// whose text changed is checked by the brain, one check at a time; a finished or failed task
// leaves a verdict fact in the state. Watches live in memory only. Main thread only.
//
// It is the capture loop's background work: the poll's hand-over and stop go on to the
// scheduler it is given.

#include <cstdint>
#include <exception>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <stop_token>
#include <string>
#include <vector>

#include "activity/capture_loop_hooks.hpp"
#include "background/background_change_digest.hpp"
#include "background/background_task_watch.hpp"
#include "background/watch_completion.hpp"
#include "brain/brain_response.hpp"
#include "brain/brain_serving.hpp"
#include "capture/current_screen_context.hpp"
#include "capture/observation_providing.hpp"
#include "foundation/clock.hpp"
#include "foundation/executor.hpp"
#include "foundation/main_task.hpp"

namespace tarvik {

class ActivityMonitor;

// What the sweep and the watch checks read of the view model; main thread.
class BackgroundWindowsViewModel {
public:
    virtual ~BackgroundWindowsViewModel() = default;
    virtual const TarvikState& state() const = 0;
    virtual bool shouldCaptureObservations(Date at) = 0;
    virtual ObservationCapturePolicy observationCapturePolicy(Date at) = 0;
    virtual std::optional<std::string> evidenceDeliveryGeneration() const = 0;
    virtual std::shared_ptr<const CapturePolicySnapshot> capturePolicySnapshot() const = 0;
    virtual std::optional<CompanionScreenAvailability> screenReadingHold() const = 0;
    virtual void reportBackgroundError(std::exception_ptr error) = 0;
    // None while no assistant can be used.
    virtual std::shared_ptr<BrainServing> brain() const = 0;
    // True while the person's chat request is being answered.
    virtual bool isThinking() const = 0;
    // Keeps a watch's outcome for the next task pass, and saves.
    virtual void recordWatchVerdict(const WatchVerdictFact& verdict) = 0;
};

// What the sweep and the watch checks read of the capture loop; main thread.
class BackgroundWindowsCaptureLoop {
public:
    virtual ~BackgroundWindowsCaptureLoop() = default;
    virtual CompanionScreenAvailability currentScreenAvailability() const = 0;
    // The frontmost window's last reading.
    virtual std::optional<CurrentScreenContext> currentScreenContext() const = 0;
    // Brings the loop's capture-policy state up to date (which forgets the background windows
    // when the policy changed).
    virtual void reconcileCapturePolicy() = 0;
};

// The activity monitor as the background windows see it.
std::shared_ptr<BackgroundWindowsCaptureLoop> captureLoopOf(std::weak_ptr<ActivityMonitor> monitor);

// What a task pass uses of the background windows; main thread.
class TaskPassBackgroundWindows {
public:
    virtual ~TaskPassBackgroundWindows() = default;
    // The changes to show the next task pass (see BackgroundChangeDigestBuffer::digest).
    virtual std::vector<BackgroundChangeDigestEntry> backgroundChangeDigest() const = 0;
    // After the pass's answer was applied: forgets the changes it showed.
    virtual void consumeBackgroundChanges(const std::set<std::string>& entryIDs) = 0;
    // Makes the watches the answer proposes, against the changes sent with the pass.
    virtual void applyBackgroundActions(const BrainResponse& response,
                                        const std::vector<BackgroundChangeDigestEntry>& sentChanges, Date now) = 0;
};

struct BackgroundWindowsDependencies {
    // Nothing is stored, checked or recorded once the view model is gone.
    std::weak_ptr<BackgroundWindowsViewModel> viewModel{};
    // Without one no sweep starts.
    std::shared_ptr<BackgroundObservationProviding> observer{};
    std::shared_ptr<CaptureLoopStoring> memoryStore{};
    // The poll's hand-over and stop go on to it; may be absent.
    std::shared_ptr<CaptureLoopBackgroundWork> scheduler{};
    std::shared_ptr<WallClock> clock{};
    // The executor the windows live on, and must outlive them.
    MainExecutor* main = nullptr;
    // Where reads, stores and model calls run.
    BlockingWorkRunner runBlocking{};
    // Ids of new watches and checks; random when empty.
    std::function<Uuid()> makeID{};
};

class BackgroundWindows final : public CaptureLoopBackgroundWork,
                                public TaskPassBackgroundWindows,
                                public std::enable_shared_from_this<BackgroundWindows> {
public:
    static constexpr size_t maximumRememberedWindows = 200;

    static std::shared_ptr<BackgroundWindows> make(BackgroundWindowsDependencies dependencies);

    // Set once the loop exists; until then the screen counts as unlocked with no reading.
    void setCaptureLoop(std::shared_ptr<BackgroundWindowsCaptureLoop> loop) { captureLoop_ = std::move(loop); }

    // CaptureLoopBackgroundWork.
    // Starts a sweep unless one runs or there is no observer.
    void startBackgroundSweep(const ObservationCapturePolicy& policy, Date now,
                              const std::optional<std::string>& generation) override;
    void cancelBackgroundSweep() override;
    std::vector<Observation> takePendingBackgroundObservations() override;
    // Puts the window under check back in the queue (while its watch exists) and cancels the check.
    void suspendWatchChecks() override;
    void forgetBackgroundWindows() override;
    std::vector<BackgroundWatchRuntimeItem> activeWatches() const override;
    MainTask<void> handOver(Date now, bool capturing) override;
    // Cancels the sweep and the running check and empties the queue; the watches stay.
    void stop() override;

    // TaskPassBackgroundWindows.
    std::vector<BackgroundChangeDigestEntry> backgroundChangeDigest() const override { return digest_.digest(); }
    void consumeBackgroundChanges(const std::set<std::string>& entryIDs) override { digest_.consume(entryIDs); }
    // Nothing while the screen is locked or the view model is gone.
    void applyBackgroundActions(const BrainResponse& response, const std::vector<BackgroundChangeDigestEntry>& sentChanges,
                                Date now) override;

    // A chat answer's stop: the watch removed (with its queued and running check), or none.
    std::optional<BackgroundTaskWatch> stopBackgroundWatch(const Uuid& id);
    // Undoing a stop: puts the watch back unchanged, unless reading is held, paused or the screen
    // locked, its time is up, another watch has its window, the window was not in the last sweep
    // nor in front, or its application is now blocked. Answers whether it did.
    bool restoreBackgroundWatch(const BackgroundTaskWatch& watch);

    bool isSweeping() const { return sweep_.has_value(); }
    bool isCheckingWatch() const { return activeWatchCheck_.has_value(); }
    const BackgroundChangeDigestBuffer& changeDigest() const { return digest_; }
    const std::set<std::string>& currentBackgroundWindowIDs() const { return currentBackgroundWindowIDs_; }
    const std::optional<std::string>& lastForegroundWindowID() const { return lastForegroundWindowID_; }
    const std::map<std::string, BackgroundWindowSnapshot>& latestBackgroundWindowsByID() const {
        return latestBackgroundWindowsByID_;
    }
    const std::map<Uuid, BackgroundTaskWatch>& backgroundWatches() const { return backgroundWatches_; }
    const std::map<Uuid, BackgroundWindowSnapshot>& pendingWatchChecks() const { return pendingWatchChecks_; }

private:
    explicit BackgroundWindows(BackgroundWindowsDependencies dependencies);

    struct Sweep {
        Uuid id{};
        std::stop_source cancel{};
    };
    struct ActiveWatchCheck {
        Uuid token{};
        Uuid watchID{};
        BackgroundWindowSnapshot window{};
        std::stop_source cancel{};
    };

    Date now() const { return clock_->now(); }
    Uuid newID() const { return makeID_ ? makeID_() : Uuid::random(); }
    CompanionScreenAvailability screenAvailability() const;
    void reconcileCapturePolicy();
    uint64_t policyRevisionNow(const BackgroundWindowsViewModel& viewModel) const;
    static bool blocks(const ObservationCapturePolicy& policy, int32_t processIdentifier, const std::string& appName,
                       const std::optional<std::string>& bundleIdentifier);

    // The sweep.
    static MainTask<void> runSweep(std::weak_ptr<BackgroundWindows> weak, Uuid id, ObservationCapturePolicy policy,
                                   Date now, std::optional<std::string> generation, std::stop_token cancel);
    MainTask<void> storeBackgroundBatch(BackgroundObservationBatch batch, Uuid id,
                                        std::optional<std::string> generation, uint64_t revision, std::stop_token cancel);
    void finishBackgroundSweep(const Uuid& id);
    void forgetOldestBackgroundWindows();

    // The watches.
    std::vector<Uuid> watchOrder() const;
    void synchronizeBackgroundWatches(const BackgroundObservationBatch& batch,
                                      const std::vector<BackgroundWindowSnapshot>& validWindows,
                                      const ObservationCapturePolicy& policy, Date now);
    void dropWatch(const Uuid& id);
    void startNextWatchCheckIfNeeded();
    static MainTask<void> runWatchCheck(std::weak_ptr<BackgroundWindows> weak, Uuid token, BackgroundTaskWatch watch,
                                        BackgroundWindowSnapshot window, std::shared_ptr<BrainServing> brain,
                                        std::stop_token cancel);
    void finishWatchCheck(const Uuid& token, const WatchCompletionResponse& response);
    void abandonWatchCheck(const Uuid& token);
    void cancelActiveWatchCheck(const Uuid& watchID, bool requeue);
    bool readingAllowsChecks(const BackgroundWindowsViewModel& viewModel) const;

    std::weak_ptr<BackgroundWindowsViewModel> viewModel_;
    std::shared_ptr<BackgroundObservationProviding> observer_;
    std::shared_ptr<CaptureLoopStoring> memoryStore_;
    std::shared_ptr<CaptureLoopBackgroundWork> scheduler_;
    std::shared_ptr<WallClock> clock_;
    MainExecutor* main_;
    BlockingWorkRunner runBlocking_;
    std::function<Uuid()> makeID_;
    std::shared_ptr<BackgroundWindowsCaptureLoop> captureLoop_;

    bool isStopped_ = false;
    std::optional<Sweep> sweep_;
    std::set<std::string> currentBackgroundWindowIDs_;
    std::optional<std::string> lastForegroundWindowID_;
    std::map<std::string, BackgroundWindowSnapshot> latestBackgroundWindowsByID_;
    BackgroundChangeDigestBuffer digest_;
    std::vector<Observation> pendingBackgroundObservations_;

    std::optional<ActiveWatchCheck> activeWatchCheck_;
    std::map<Uuid, BackgroundWindowSnapshot> pendingWatchChecks_;
    std::map<Uuid, BackgroundTaskWatch> backgroundWatches_;
};

}  // namespace tarvik
