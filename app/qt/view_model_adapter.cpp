#include "view_model_adapter.hpp"

#include "memory/evidence_delivery_rules.hpp"

namespace tarvik {

ViewModelAdapter::ViewModelAdapter(std::shared_ptr<AppViewModel> model, QObject* parent)
    : QObject(parent), model_(std::move(model)) {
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

}  // namespace tarvik
