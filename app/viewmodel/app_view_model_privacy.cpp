// Whether the screen may be read: the permission status, the person's pause, and the blocked
// websites and applications; plus the chat's status line and the consent it depends on.

#include <algorithm>

#include "capture/capture_privacy.hpp"
#include "foundation/calendar.hpp"
#include "lifecycle/screen_reading_pause.hpp"
#include "viewmodel/app_view_model.hpp"

namespace tarvik {

void AppViewModel::recordPrivacyControl(AnalyticsPrivacyControl control) {
    if (!collaborators_.analytics) return;
    collaborators_.analytics->record(AnalyticsEvent::PrivacyControlUsed{
        .control = control,
        .blockedApps = static_cast<int64_t>(state_.preferences.blockedApplications.size()),
        .blockedDomains = static_cast<int64_t>(state_.preferences.blockedDomains.size())});
}

void AppViewModel::updateObservationPermissionStatus(bool granted, Date now) {
    assertOnMain();
    if (reportedAccessibilityGrant_ != granted) {
        reportedAccessibilityGrant_ = granted;
        if (collaborators_.analytics) {
            collaborators_.analytics->record(
                AnalyticsEvent::PermissionResult{.permission = AnalyticsPermission::accessibility, .granted = granted});
        }
    }
    const std::optional<Date>& pausedUntil = state_.preferences.observationPausedUntil;
    if (pausedUntil && *pausedUntil > now) {
        setObservationStatus(ObservationStatus::paused(*pausedUntil));
    } else if (!granted) {
        setObservationStatus(ObservationStatus::permissionRequired());
    } else {
        setObservationStatus(ObservationStatus::connected(observationStatus_.lastObservationAt()));
    }
}

bool AppViewModel::pauseObservation(Date until, Date now) {
    assertOnMain();
    if (!(until > now)) return false;
    state_.preferences.observationPausedUntil = until;
    publish(ViewModelField::state);
    setObservationStatus(ObservationStatus::paused(until));
    persist();
    recordPrivacyControl(AnalyticsPrivacyControl::readingPaused);
    return true;
}

void AppViewModel::pauseObservationUntilTomorrowMorning(Date now, const std::string& timeZone) {
    assertOnMain();
    const std::string zone = timeZone.empty() ? calendar::currentTimeZone() : timeZone;
    pauseObservation(ScreenReadingPause::tomorrowMorning(now, zone), now);
}

void AppViewModel::resumeObservation() {
    assertOnMain();
    const std::optional<Date> rememberedPause = state_.preferences.observationPausedUntil;
    const ObservationStatus rememberedStatus = observationStatus_;
    state_.preferences.observationPausedUntil.reset();
    publish(ViewModelField::state);
    if (persist()) {
        setObservationStatus(ObservationStatus::checking());
        recordPrivacyControl(AnalyticsPrivacyControl::readingResumed);
        if (collaborators_.requestImmediateScreenRefresh) collaborators_.requestImmediateScreenRefresh();
        return;
    }
    // The failed save already handed the capture side the cleared pause: reading stays paused.
    state_.preferences.observationPausedUntil = rememberedPause;
    publish(ViewModelField::state);
    if (collaborators_.capturePreferencesDidChange) collaborators_.capturePreferencesDidChange(state_.preferences);
    capturePolicySnapshot_->update(state_.preferences);
    setObservationStatus(rememberedStatus);
}

void AppViewModel::requestAccessibilityPermission() {
    assertOnMain();
    setObservationStatus(ObservationStatus::checking());
    [](AppViewModel* model, std::weak_ptr<bool> alive) -> MainTask<void> {
        std::function<bool()> request = model->collaborators_.requestAccessibilityAccess;
        const std::function<bool()>* asking = &request;
        bool granted = false;
        try {
            granted = co_await runBlocking(model->collaborators_.runner, model->main_,
                                           [asking] { return *asking && (*asking)(); });
        } catch (...) {
            granted = false;
        }
        if (alive.expired()) co_return;
        model->updateObservationPermissionStatus(granted, model->collaborators_.currentTime());
        // Access granted now is read now, not at the next scheduled poll.
        if (granted && model->collaborators_.requestImmediateScreenRefresh) {
            model->collaborators_.requestImmediateScreenRefresh();
        }
    }(this, alive_).detach();
}

std::variant<std::string, BlockedDomainRefusal> AppViewModel::addBlockedDomain(const std::string& typed) {
    assertOnMain();
    std::string host;
    try {
        host = BlockedDomain::parse(typed).host;
    } catch (const BlockedDomainError& error) {
        return error.refusal();
    }
    std::vector<std::string>& domains = state_.preferences.blockedDomains;
    if (std::find(domains.begin(), domains.end(), host) != domains.end()) return BlockedDomainRefusal::alreadyBlocked;
    domains.push_back(host);
    publish(ViewModelField::state);
    persist();
    recordPrivacyControl(AnalyticsPrivacyControl::domainBlocked);
    return host;
}

void AppViewModel::removeBlockedDomain(const std::string& host) {
    assertOnMain();
    if (std::erase(state_.preferences.blockedDomains, host) == 0) return;
    publish(ViewModelField::state);
    persist();
    recordPrivacyControl(AnalyticsPrivacyControl::domainUnblocked);
}

void AppViewModel::addBlockedApplication(const BlockedApplication& application) {
    addBlockedApplications({application});
}

void AppViewModel::addBlockedApplications(const std::vector<BlockedApplication>& applications) {
    assertOnMain();
    std::vector<BlockedApplication>& blocked = state_.preferences.blockedApplications;
    bool appended = false;
    for (const BlockedApplication& application : applications) {
        if (CapturePrivacy::contains(application, CapturePrivacy::alwaysBlockedApplications()) ||
            CapturePrivacy::contains(application, blocked)) {
            continue;
        }
        blocked.push_back(application);
        appended = true;
    }
    if (!appended) return;
    publish(ViewModelField::state);
    persist();
    recordPrivacyControl(AnalyticsPrivacyControl::appBlocked);
}

void AppViewModel::removeBlockedApplication(const BlockedApplication& application) {
    assertOnMain();
    if (std::erase(state_.preferences.blockedApplications, application) == 0) return;
    publish(ViewModelField::state);
    persist();
    recordPrivacyControl(AnalyticsPrivacyControl::appUnblocked);
}

std::optional<std::string> AppViewModel::chatStatusMessage() const {
    assertOnMain();
    if (persistenceErrorMessage_) return persistenceErrorMessage_;
    if (SampleTasks::isShown(screenReadingHold(), state_.preferences)) return std::nullopt;
    if (statusMessage_) return statusMessage_;
    return observationStatus_.problemDescription();
}

bool AppViewModel::isChatGPTRouteReady() const {
    assertOnMain();
    return savedSource() == AssistantSource::chatGPT && isChatAvailable_;
}

bool AppViewModel::hasScreenAwarenessConsent() const {
    assertOnMain();
    return state_.preferences.onboardingCompletedVersion.has_value() || state_.preferences.screenAwarenessConsented;
}

}  // namespace tarvik
