#include "tray_host_watch.hpp"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QGuiApplication>

#include "foundation/log.hpp"
#include "platform/linux/x11_tray_manager.hpp"

namespace tarvik {

namespace {

const QString watcherName = QStringLiteral("org.kde.StatusNotifierWatcher");

bool watcherRegistered() {
    const QDBusConnection bus = QDBusConnection::sessionBus();
    return bus.isConnected() && bus.interface() && bus.interface()->isServiceRegistered(watcherName).value();
}

}  // namespace

// Qt is not asked (QSystemTrayIcon::isSystemTrayAvailable): it decides once, at its first
// question, whether its item goes to a StatusNotifierWatcher, and keeps a "no" for good, so a
// host that comes later would never get the item.
TrayHostWatch::TrayHostWatch(std::function<void(bool)> onChange, QObject* parent)
    : QObject(parent),
      watcher_(watcherName, QDBusConnection::sessionBus(), QDBusServiceWatcher::WatchForOwnerChange),
      onChange_(std::move(onChange)) {
    connect(&watcher_, &QDBusServiceWatcher::serviceOwnerChanged, this,
            [this](const QString&, const QString&, const QString& newOwner) { ownerChanged(newOwner); });
    present_ = watcherRegistered() ||
               (QGuiApplication::platformName() == QStringLiteral("xcb") && X11TrayManager::isPresent());
}

void TrayHostWatch::ownerChanged(const QString& newOwner) {
    const bool present = !newOwner.isEmpty();
    if (present == present_) return;
    present_ = present;
    log(appSubsystem, "lifecycle", LogLevel::notice, present ? "A tray host appeared" : "The tray host went away");
    if (onChange_) onChange_(present);
}

}  // namespace tarvik
