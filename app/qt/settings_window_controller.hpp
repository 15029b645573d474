#pragma once

// The settings window: a window of 620 by 520 (at least 560 by 420) titled "Tarvik Settings",
// showing the settings tabs on the view model's selected tab, with its frame kept under
// "TarvikSettings". The window's owner creates the controller when the settings are first
// asked for, keeps it while the window is open and drops it in `onClose`; the next request
// builds a fresh window. Main thread only.

#include <QObject>
#include <QPointer>
#include <QQuickWindow>

#include <functional>
#include <memory>

#include "settings_window_model.hpp"
#include "window_routes.hpp"

class QQmlEngine;

namespace tarvik {

class SettingsWindowController final : public QObject, public WindowRoute {
    Q_OBJECT
public:
    // `updater` is absent in a copy that does not update itself. `onClose` runs once, after the
    // window has closed and the blocked-website editor went back to its first state; the owner
    // may destroy the controller in it. `engine` is the application's views engine when null.
    SettingsWindowController(std::shared_ptr<AppViewModel> viewModel, std::shared_ptr<SoftwareUpdater> updater,
                             std::function<void()> onClose, SettingsDesktop desktop = SettingsDesktop::system(),
                             QQmlEngine* engine = nullptr, QObject* parent = nullptr);
    ~SettingsWindowController() override;

    QQuickWindow* window() const override { return window_; }
    SettingsWindowModel& model() { return *model_; }
    // Shows the window and brings it forward.
    void show();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void saveFrame();

    std::unique_ptr<SettingsWindowModel> model_;
    std::function<void()> onClose_;
    QPointer<QQuickWindow> window_;
    bool closed_ = false;
};

}  // namespace tarvik
