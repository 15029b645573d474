#include "companion_window_controller.hpp"

#include <QGuiApplication>
#include <QScreen>
#include <QTimer>

#include <algorithm>

#include "foundation/log.hpp"
#include "platform/linux/x11_activation.hpp"
#include "platform/linux/x11_windows.hpp"
#include "presentation/settings/settings_health_rows.hpp"
#include "screen_placement.hpp"
#include "settings_window_model.hpp"

namespace tarvik {

void bringForward(QWindow* window, uint32_t activationTime) {
    if (!window) return;
    if (window->visibility() == QWindow::Minimized) window->showNormal();
    else window->show();
    window->raise();
    window->requestActivate();
    if (QGuiApplication::platformName() == QStringLiteral("xcb"))
        X11Activation::requestActivation(static_cast<uint32_t>(window->winId()), activationTime);
}

CompanionWindowController::CompanionWindowController(Dependencies dependencies, QObject* parent)
    : QObject(parent), model_(dependencies.model), windows_(std::move(dependencies.windows)) {
    QPointer<CompanionWindowController> self(this);
    TrayController::Actions actions;
    actions.quit = std::move(dependencies.quit);
    if (windows_.tasks) {
        actions.openChat = [self] {
            if (self) self->openChat();
        };
        actions.openTasks = [self] {
            if (self) self->openTasksFromShortcut();
        };
    }
    if (windows_.settings) {
        actions.openSettings = [self] {
            if (self) self->openSettingsHealthAware();
        };
    }
    if (windows_.settings && windows_.presentCustomPauseSheet) {
        actions.chooseCustomPause = [self] {
            if (!self || !self->model_) return;
            self->model_->model().setSelectedSettingsTab(TarvikSettingsTab::privacy);
            self->windows_.presentCustomPauseSheet();
            self->showSettings();
        };
    }
    tray_ = std::make_unique<TrayController>(dependencies.model, std::move(actions), std::move(dependencies.clock),
                                             dependencies.trayHostPresent);

    shortcut_ = std::make_shared<X11GlobalShortcut>(std::move(dependencies.shortcutSession), [self](uint32_t time) {
        if (self) self->openTasksFromShortcut(time);
    });
    configureHotKey();
    connect(qGuiApp, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
        if (state == Qt::ApplicationActive) retryHotKeyRegistrationIfNeeded();
    });
}

CompanionWindowController::~CompanionWindowController() = default;

void CompanionWindowController::configureHotKey() {
    hotKeyManager_ = std::make_unique<GlobalHotKeyManager>(shortcut_);
    // Presses arrive on the shortcut's own connection once its handler is in place, which may
    // be only at a retry.
    const auto listen = [this] {
        if (shortcutNotifier_ || shortcut_->fileDescriptor() < 0) return;
        shortcutNotifier_ = std::make_unique<QSocketNotifier>(shortcut_->fileDescriptor(), QSocketNotifier::Read);
        connect(shortcutNotifier_.get(), &QSocketNotifier::activated, this, [this] { shortcut_->dispatchPending(); });
    };
    const std::optional<std::string> error = hotKeyManager_->retryRegistration();
    listen();
    if (model_) model_->model().setHotKeyErrorMessage(error);
    hotKeyRecovery_ = std::make_unique<HotKeyRecoveryCoordinator>([this, listen] {
        std::optional<std::string> retried = hotKeyManager_->retryRegistration();
        listen();
        return retried;
    });
}

void CompanionWindowController::retryHotKeyRegistrationIfNeeded() {
    if (!model_) return;
    AppViewModel& model = model_->model();
    model.reconcileLoginItemStatus();
    if (!hotKeyRecovery_) return;
    model.setHotKeyErrorMessage(hotKeyRecovery_->recover(model.hotKeyErrorMessage()));
}

bool CompanionWindowController::handOffToOnboarding() {
    if (!model_) return false;
    AppViewModel& model = model_->model();
    if (model.state().preferences.onboardingCompletedVersion || !model.onOnboardingRequested) return false;
    model.onOnboardingRequested(OnboardingReason::firstRun);
    return true;
}

TasksWindowRoute* CompanionWindowController::tasksWindowController(const TasksSelection& initialPage) {
    if (tasksWindow_) return tasksWindow_.get();
    if (!windows_.tasks) return nullptr;
    QPointer<CompanionWindowController> self(this);
    TasksWindowActions actions;
    actions.onClose = [self] {
        if (self && self->tasksWindow_) self->forget(std::move(self->tasksWindow_));
    };
    actions.onOpenSettings = [self] {
        if (self) self->openSettingsHealthAware();
    };
    actions.onFixAssistant = [self] {
        if (self) self->fixAssistant();
    };
    tasksWindow_ = windows_.tasks(initialPage, std::move(actions));
    return tasksWindow_.get();
}

void CompanionWindowController::showTasks(std::optional<TasksSelection> page, uint32_t activationTime) {
    TasksWindowRoute* route = tasksWindowController(TasksSelection::home());
    if (route) route->show(std::move(page), std::nullopt, activationTime);
}

void CompanionWindowController::openTasksFromShortcut(uint32_t activationTime) {
    if (handOffToOnboarding()) return;
    showTasks(TasksSelection::home(), activationTime);
}

void CompanionWindowController::openChat(uint32_t activationTime) {
    if (handOffToOnboarding()) return;
    showTasks(std::nullopt, activationTime);
    if (tasksWindow_) tasksWindow_->setChatColumnOpen(true);
}

bool CompanionWindowController::showTasksKeepingPage(uint32_t activationTime) {
    if (!windows_.tasks) return false;
    showTasks(std::nullopt, activationTime);
    return true;
}

void CompanionWindowController::openSettingsHealthAware() {
    if (!model_) return;
    // Read with this session's kind: under Wayland the missing shortcut is no fault to land on.
    if (SettingsHealthRows::needsAttention(SettingsHealthRows::rows(model_->model(), SettingsDesktop::thisSession())))
        model_->model().setSelectedSettingsTab(TarvikSettingsTab::health);
    showSettings();
}

void CompanionWindowController::showSettings() {
    if (!settingsWindow_ && windows_.settings) {
        QPointer<CompanionWindowController> self(this);
        settingsWindow_ = windows_.settings([self] {
            if (self && self->settingsWindow_) self->forget(std::move(self->settingsWindow_));
        });
    }
    if (settingsWindow_) bringForward(settingsWindow_->window());
}

void CompanionWindowController::fixAssistant() {
    if (!model_) return;
    AppViewModel& model = model_->model();
    if (SampleTasks::isShown(model.screenReadingHold(), model.state().preferences) && windows_.addKey) {
        showAddKey();
        return;
    }
    model.setSelectedSettingsTab(TarvikSettingsTab::assistant);
    showSettings();
}

void CompanionWindowController::showAddKey() {
    if (!addKeyWindow_ && windows_.addKey) {
        QPointer<CompanionWindowController> self(this);
        addKeyWindow_ = windows_.addKey([self] {
            if (self && self->addKeyWindow_) self->forget(std::move(self->addKeyWindow_));
        });
    }
    QWindow* window = addKeyWindow_ ? addKeyWindow_->window() : nullptr;
    if (!window) return;
    // A window already on screen keeps its place.
    if (!window->isVisible()) centreOnScreen(*window, window->screen());
    bringForward(window);
}

std::vector<RelaunchWindow> CompanionWindowController::windowsForRelaunch() const {
    std::vector<RelaunchWindows::OpenWindow> open;
    // The window manager's stacking order where it keeps one (X11); elsewhere (Wayland gives a
    // client no such order) the focused window counts as the front one and the rest behind it.
    const std::vector<uint32_t> backToFront =
        QGuiApplication::platformName() == QStringLiteral("xcb") ? X11Windows::stackingOrder() : std::vector<uint32_t>{};
    const QWindow* focused = QGuiApplication::focusWindow();
    const auto place = [&](const QWindow* window) -> int {
        const auto found = std::find(backToFront.begin(), backToFront.end(), static_cast<uint32_t>(window->winId()));
        if (found != backToFront.end()) return static_cast<int>(backToFront.end() - found) - 1;
        return window == focused ? 0 : static_cast<int>(backToFront.size()) + 1;
    };
    const auto describe = [&](const QWindow* window, RelaunchWindow entry) {
        return RelaunchWindows::OpenWindow{.window = std::move(entry),
                                           .minimized = window->visibility() == QWindow::Minimized,
                                           .visible = window->isVisible(),
                                           .frontToBack = place(window)};
    };
    if (tasksWindow_ && tasksWindow_->window())
        open.push_back(describe(tasksWindow_->window(), RelaunchWindow::tasks(tasksWindow_->shownPage())));
    if (settingsWindow_ && settingsWindow_->window() && model_)
        open.push_back(describe(settingsWindow_->window(), RelaunchWindow::settings(model_->model().selectedSettingsTab())));
    return RelaunchWindows::ordered(open);
}

void CompanionWindowController::reopen(const std::vector<RelaunchWindow>& windows) {
    for (const RelaunchWindow& entry : windows) {
        if (const auto* tab = std::get_if<TarvikSettingsTab>(&entry.value)) {
            if (model_) model_->model().setSelectedSettingsTab(*tab);
            showSettings();
        } else {
            const TasksSelection& page = std::get<TasksSelection>(entry.value);
            if (TasksWindowRoute* route = tasksWindowController(page)) route->show(page, std::nullopt, 0);
        }
    }
}

void CompanionWindowController::forget(std::unique_ptr<WindowRoute> route) {
    QTimer::singleShot(0, this, [held = std::shared_ptr<WindowRoute>(std::move(route))] {});
}

}  // namespace tarvik
