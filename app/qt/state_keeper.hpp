#pragma once

// Owns the saved state while the application has no view model yet: it answers the capture
// loop's questions (consent, pause, evidence generation, capture policy), keeps the published
// screen-reading status, and carries out the tray menu's pause choices, saving each change and
// putting the previous state back when the save fails. Main thread only, except where marked.

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "activity/capture_loop_hooks.hpp"
#include "capture/screen_observer.hpp"
#include "memory/memory_store.hpp"
#include "model/local_state_store.hpp"

namespace tarvik {

class StateKeeper final : public CaptureLoopViewModel {
public:
    StateKeeper(std::shared_ptr<LocalStateStore> store, TarvikState state, std::shared_ptr<MemoryStore> memoryStore,
                std::shared_ptr<ScreenObserver> observer, std::shared_ptr<CapturePolicySnapshot> snapshot);

    // Mints the capture generation on the first run (saving the state) and switches the memory
    // store to it, so that captures are delivered under it. A failure is logged and leaves
    // capture off for this run.
    void prepareEvidenceDelivery(Date now);

    // Saves the state; answers whether it was written.
    bool persist();

    // The capture generation events are stored under; none until the memory store has switched
    // to it. Any thread.
    std::optional<EvidenceCaptureGeneration> captureGeneration() const;

    // Called after every published change (state or status).
    void setOnChange(std::function<void()> onChange) { onChange_ = std::move(onChange); }
    // Asked for a poll after a resume.
    void setRequestImmediateScreenRefresh(std::function<void()> request) { requestRefresh_ = std::move(request); }

    // The pause choices: each refuses an end not after now (false), saves, and on a failed save
    // keeps the previous end.
    bool pauseObservation(Date until, Date now);
    bool pauseObservationUntilTomorrowMorning(Date now, std::string_view timeZone);
    void resumeObservation();

    const TarvikState& state() const override { return state_; }
    const ObservationStatus& observationStatus() const override { return status_; }
    void setObservationStatus(ObservationStatus status) override;
    std::optional<std::string> evidenceDeliveryGeneration() const override;
    bool shouldCaptureObservations(Date at) override;
    std::optional<CompanionScreenAvailability> screenReadingHold() const override;
    ObservationCapturePolicy observationCapturePolicy(Date at) override;
    std::shared_ptr<const CapturePolicySnapshot> capturePolicySnapshot() const override { return snapshot_; }
    void recordCaptureAvailability(CompanionScreenAvailability) override {}
    void reportBackgroundError(std::exception_ptr error) override;
    std::optional<Date> displacedWorkWindowStart(Date) override { return std::nullopt; }
    void demoteDisplacedWork(const std::set<int64_t>&, Date) override {}
    // Blocking members, called on a worker.
    void retryCodexDiscoveryIfDue(Date, const std::function<Date()>&) override {}
    bool hasAccessibilityAccess() override { return observer_->hasAccessibilityAccess(); }
    void reconcileStoredObservationProvenance() override {}

private:
    // Saves `changed`; on success it becomes the state and the change is published.
    bool commit(TarvikState changed);
    void changed();

    std::shared_ptr<LocalStateStore> store_;
    TarvikState state_;
    std::shared_ptr<MemoryStore> memoryStore_;
    std::shared_ptr<ScreenObserver> observer_;
    std::shared_ptr<CapturePolicySnapshot> snapshot_;
    ObservationStatus status_ = ObservationStatus::checking();
    bool storeHasSwitched_ = false;
    mutable std::mutex generationLock_;
    std::optional<EvidenceCaptureGeneration> captureGeneration_;
    std::function<void()> onChange_;
    std::function<void()> requestRefresh_;
};

}  // namespace tarvik
