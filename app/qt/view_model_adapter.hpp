#pragma once

// The view model as the Qt side sees it: its change signal re-emitted as Qt signals, and the
// few answers other threads need (the capture generation the event recorder stores under),
// kept current on the main thread so no worker ever waits for it. Main thread only, except
// where marked.

#include <QObject>

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string_view>

#include "memory/evidence_delivery_state.hpp"
#include "viewmodel/app_view_model.hpp"

namespace tarvik {

class ViewModelAdapter final : public QObject {
    Q_OBJECT
public:
    // `capturePreferencesDidChange` is the view model's own hook, called again when a failed
    // resume puts the pause back.
    ViewModelAdapter(std::shared_ptr<AppViewModel> model,
                     std::function<void(const TarvikPreferences&)> capturePreferencesDidChange, QObject* parent = nullptr);
    ~ViewModelAdapter() override;

    AppViewModel& model() const { return *model_; }
    const std::shared_ptr<AppViewModel>& sharedModel() const { return model_; }

    // The capture generation events are stored under; none until the memory store holds the
    // state's token. Any thread.
    std::optional<EvidenceCaptureGeneration> captureGeneration() const;

    // Asked for a screen read after a resume.
    void setRequestImmediateScreenRefresh(std::function<void()> request) { requestRefresh_ = std::move(request); }

    // The screen-reading pause choices. A pause must end after `now` (false otherwise); it is
    // published and saved, and a failed save shows its own message. A resume whose save fails
    // keeps the pause exactly as it was.
    bool pauseObservation(Date until, Date now);
    void pauseObservationUntilTomorrowMorning(Date now, std::string_view timeZone);
    void resumeObservation(Date now);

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
    std::function<void(const TarvikPreferences&)> capturePreferencesDidChange_;
    std::function<void()> requestRefresh_;
};

}  // namespace tarvik
