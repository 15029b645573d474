#pragma once

// Whether the desktop shows a tray, followed as its host comes and goes: a panel started at
// login may take its StatusNotifierWatcher name on the session bus only after Tarvik started.
// Main thread only.

#include <QDBusServiceWatcher>
#include <QObject>

#include <functional>

namespace tarvik {

class TrayHostWatch final : public QObject {
    Q_OBJECT
public:
    // `onChange` runs on the main thread each time the answer of isPresent() changes.
    explicit TrayHostWatch(std::function<void(bool present)> onChange, QObject* parent = nullptr);

    // At start, a StatusNotifierWatcher or an X11 tray manager; later, the watcher's owner.
    bool isPresent() const { return present_; }

private:
    void ownerChanged(const QString& newOwner);

    QDBusServiceWatcher watcher_;
    std::function<void(bool)> onChange_;
    bool present_ = false;
};

}  // namespace tarvik
