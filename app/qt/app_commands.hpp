#pragma once

// The application's own commands that every window answers, as an application menu would:
// "Settings…" (Ctrl+,), "Tarvik Help" (Ctrl+?) and "Quit Tarvik" (Ctrl+Q). Each window's views
// bind the keys to this one object; the application gives it what the commands do. Main thread
// only.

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
    // Whether the desktop shows the tray item, whose menu holds Quit; without it the windows
    // offer Quit themselves. Set by the application (and by the views' pictures and tests).
    Q_PROPERTY(bool hasTray READ hasTray WRITE setHasTray NOTIFY hasTrayChanged)
public:
    struct Handlers {
        std::function<void()> openSettings;
        std::function<void()> openHelp;
        std::function<void()> quit;
    };

    explicit AppCommands(QObject* parent);

    // The one instance every engine of the process shares.
    static AppCommands* instance();
    static AppCommands* create(QQmlEngine*, QJSEngine*);

    // What the commands do from now on; a command without a handler does nothing.
    void setHandlers(Handlers handlers);
    bool hasTray() const { return hasTray_; }
    void setHasTray(bool hasTray);

    Q_INVOKABLE void openSettings() const;
    Q_INVOKABLE void openHelp() const;
    Q_INVOKABLE void quit() const;

Q_SIGNALS:
    void hasTrayChanged();

private:
    Handlers handlers_;
    bool hasTray_ = true;
};

}  // namespace tarvik
