#include "settings_window_controller.hpp"
#include "owned_window.hpp"

#include <QEvent>
#include <QGuiApplication>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QScreen>
#include <QSettings>
#include <QTimer>

#include "foundation/log.hpp"
#include "screen_placement.hpp"
#include "views_engine.hpp"

namespace tarvik {
namespace {

constexpr const char* frameKey = "TarvikSettings";

// The application's one settings file, ~/.config/Tarvik/Tarvik.conf; QSettings' defaults would
// make another beside it, under "Unknown Organization".
QSettings applicationSettings() { return QSettings(QStringLiteral("Tarvik"), QStringLiteral("Tarvik")); }

}  // namespace

SettingsWindowController::SettingsWindowController(std::shared_ptr<AppViewModel> viewModel,
                                                   std::shared_ptr<SoftwareUpdater> updater, std::function<void()> onClose,
                                                   SettingsDesktop desktop, QQmlEngine* engine, QObject* parent)
    : QObject(parent),
      model_(std::make_unique<SettingsWindowModel>(std::move(viewModel), std::move(updater), std::move(desktop))),
      onClose_(std::move(onClose)) {
    QQmlEngine& views = engine != nullptr ? *engine : applicationViewsEngine();
    QQmlComponent component(&views, QUrl(QStringLiteral("qrc:/qt/qml/Tarvik/settings/SettingsWindow.qml")));
    QObject* created = component.createWithInitialProperties({{QStringLiteral("settings"), QVariant::fromValue(model_.get())}});
    window_ = qobject_cast<QQuickWindow*>(created);
    if (window_ == nullptr) {
        delete created;
        log(appSubsystem, "settings", LogLevel::fault, "The settings window could not be made: {}",
            {component.errorString().toStdString()});
        return;
    }
    QQmlEngine::setObjectOwnership(window_, QQmlEngine::CppOwnership);
    const QRect saved = applicationSettings().value(QLatin1String(frameKey)).toRect();
    if (saved.isValid()) {
        placeOnScreen(*window_, saved);
    } else {
        centreOnScreen(*window_, window_->screen());
    }
    window_->installEventFilter(this);
}

SettingsWindowController::~SettingsWindowController() { destroyOwnedWindow(window_, this); }

void SettingsWindowController::show() {
    if (!window_) return;
    closed_ = false;
    window_->show();
    window_->raise();
    window_->requestActivate();
}

void SettingsWindowController::saveFrame() {
    if (window_) applicationSettings().setValue(QLatin1String(frameKey), window_->geometry());
}

bool SettingsWindowController::eventFilter(QObject* watched, QEvent* event) {
    if (watched == window_ && event->type() == QEvent::Close && !closed_) {
        closed_ = true;
        saveFrame();
        model_->windowClosed();
        // After the close event has ended, so the owner may destroy this controller.
        QTimer::singleShot(0, this, [this] {
            const std::function<void()> onClose = onClose_;
            if (onClose) onClose();
        });
    }
    return QObject::eventFilter(watched, event);
}

}  // namespace tarvik
