#pragma once

// The notice a second copy sends to the copy that holds the data folder: a signal on the session
// bus carrying the canonical data-folder path, so copies on other data folders ignore it.

#include <QObject>
#include <QString>

#include <functional>

namespace tarvik {

class SecondCopyListener final : public QObject {
    Q_OBJECT
public:
    // Listens on the session bus for notices about `canonicalPath` and calls `onShowRequest` on
    // the main thread for each; lasts as long as the object. Logs when there is no session bus.
    SecondCopyListener(QString canonicalPath, std::function<void()> onShowRequest, QObject* parent = nullptr);

    // Sends the notice and waits until the bus has taken it; false when there is no session bus.
    static bool post(const QString& canonicalPath);

private Q_SLOTS:
    void started(const QString& canonicalPath);

private:
    QString canonicalPath_;
    std::function<void()> onShowRequest_;
};

}  // namespace tarvik
