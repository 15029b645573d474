#include "second_copy.hpp"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>

#include "foundation/log.hpp"

namespace tarvik {

namespace {
const QString objectPath = QStringLiteral("/com/vostrand/tarvik");
const QString interfaceName = QStringLiteral("com.vostrand.tarvik.SecondCopy");
const QString signalName = QStringLiteral("Started");
}  // namespace

SecondCopyListener::SecondCopyListener(QString canonicalPath, std::function<void()> onShowRequest, QObject* parent)
    : QObject(parent), canonicalPath_(std::move(canonicalPath)), onShowRequest_(std::move(onShowRequest)) {
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected() ||
        !bus.connect(QString(), objectPath, interfaceName, signalName, this, SLOT(started(QString)))) {
        log(appSubsystem, "lifecycle", LogLevel::notice, "No session bus: a second copy cannot bring this one forward");
    }
}

void SecondCopyListener::started(const QString& canonicalPath) {
    if (canonicalPath == canonicalPath_ && onShowRequest_) onShowRequest_();
}

bool SecondCopyListener::post(const QString& canonicalPath) {
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) return false;
    QDBusMessage notice = QDBusMessage::createSignal(objectPath, interfaceName, signalName);
    notice << canonicalPath;
    if (!bus.send(notice)) return false;
    // The bus handles one connection's messages in order: once it answers this call it has
    // passed the signal on, so the process may end.
    return bus.interface()->call(QStringLiteral("GetId")).type() == QDBusMessage::ReplyMessage;
}

}  // namespace tarvik
