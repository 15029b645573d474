#pragma once

// What the activity monitor needs of its neighbours: the view model's hooks (its state, the
// published screen-reading status, the capture gate and policy), the few memory-database
// operations of a poll, and the background scheduler that runs after each poll.

#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <stop_token>
#include <string>
#include <vector>

#include "activity/activity_event.hpp"
#include "activity/activity_structure.hpp"
#include "activity/observation_status.hpp"
#include "background/background_task_watch.hpp"
#include "brain/runtime_snapshot.hpp"
#include "capture/capture_policy.hpp"
#include "capture/observation.hpp"
#include "foundation/date.hpp"
#include "foundation/main_task.hpp"
#include "memory/memory_storing.hpp"
#include "model/tarvik_state.hpp"

namespace tarvik {

// The view model as the capture loop sees it. Unless marked blocking, members are called on the
// main thread and return at once; blocking members are called away from the main thread.
class CaptureLoopViewModel {
public:
    virtual ~CaptureLoopViewModel() = default;

    virtual const TarvikState& state() const = 0;
    // The published status (initially checking) and its assignment.
    virtual const ObservationStatus& observationStatus() const = 0;
    virtual void setObservationStatus(ObservationStatus status) = 0;
    // The evidence-delivery reset token once the evidence store is ready and the token is set.
    virtual std::optional<std::string> evidenceDeliveryGeneration() const = 0;
    // False until the evidence store is ready, while a hold applies and while a pause runs; may
    // clear an expired pause and save the state.
    virtual bool shouldCaptureObservations(Date at) = 0;
    // setupIncomplete without consent, noAssistantYet before an assistant has worked, else none.
    virtual std::optional<CompanionScreenAvailability> screenReadingHold() const = 0;
    // Brings the shared snapshot up to date with the preferences and answers its policy.
    virtual ObservationCapturePolicy observationCapturePolicy(Date at) = 0;
    // The shared, lock-protected snapshot; its policy may be read from any thread.
    virtual std::shared_ptr<const CapturePolicySnapshot> capturePolicySnapshot() const = 0;
    // Reports the capture state to analytics when it changed.
    virtual void recordCaptureAvailability(CompanionScreenAvailability availability) = 0;
    // Shows a background failure to the person.
    virtual void reportBackgroundError(std::exception_ptr error) = 0;
    // Where activity must be counted from to judge displaced rows; none when no row can move.
    virtual std::optional<Date> displacedWorkWindowStart(Date now) = 0;
    // Moves displaced rows to later, given the quarter-hours with captures, and saves.
    virtual void demoteDisplacedWork(const std::set<int64_t>& activityBuckets, Date now) = 0;

    // Blocking: rediscovers the assistant when none is available and its retry is due.
    virtual void retryCodexDiscoveryIfDue(Date now, const std::function<Date()>& currentTime) = 0;
    // Blocking: whether the accessibility permission is granted.
    virtual bool hasAccessibilityAccess() = 0;
    // Blocking: drops row provenance whose captures no longer exist, saving when it changed.
    // Returns at once when `stop` is requested, without waiting for the main thread.
    virtual void reconcileStoredObservationProvenance(std::stop_token stop) = 0;
};

// The memory-database operations of a poll. Every member blocks and is called away from the
// main thread; errors are thrown as the memory store throws them.
class CaptureLoopStoring {
public:
    virtual ~CaptureLoopStoring() = default;
    virtual void activateEvidenceDeliveryGeneration(const std::optional<std::string>& generation) = 0;
    virtual void pruneHistory(Date capturedBefore, Date screensCapturedBefore) = 0;
    virtual std::set<int64_t> observationActivityBuckets(Date from, Date through, int64_t bucketSeconds) = 0;
    virtual std::vector<Observation> latestObservationsByContext(int64_t limit) = 0;
    virtual void storeObservations(const std::vector<Observation>& observations,
                                   const std::optional<std::string>& deliveryGeneration,
                                   const ObservationMemoryStoring::CapturePolicyCheck& isCapturePolicyCurrent) = 0;
    virtual void closeOpenActivityEpisodes(ActivityEpisodeBoundary boundary, Date startedBefore) = 0;
    virtual std::vector<ActivityEvent> activityEvents(Date from, Date through, int64_t limit) = 0;
    virtual void applyActivityDerivation(const ActivityDerivationChange& change) = 0;
};

// The memory store itself behind the poll's operations.
class MemoryCaptureLoopStore final : public CaptureLoopStoring {
public:
    explicit MemoryCaptureLoopStore(std::shared_ptr<ObservationMemoryStoring> store) : store_(std::move(store)) {}

    void activateEvidenceDeliveryGeneration(const std::optional<std::string>& generation) override {
        store_->activateEvidenceDeliveryGeneration(generation);
    }
    void pruneHistory(Date capturedBefore, Date screensCapturedBefore) override {
        store_->pruneHistory(capturedBefore, screensCapturedBefore);
    }
    std::set<int64_t> observationActivityBuckets(Date from, Date through, int64_t bucketSeconds) override {
        return store_->observationActivityBuckets(from, through, bucketSeconds);
    }
    std::vector<Observation> latestObservationsByContext(int64_t limit) override {
        return store_->latestObservationsByContext(limit);
    }
    void storeObservations(const std::vector<Observation>& observations,
                           const std::optional<std::string>& deliveryGeneration,
                           const ObservationMemoryStoring::CapturePolicyCheck& isCapturePolicyCurrent) override {
        store_->storeObservations(observations, deliveryGeneration, isCapturePolicyCurrent);
    }
    void closeOpenActivityEpisodes(ActivityEpisodeBoundary boundary, Date startedBefore) override {
        store_->closeOpenActivityEpisodes(boundary, startedBefore);
    }
    std::vector<ActivityEvent> activityEvents(Date from, Date through, int64_t limit) override {
        return store_->activityEvents(from, through, limit);
    }
    void applyActivityDerivation(const ActivityDerivationChange& change) override {
        store_->applyActivityDerivation(change);
    }

private:
    std::shared_ptr<ObservationMemoryStoring> store_;
};

// The background scheduler: the sweep of other windows, the watch checks and the model passes
// that follow each poll. Called on the main thread.
class CaptureLoopBackgroundWork {
public:
    virtual ~CaptureLoopBackgroundWork() = default;
    // Starts a sweep of the other windows under the policy unless one runs.
    virtual void startBackgroundSweep(const ObservationCapturePolicy& policy, Date now,
                                      const std::optional<std::string>& generation) = 0;
    virtual void cancelBackgroundSweep() = 0;
    // The background captures stored since the last call.
    virtual std::vector<Observation> takePendingBackgroundObservations() = 0;
    // Re-queues the window under check and cancels the running watch check.
    virtual void suspendWatchChecks() = 0;
    // Forgets the background windows seen under an earlier capture policy.
    virtual void forgetBackgroundWindows() = 0;
    // The running watches, oldest first.
    virtual std::vector<BackgroundWatchRuntimeItem> activeWatches() const = 0;
    // Schedules the work-log, task-pass and review work due after a poll and starts the next
    // model pass when none runs.
    virtual MainTask<void> handOver(Date now, bool capturing) = 0;
    // Cancels everything running.
    virtual void stop() = 0;
};

}  // namespace tarvik
