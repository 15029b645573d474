#include "add_key_window_controller.hpp"
#include "owned_window.hpp"

#include <QQmlComponent>
#include <QQmlEngine>

#include "foundation/log.hpp"
#include "onboarding_key_page.hpp"

namespace tarvik {

AddKeyWindowController::AddKeyWindowController(std::shared_ptr<AppViewModel> model, std::function<void()> onClose,
                                               QQmlEngine& engine, std::function<void(const std::string&)> openURL,
                                               QObject* parent)
    : QObject(parent), model_(std::move(model)), onClose_(std::move(onClose)), openURL_(std::move(openURL)) {
    entry_ = std::make_unique<OnboardingKeyEntry>(OnboardingKeyPage::services(model_));
    entry_->onChange = [this] { Q_EMIT changed(); };
    // The page's phase follows the view model's standing between the entry's own operations.
    subscription_ = model_->changed().connect([this](ViewModelField field) {
        if (field == ViewModelField::state || field == ViewModelField::codexHealth ||
            field == ViewModelField::lastReadKeyStatus)
            Q_EMIT changed();
    });
    entry_->load().detach();

    QQmlComponent component(&engine, QUrl(QStringLiteral("qrc:/qt/qml/Tarvik/addkey/AddKeyWindow.qml")));
    QObject* made = component.createWithInitialProperties({{"controller", QVariant::fromValue<QObject*>(this)}});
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

AddKeyWindowController::~AddKeyWindowController() {
    model_->changed().disconnect(subscription_);
    destroyOwnedWindow(window_, this);
}

QVariantMap AddKeyWindowController::key() const { return OnboardingKeyPage::values(*entry_); }

bool AddKeyWindowController::keyWorks() const { return OnboardingKeyPhases::keyWorks(entry_->phase()); }

void AddKeyWindowController::keyInputChanged(const QString& oldText, const QString& newText) {
    OnboardingKeyPage::edited(*entry_, oldText, newText);
}

void AddKeyWindowController::checkKey() { entry_->check().detach(); }
void AddKeyWindowController::retryKey() { entry_->retry().detach(); }

void AddKeyWindowController::chooseModel(const QString& model) { OnboardingKeyPage::modelPicked(*entry_, model); }

void AddKeyWindowController::openLink(const QString& url) {
    if (openURL_) openURL_(url.toStdString());
}

}  // namespace tarvik
