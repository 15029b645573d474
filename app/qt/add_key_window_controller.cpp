#include "add_key_window_controller.hpp"

#include <QQmlComponent>
#include <QQmlEngine>

#include "foundation/log.hpp"

namespace tarvik {

AddKeyWindowController::AddKeyWindowController(ViewModelAdapter* model, std::function<void()> onClose,
                                               QQmlEngine& engine, QObject* parent)
    : QObject(parent), model_(model), onClose_(std::move(onClose)) {
    QQmlComponent component(&engine, QUrl(QStringLiteral("qrc:/qt/qml/Tarvik/addkey/AddKeyWindow.qml")));
    QObject* made = component.create();
    window_ = qobject_cast<QQuickWindow*>(made);
    if (!window_) {
        delete made;
        log(appSubsystem, "CompanionRecovery", LogLevel::error, "The add-key window could not be made: {}",
            {component.errorString().toStdString()});
        return;
    }
    // The window dies with its controller, never before it.
    QQmlEngine::setObjectOwnership(window_, QQmlEngine::CppOwnership);
    window_->setParent(nullptr);
    connect(window_, &QWindow::visibleChanged, this, [this](bool visible) {
        if (visible || !onClose_) return;
        // The owner may drop this controller from inside the call; run it from the event loop.
        QMetaObject::invokeMethod(
            this,
            [this] {
                // A copy, since the call may destroy this controller and its members.
                const std::function<void()> close = onClose_;
                if (close) close();
            },
            Qt::QueuedConnection);
    });
}

AddKeyWindowController::~AddKeyWindowController() { delete window_.data(); }

}  // namespace tarvik
