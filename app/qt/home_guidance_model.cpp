#include "home_guidance_model.hpp"

#include "foundation/log.hpp"
#include "home_guidance.hpp"
#include "model/first_run_guide.hpp"
#include "presentation/home/assistant_notice.hpp"
#include "presentation/home/first_run_home.hpp"
#include "presentation/home/login_reminder_card.hpp"

namespace tarvik {

HomeGuidanceModel::HomeGuidanceModel(ViewModelAdapter* model, std::function<void()> fixAssistant, QObject* parent)
    : QObject(parent), adapter_(model), fixAssistant_(std::move(fixAssistant)) {
    if (adapter_) subscription_ = adapter_->model().changed().connect([this](ViewModelField field) { relay(field); });
}

HomeGuidanceModel::~HomeGuidanceModel() {
    if (adapter_) adapter_->model().changed().disconnect(subscription_);
}

void HomeGuidanceModel::relay(ViewModelField field) {
    switch (field) {
        case ViewModelField::state:
            // A guide started since the last look may already have its note.
            if (adapter_ && adapter_->model().state().preferences.firstRunGuideStartedAt != noteCheckedForStart_)
                refreshFirstRunNote();
            Q_EMIT changed();
            break;
        case ViewModelField::codexHealth:
        case ViewModelField::observationStatus:
        case ViewModelField::firstRunNoteWritten:
        case ViewModelField::loginItemStatus:
        case ViewModelField::loginItemReminderCard: Q_EMIT changed(); break;
        default: break;
    }
}

bool HomeGuidanceModel::showsFirstRunHome() const {
    if (!adapter_) return false;
    const AppViewModel& model = adapter_->model();
    const TarvikPreferences& preferences = model.state().preferences;
    // The sample list has rows, so the guide never shows over it.
    if (SampleTasks::isShown(model.screenReadingHold(), preferences)) return false;
    return FirstRunGuide::showsGuide(preferences, !model.state().pendingThreads.empty());
}

QVariantMap HomeGuidanceModel::firstRunPage() const {
    if (!adapter_) return {};
    return HomeGuidance::toVariant(FirstRunHome::page(adapter_->model().state(), adapter_->model().firstRunNoteWritten()));
}

QVariantMap HomeGuidanceModel::reminderCard() const {
    if (!adapter_) return {};
    const auto& card = adapter_->model().loginItemReminderCard();
    if (!card) return {};
    return {{"moment", card->moment == LoginItemReminderMoment::newLoginSession ? QStringLiteral("newLoginSession")
                                                                                : QStringLiteral("listFilled")}};
}

bool HomeGuidanceModel::launchesAtLogin() const {
    return adapter_ && LoginReminderCardView::isOn(adapter_->model().loginItemStatus());
}

QVariantMap HomeGuidanceModel::notice() const {
    if (!adapter_) return {};
    return HomeGuidance::toVariant(assistantNotice(adapter_->model()));
}

QString HomeGuidanceModel::appVersion() const {
    if (!adapter_) return {};
    return QString::fromStdString(adapter_->model().appVersion().value_or(std::string()));
}

void HomeGuidanceModel::windowShown() {
    if (!adapter_) return;
    AppViewModel& model = adapter_->model();
    model.refreshLoginItemReminder(true);
    refreshFirstRunNote();
    if (contactAsk_) return;
    contactAsk_ = model.contactAskToShow();
    if (!contactAsk_) return;
    contactVariant_ = *contactAsk_ == ContactAskVariant::setup ? QStringLiteral("setup") : QStringLiteral("update");
    Q_EMIT changed();
}

void HomeGuidanceModel::tick() {
    if (!adapter_) return;
    adapter_->model().refreshLoginItemReminder(false);
    refreshFirstRunNote();
}

void HomeGuidanceModel::refreshFirstRunNote() {
    if (!adapter_) return;
    noteCheckedForStart_ = adapter_->model().state().preferences.firstRunGuideStartedAt;
    adapter_->model().refreshFirstRunNote().detach();
}

void HomeGuidanceModel::toggleExamples() {
    if (!adapter_) return;
    AppViewModel& model = adapter_->model();
    const bool shown = FirstRunGuide::showsExampleRows(model.state().preferences, !model.state().pendingThreads.empty());
    TarvikState changedState = model.state();
    FirstRunHome::toggleExamples(changedState.preferences, shown);
    model.setState(std::move(changedState));
    // A failed save is the view model's to show; the choice stays on screen.
    model.persist();
}

void HomeGuidanceModel::switchLaunchAtLogin(bool on) {
    if (!adapter_) return;
    AppViewModel& model = adapter_->model();
    switch (LoginReminderCardView::switchAction(on, model.loginItemStatus())) {
        case LoginReminderCardView::SwitchAction::openLoginItemSettings:
            // Autostart entries need no approval, so the desktop has no such settings to open.
            log(appSubsystem, "CompanionRecovery", LogLevel::notice, "The login item waits for approval; nothing to open");
            Q_EMIT changed();
            break;
        case LoginReminderCardView::SwitchAction::setLaunchAtLogin: model.setLaunchAtLoginEnabled(on, true); break;
    }
}

void HomeGuidanceModel::closeReminderCard() {
    if (adapter_) adapter_->model().dismissLoginItemReminderCard();
}

void HomeGuidanceModel::fix() {
    if (fixAssistant_) fixAssistant_();
}

void HomeGuidanceModel::sendContact(const QString& name, const QString& email, const QString& use, bool wantsUpdates) {
    if (!adapter_ || !contactAsk_) return;
    const ContactForm form{name.toStdString(), email.toStdString(), use.toStdString(), wantsUpdates};
    // A form that cannot be sent leaves the sheet up; the sheet never offers one.
    if (!adapter_->model().sendContact(form, *contactAsk_)) return;
    endContactSheet();
}

void HomeGuidanceModel::contactNotNow() { endContactSheet(); }

void HomeGuidanceModel::declineContact() {
    if (!adapter_ || !contactAsk_) return;
    adapter_->model().declineContactAsk();
    endContactSheet();
}

void HomeGuidanceModel::endContactSheet() {
    contactAsk_.reset();
    contactVariant_.clear();
    Q_EMIT changed();
}

}  // namespace tarvik
