#pragma once

// The application's own commands that every window answers, as an application menu would:
// "Settings…" (Ctrl+,) and "Tarvik Help" (Ctrl+?). Each window's views bind the keys to this
// one object; the application gives it what the commands do. Main thread only.

#include <QObject>
#include <QtQml/qqmlregistration.h>

#include <functional>

class QJSEngine;
class QQmlEngine;

namespace tarvik {

class AppCommands final : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
public:
    struct Handlers {
        std::function<void()> openSettings;
        std::function<void()> openHelp;
    };

    explicit AppCommands(QObject* parent);

    // The one instance every engine of the process shares.
    static AppCommands* instance();
    static AppCommands* create(QQmlEngine*, QJSEngine*);

    // What the commands do from now on; a command without a handler does nothing.
    void setHandlers(Handlers handlers);

    Q_INVOKABLE void openSettings() const;
    Q_INVOKABLE void openHelp() const;

private:
    Handlers handlers_;
};

}  // namespace tarvik
