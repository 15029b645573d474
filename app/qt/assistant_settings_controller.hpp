#pragma once

// The Assistant tab's link to the view model: the tab's presentation as plain values QML binds
// to, recomputed whenever a field it is made from changes, and the tab's actions started as
// view-model tasks whose outcome comes back as a signal. Main thread only.

#include <QObject>
#include <QString>
#include <QVariantMap>

#include <functional>
#include <memory>

#include "presentation/settings/assistant_settings_presentation.hpp"

namespace tarvik {

class AppViewModel;

// The presentation as QML reads it: sources as "chatGPT", "key" or "anthropic", models as "luna"
// or "haiku", key states by their case names, lines as { text, tone }, the usage as
// { kind: "limited" | "unlimited", … } or absent.
QVariantMap assistantSettingsValues(const AssistantSettingsPresentation& presentation);
// A refusal's case name ("notAKey", "rejected", …), as the key entries tell them apart.
QString keyEntryErrorName(KeyEntryError error);

class AssistantSettingsController final : public QObject {
    Q_OBJECT
    Q_PROPERTY(QVariantMap presentation READ presentation NOTIFY presentationChanged)
    Q_PROPERTY(bool modelSwitchRunning READ modelSwitchRunning NOTIFY presentationChanged)
public:
    // Opens `url` in the default browser.
    using OpenURL = std::function<void(const QString& url)>;

    AssistantSettingsController(std::shared_ptr<AppViewModel> model, OpenURL openURL, QObject* parent = nullptr);
    ~AssistantSettingsController() override;

    QVariantMap presentation() const { return values_; }
    bool modelSwitchRunning() const;

    // Each starts a view-model task and returns at once.
    Q_INVOKABLE void refresh();
    Q_INVOKABLE void chooseSource(const QString& source);
    // Answered by keyChecked; the text goes to the view model exactly as typed.
    Q_INVOKABLE void checkAndSaveKey(const QString& text);
    // Answered by keyRemoved.
    Q_INVOKABLE void removeKey(const QString& source);
    Q_INVOKABLE void pickModel(const QString& model);
    Q_INVOKABLE void recheckCodex();
    Q_INVOKABLE void openKeysPage();

Q_SIGNALS:
    void presentationChanged();
    // An empty case when the key was saved; else the refusal's case and its sentence.
    void keyChecked(const QString& errorCase, const QString& sentence);
    void keyRemoved(const QString& source, bool removed);

private:
    void update();

    std::shared_ptr<AppViewModel> model_;
    OpenURL openURL_;
    uint64_t subscription_ = 0;
    // Tasks that end after the controller is gone tell nobody.
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
    AssistantSettingsPresentation shown_{};
    bool shownRunning_ = false;
    QVariantMap values_;
};

}  // namespace tarvik
