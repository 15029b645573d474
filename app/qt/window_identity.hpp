#pragma once

// Tells the desktop which application each window belongs to, so taskbars and window switchers
// show Tarvik's name and icon and group its windows: every top-level window carries the
// application's icon, and on X11 its desktop-entry id, as Wayland's app id already does.

#include <QObject>
#include <QString>

namespace tarvik {

class WindowIdentity final : public QObject {
public:
    // Watches the whole application from now on; `desktopEntryID` names the desktop entry
    // without ".desktop". Call once, after the application object exists.
    static void install(const QString& desktopEntryID);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    explicit WindowIdentity(const QString& desktopEntryID, QObject* parent);
    QByteArray desktopEntryID_;
};

}  // namespace tarvik
