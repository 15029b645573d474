#pragma once

// The setup window: owns its step machine and its key entry, runs the task of the page shown
// (the Codex watch, the permission poll, the first look, the finish page's readiness), and
// publishes what the pages show as one map the QML reads. Every change goes through the view
// model; the window reports back only through `onFinish` and `onOpenSettings`. Main thread only.

#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariantMap>

#include <functional>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

#include "foundation/executor.hpp"
#include "foundation/main_task.hpp"
#include "foundation/timer_service.hpp"
#include "onboarding/onboarding_flow.hpp"
#include "presentation/onboarding/onboarding_key_entry.hpp"
#include "presentation/onboarding/onboarding_pages.hpp"
#include "viewmodel/app_view_model.hpp"

class QQmlEngine;
class QQuickWindow;

namespace tarvik {

class OnboardingWindowController final : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString step READ step NOTIFY changed)
    Q_PROPERTY(QVariantMap page READ page NOTIFY changed)
    Q_PROPERTY(int progressCurrent READ progressCurrent NOTIFY changed)
    Q_PROPERTY(int progressTotal READ progressTotal NOTIFY changed)
    Q_PROPERTY(bool canGoBack READ canGoBack NOTIFY changed)
    Q_PROPERTY(bool continueShown READ continueShown NOTIFY changed)
    Q_PROPERTY(QString continueTitle READ continueTitle NOTIFY changed)
    Q_PROPERTY(bool continueProminent READ continueProminent NOTIFY changed)
    Q_PROPERTY(int navigationDirection READ navigationDirection NOTIFY changed)
public:
    struct Dependencies {
        std::shared_ptr<AppViewModel> viewModel;
        MainExecutor* main = nullptr;
        TimerService* timer = nullptr;
        // Runs the blocking checks and scans away from the main thread.
        BlockingWorkRunner runner;
        // Blocking: the applications installed on this computer, then the running ones.
        std::function<std::vector<BlockedApplication>()> installedApplications;
        // Blocking: the running applications, named as their desktop entries name them.
        std::function<std::vector<BlockedApplication>()> runningApplications;
        // The application of a chosen desktop entry; none when it cannot be read.
        std::function<std::optional<BlockedApplication>(const std::string& path)> applicationAt;
        std::function<void(const std::string& url)> openURL;
        // Starts a program without a shell; false when it could not start.
        std::function<bool(const std::vector<std::string>& argv)> spawn;
        std::function<bool(const std::string& program)> isInstalled;
        std::function<void(const std::string& text)> copyText;
        // What this session offers: its tray host, its kind and its accessibility settings.
        SettingsHealthDesktop desktop{};
    };

    OnboardingWindowController(Dependencies dependencies, OnboardingFlowModel flow,
                               std::function<void(OnboardingReason, bool)> onFinish, std::function<void()> onOpenSettings,
                               QObject* parent = nullptr);
    ~OnboardingWindowController() override;

    // Makes the window in `engine` on first use, centres it and brings it forward.
    void show(QQmlEngine& engine);
    // The assistant's and screen reading's standing, found after the window opened without it.
    void settleStatus(OnboardingStepStatus status);
    QQuickWindow* window() const;
    const OnboardingFlowModel& flow() const { return flow_; }
    // A tray host came or went: the finish page's ways in follow.
    void setHasTrayHost(bool present);

    QString step() const;
    QVariantMap page() const;
    int progressCurrent() const { return flow_.progress().first; }
    int progressTotal() const { return flow_.progress().second; }
    bool canGoBack() const { return flow_.canGoBack(); }
    bool continueShown() const { return continueButton().shown; }
    QString continueTitle() const { return QString::fromStdString(continueButton().title); }
    bool continueProminent() const { return continueButton().prominent; }
    int navigationDirection() const { return navigationDirection_; }

    Q_INVOKABLE void continueFromCurrentStep();
    Q_INVOKABLE void goBack();
    Q_INVOKABLE void skipKey();
    Q_INVOKABLE void choose(const QString& source);
    Q_INVOKABLE void keyInputChanged(const QString& oldText, const QString& newText);
    Q_INVOKABLE void checkKey();
    Q_INVOKABLE void retryKey();
    Q_INVOKABLE void chooseModel(const QString& model);
    Q_INVOKABLE void openLink(const QString& url);
    Q_INVOKABLE void openCodexInstallPage();
    Q_INVOKABLE void copySignInCommand();
    Q_INVOKABLE void runSignInCommand();
    Q_INVOKABLE void openAccessibilitySettings();
    Q_INVOKABLE void copyAccessibilityCommand();
    Q_INVOKABLE void blockAll();
    Q_INVOKABLE void blockSuggestion(int index);
    Q_INVOKABLE void unblock(int index);
    Q_INVOKABLE void refreshRunning();
    Q_INVOKABLE void blockRunning(int index);
    Q_INVOKABLE void blockChosenApplication(const QString& path);
    Q_INVOKABLE void setOpensAtLogin(bool on);
    // Takes the first look again after its call failed.
    Q_INVOKABLE void retryFirstLook();
    Q_INVOKABLE void openSettings();

Q_SIGNALS:
    void changed();

private:
    OnboardingContinueButton continueButton() const;
    bool screenReadingIsStillOff() const;
    void advance();
    void showChosenWay(AssistantSource source);
    void updateFlowStatus(std::optional<bool> codexReady, std::optional<bool> accessibilityGranted);
    MainTask<void> chooseTask(AssistantSource source);
    // Restarts the page's task when the step (or, on the first result, the blocked list) changed.
    void followStepTask();
    void stepMoved();
    MainTask<void> runCurrentStepTask(std::stop_token stop);
    MainTask<void> monitorCodexInstallation(std::stop_token stop);
    MainTask<void> monitorScreenPermission(std::stop_token stop);
    MainTask<void> keepFinishFresh(std::stop_token stop);
    MainTask<void> findFirstResult(std::stop_token stop);
    MainTask<bool> accessibilityAccess();
    MainTask<bool> wait(double seconds, std::stop_token stop);
    void loadInstalledApplications();
    // Reads with `read` into the member `into` unless a read into it is under way (`loading`).
    MainTask<void> runSignIn();
    MainTask<void> loadApplications(std::function<std::vector<BlockedApplication>()> read,
                                    std::vector<BlockedApplication> OnboardingWindowController::*into,
                                    bool OnboardingWindowController::*loading);
    // The running applications the "Add App…" menu offers: not blocked yet, sorted by name.
    std::vector<BlockedApplication> availableRunningApplications() const;
    std::vector<SuggestedApplication> suggestions() const;
    const std::vector<BlockedApplication>& blockedApplications() const;
    void publish();

    Dependencies dependencies_;
    OnboardingFlowModel flow_;
    std::function<void(OnboardingReason, bool)> onFinish_;
    std::function<void()> onOpenSettings_;
    std::unique_ptr<OnboardingKeyEntry> keyEntry_;
    uint64_t viewModelSubscription_ = 0;

    bool codexIsCelebrating_ = false;
    bool chatGPTWasSignedIn_ = false;
    bool isChoosing_ = false;
    bool accessibilityPermissionRequested_ = false;
    // Checks that found access still off since it was asked for: the page says so only after
    // two, so the ordinary second between the switch and the poll shows nothing.
    int failedChecksSinceRequest_ = 0;
    std::optional<OnboardingFirstResultPhase> firstResultPhase_{};
    std::optional<std::vector<BlockedApplication>> firstResultBlockedApplications_{};
    int navigationDirection_ = 1;
    bool opensAtLogin_ = true;
    std::vector<BlockedApplication> installedApplications_{};
    bool installedApplicationsLoading_ = false;
    std::vector<BlockedApplication> runningApplications_{};
    bool runningApplicationsLoading_ = false;

    // The task of the page shown and what it was started for.
    std::optional<OnboardingStep> taskStep_{};
    std::optional<std::vector<BlockedApplication>> taskBlocked_{};
    std::stop_source taskStop_{};
    bool taskStarted_ = false;
    std::optional<OnboardingStep> lastShownStep_{};
    bool finished_ = false;

    QPointer<QQuickWindow> window_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace tarvik
