#pragma once

// What the task window's home guidance shows of the view model, and the person's answers to it:
// the first-run home page, the open-at-login reminder card, the contact sheet and the assistant
// notice. Values are recomputed on every read from the view model's published fields; `changed`
// fires when any of them may differ. Main thread only.

#include <QObject>
#include <QPointer>
#include <QVariantMap>

#include <functional>
#include <optional>

#include "view_model_adapter.hpp"

namespace tarvik {

class HomeGuidanceModel final : public QObject {
    Q_OBJECT
    // The displayed state's Home selection is the first-run home page.
    Q_PROPERTY(bool showsFirstRunHome READ showsFirstRunHome NOTIFY changed)
    Q_PROPERTY(QVariantMap firstRunPage READ firstRunPage NOTIFY changed)
    // {moment} while a card is published, else empty.
    Q_PROPERTY(QVariantMap reminderCard READ reminderCard NOTIFY changed)
    Q_PROPERTY(bool launchesAtLogin READ launchesAtLogin NOTIFY changed)
    // {sentence, buttonTitle} while a notice applies, else empty.
    Q_PROPERTY(QVariantMap notice READ notice NOTIFY changed)
    // "setup" or "update" while the contact sheet is to show, else "".
    Q_PROPERTY(QString contactVariant READ contactVariant NOTIFY changed)
    Q_PROPERTY(QString appVersion READ appVersion CONSTANT)
public:
    // `fixAssistant` is the window's own action for fixing the assistant (the notice's button).
    HomeGuidanceModel(ViewModelAdapter* model, std::function<void()> fixAssistant, QObject* parent = nullptr);
    ~HomeGuidanceModel() override;

    bool showsFirstRunHome() const;
    QVariantMap firstRunPage() const;
    QVariantMap reminderCard() const;
    bool launchesAtLogin() const;
    QVariantMap notice() const;
    QString contactVariant() const { return contactVariant_; }
    QString appVersion() const;

    // The task window was brought forward: the reminder card may be made, the first note is
    // looked up and, with no sheet on the window, a due contact ask is taken.
    Q_INVOKABLE void windowShown();
    // The task window's clock ticked: a card of an earlier day goes, the first note is looked up.
    Q_INVOKABLE void tick();

    Q_INVOKABLE void toggleExamples();
    Q_INVOKABLE void switchLaunchAtLogin(bool on);
    Q_INVOKABLE void closeReminderCard();
    Q_INVOKABLE void fix();

    // The contact sheet's answers; each ends the sheet.
    Q_INVOKABLE void sendContact(const QString& name, const QString& email, const QString& use, bool wantsUpdates);
    Q_INVOKABLE void contactNotNow();
    Q_INVOKABLE void declineContact();

Q_SIGNALS:
    void changed();

private:
    void relay(ViewModelField field);
    void refreshFirstRunNote();
    void endContactSheet();

    QPointer<ViewModelAdapter> adapter_;
    std::function<void()> fixAssistant_;
    uint64_t subscription_ = 0;
    std::optional<ContactAskVariant> contactAsk_;
    QString contactVariant_;
    // The guide start the first note was last looked up for.
    std::optional<Date> noteCheckedForStart_;
};

}  // namespace tarvik
