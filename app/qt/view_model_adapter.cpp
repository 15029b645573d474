#include "view_model_adapter.hpp"

#include "lifecycle/screen_reading_pause.hpp"
#include "memory/evidence_delivery_rules.hpp"

namespace tarvik {

ViewModelAdapter::ViewModelAdapter(std::shared_ptr<AppViewModel> model,
                                   std::function<void(const TarvikPreferences&)> capturePreferencesDidChange,
                                   QObject* parent)
    : QObject(parent), model_(std::move(model)), capturePreferencesDidChange_(std::move(capturePreferencesDidChange)) {
    subscription_ = model_->changed().connect([this](ViewModelField field) { relay(field); });
    refreshCaptureGeneration();
}

ViewModelAdapter::~ViewModelAdapter() { model_->changed().disconnect(subscription_); }

void ViewModelAdapter::relay(ViewModelField field) {
    // The store's readiness moves with saves, which publish a field; any change may carry it.
    refreshCaptureGeneration();
    switch (field) {
        case ViewModelField::state: Q_EMIT stateChanged(); break;
        case ViewModelField::observationStatus: Q_EMIT observationStatusChanged(); break;
        case ViewModelField::statusMessage: Q_EMIT statusMessageChanged(); break;
        case ViewModelField::persistenceErrorMessage: Q_EMIT persistenceErrorMessageChanged(); break;
        case ViewModelField::codexHealth: Q_EMIT codexHealthChanged(); break;
        default: break;
    }
}

void ViewModelAdapter::refreshCaptureGeneration() {
    std::optional<EvidenceCaptureGeneration> generation =
        EvidenceDelivery::captureGeneration(model_->state().evidenceDelivery, model_->evidenceDeliveryStoreReady());
    std::lock_guard lock(generationLock_);
    captureGeneration_ = std::move(generation);
}

std::optional<EvidenceCaptureGeneration> ViewModelAdapter::captureGeneration() const {
    std::lock_guard lock(generationLock_);
    return captureGeneration_;
}

bool ViewModelAdapter::pauseObservation(Date until, Date now) {
    if (!(until > now)) return false;
    TarvikState paused = model_->state();
    paused.preferences.observationPausedUntil = until;
    model_->setState(std::move(paused));
    model_->setObservationStatus(ObservationStatus::paused(until));
    model_->persist();
    return true;
}

void ViewModelAdapter::pauseObservationUntilTomorrowMorning(Date now, std::string_view timeZone) {
    pauseObservation(ScreenReadingPause::tomorrowMorning(now, timeZone), now);
}

void ViewModelAdapter::resumeObservation(Date now) {
    const std::optional<Date> rememberedEnd = model_->state().preferences.observationPausedUntil;
    const ObservationStatus rememberedStatus = model_->observationStatus();
    TarvikState resumed = model_->state();
    resumed.preferences.observationPausedUntil.reset();
    model_->setState(std::move(resumed));
    if (model_->persist()) {
        model_->setObservationStatus(ObservationStatus::checking());
        if (requestRefresh_) requestRefresh_();
        return;
    }
    // The failed save already handed the cleared pause to the capture settings: give them the
    // kept one back.
    TarvikState kept = model_->state();
    kept.preferences.observationPausedUntil = rememberedEnd;
    model_->setState(kept);
    if (capturePreferencesDidChange_) capturePreferencesDidChange_(kept.preferences);
    (void)model_->observationCapturePolicy(now);
    model_->setObservationStatus(rememberedStatus);
}

}  // namespace tarvik
