#pragma once

// Whether Caps Lock is on, for the key equivalents that a lock key held with them hands back to
// the standard handling: Qt's shortcuts and key events leave the lock keys out of their
// modifiers. Main thread only.

#include <QObject>
#include <QtQml/qqmlregistration.h>

#include <optional>

class QJSEngine;
class QQmlEngine;

namespace tarvik {

class KeyboardLocks final : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
public:
    explicit KeyboardLocks(QObject* parent);

    static KeyboardLocks* instance();
    static KeyboardLocks* create(QQmlEngine*, QJSEngine*);

    // Asks the X server for the keyboard's state; false where there is no X server to ask
    // (Wayland gives a program no lock state outside its own key events).
    Q_INVOKABLE bool capsLockOn() const;
    // Fixes the answer from now on (tests).
    Q_INVOKABLE void fixCapsLock(bool on) { fixed_ = on; }

private:
    std::optional<bool> fixed_;
};

}  // namespace tarvik
