#pragma once

// The view model as the Qt side sees it: its change signal re-emitted as Qt signals, and the
// one answer another thread needs (the capture generation the event recorder stores under),
// kept current on the main thread so no worker ever waits for it. Main thread only, except
// where marked.

#include <QObject>

#include <memory>
#include <mutex>
#include <optional>

#include "memory/evidence_delivery_state.hpp"
#include "viewmodel/app_view_model.hpp"

namespace tarvik {

class ViewModelAdapter final : public QObject {
    Q_OBJECT
public:
    explicit ViewModelAdapter(std::shared_ptr<AppViewModel> model, QObject* parent = nullptr);
    ~ViewModelAdapter() override;

    AppViewModel& model() const { return *model_; }
    const std::shared_ptr<AppViewModel>& sharedModel() const { return model_; }

    // The capture generation events are stored under; none until the memory store holds the
    // state's token. Any thread.
    std::optional<EvidenceCaptureGeneration> captureGeneration() const;

Q_SIGNALS:
    void stateChanged();
    void observationStatusChanged();
    void statusMessageChanged();
    void persistenceErrorMessageChanged();
    void codexHealthChanged();

private:
    void relay(ViewModelField field);
    void refreshCaptureGeneration();

    std::shared_ptr<AppViewModel> model_;
    uint64_t subscription_ = 0;
    mutable std::mutex generationLock_;
    std::optional<EvidenceCaptureGeneration> captureGeneration_;
};

}  // namespace tarvik
