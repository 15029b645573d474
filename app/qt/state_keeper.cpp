#include "state_keeper.hpp"

#include "foundation/log.hpp"
#include "lifecycle/screen_reading_pause.hpp"
#include "memory/evidence_delivery_rules.hpp"

namespace tarvik {

namespace {
constexpr std::string_view category = "state";
}

StateKeeper::StateKeeper(std::shared_ptr<LocalStateStore> store, TarvikState state, std::shared_ptr<MemoryStore> memoryStore,
                         std::shared_ptr<ScreenObserver> observer, std::shared_ptr<CapturePolicySnapshot> snapshot)
    : store_(std::move(store)),
      state_(std::move(state)),
      memoryStore_(std::move(memoryStore)),
      observer_(std::move(observer)),
      snapshot_(std::move(snapshot)) {}

void StateKeeper::prepareEvidenceDelivery(Date now) {
    if (state_.evidenceDelivery.resetToken.empty()) {
        TarvikState minted = state_;
        minted.evidenceDelivery = EvidenceDelivery::mintingGeneration(state_.evidenceDelivery, EvidenceDelivery::mintedToken(), now);
        if (!commit(std::move(minted))) return;
    }
    try {
        memoryStore_->activateEvidenceDeliveryGeneration(state_.evidenceDelivery.resetToken);
        storeHasSwitched_ = true;
        std::lock_guard lock(generationLock_);
        captureGeneration_ = EvidenceDelivery::captureGeneration(state_.evidenceDelivery, true);
    } catch (const std::exception& error) {
        log(appSubsystem, category, LogLevel::error, "Activating the evidence generation failed: {}", {Private{error.what()}});
    }
}

std::optional<EvidenceCaptureGeneration> StateKeeper::captureGeneration() const {
    std::lock_guard lock(generationLock_);
    return captureGeneration_;
}

bool StateKeeper::persist() {
    try {
        store_->save(state_);
        return true;
    } catch (const std::exception& error) {
        log(appSubsystem, category, LogLevel::error, "Saving the state failed: {}", {Private{error.what()}});
        return false;
    }
}

bool StateKeeper::commit(TarvikState changedState) {
    // One retry, as every save of the state gets.
    for (int attempt = 0; attempt < 2; ++attempt) {
        try {
            store_->save(changedState);
            state_ = std::move(changedState);
            snapshot_->update(state_.preferences);
            changed();
            return true;
        } catch (const std::exception& error) {
            log(appSubsystem, category, LogLevel::error, "Saving the state failed: {}", {Private{error.what()}});
        }
    }
    return false;
}

void StateKeeper::changed() {
    if (onChange_) onChange_();
}

void StateKeeper::setObservationStatus(ObservationStatus status) {
    if (status == status_) return;
    status_ = std::move(status);
    changed();
}

std::optional<std::string> StateKeeper::evidenceDeliveryGeneration() const {
    return EvidenceDelivery::generationToken(state_.evidenceDelivery, storeHasSwitched_);
}

std::optional<CompanionScreenAvailability> StateKeeper::screenReadingHold() const {
    if (!state_.preferences.screenAwarenessConsented) return CompanionScreenAvailability::setupIncomplete;
    if (!state_.preferences.assistantHasWorked) return CompanionScreenAvailability::noAssistantYet;
    return std::nullopt;
}

bool StateKeeper::shouldCaptureObservations(Date at) {
    if (!evidenceDeliveryGeneration() || screenReadingHold()) return false;
    const std::optional<Date> pause = state_.preferences.observationPausedUntil;
    if (!pause) return true;
    if (*pause > at) return false;
    TarvikState cleared = state_;
    cleared.preferences.observationPausedUntil.reset();
    commit(std::move(cleared));
    return true;
}

ObservationCapturePolicy StateKeeper::observationCapturePolicy(Date at) {
    snapshot_->update(state_.preferences);
    return snapshot_->policy(at);
}

void StateKeeper::reportBackgroundError(std::exception_ptr error) {
    try {
        if (error) std::rethrow_exception(error);
    } catch (const std::exception& failure) {
        log(appSubsystem, category, LogLevel::error, "Background work failed: {}", {Private{failure.what()}});
    } catch (...) {
        log(appSubsystem, category, LogLevel::error, "Background work failed");
    }
}

bool StateKeeper::pauseObservation(Date until, Date now) {
    if (until <= now) return false;
    TarvikState paused = state_;
    paused.preferences.observationPausedUntil = until;
    return commit(std::move(paused));
}

bool StateKeeper::pauseObservationUntilTomorrowMorning(Date now, std::string_view timeZone) {
    return pauseObservation(ScreenReadingPause::tomorrowMorning(now, timeZone), now);
}

void StateKeeper::resumeObservation() {
    if (!state_.preferences.observationPausedUntil) return;
    TarvikState resumed = state_;
    resumed.preferences.observationPausedUntil.reset();
    if (commit(std::move(resumed)) && requestRefresh_) requestRefresh_();
}

}  // namespace tarvik
