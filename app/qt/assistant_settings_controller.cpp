#include "assistant_settings_controller.hpp"

#include <QVariantList>

#include "foundation/main_task.hpp"
#include "viewmodel/app_view_model.hpp"

namespace tarvik {

namespace {

QString sourceName(AssistantSource source) {
    switch (source) {
        case AssistantSource::key: return QStringLiteral("key");
        case AssistantSource::anthropic: return QStringLiteral("anthropic");
        case AssistantSource::chatGPT: break;
    }
    return QStringLiteral("chatGPT");
}

std::optional<AssistantSource> sourceNamed(const QString& name) {
    if (name == QLatin1String("chatGPT")) return AssistantSource::chatGPT;
    if (name == QLatin1String("key")) return AssistantSource::key;
    if (name == QLatin1String("anthropic")) return AssistantSource::anthropic;
    return std::nullopt;
}

QString modelName(AssistantModel model) {
    return model == AssistantModel::haiku ? QStringLiteral("haiku") : QStringLiteral("luna");
}

QString keyStateName(const AssistantKeyState& state) {
    using Kind = AssistantKeyState::Kind;
    switch (state.kind) {
        case Kind::modelUnavailable: return QStringLiteral("modelUnavailable");
        case Kind::none: return QStringLiteral("none");
        case Kind::checking: return QStringLiteral("checking");
        case Kind::works: return QStringLiteral("works");
        case Kind::rejected: return QStringLiteral("rejected");
        case Kind::noCredit: return QStringLiteral("noCredit");
        case Kind::unreachable: return QStringLiteral("unreachable");
    }
    return {};
}

QVariantMap lineValue(const AssistantStatusLine& line) {
    QString tone;
    switch (line.tone) {
        case AssistantStatusTone::good: tone = QStringLiteral("good"); break;
        case AssistantStatusTone::quiet: tone = QStringLiteral("quiet"); break;
        case AssistantStatusTone::attention: tone = QStringLiteral("attention"); break;
    }
    return {{QStringLiteral("text"), QString::fromStdString(line.text)}, {QStringLiteral("tone"), tone}};
}

QVariant optionalText(const std::optional<std::string>& text) {
    return text ? QVariant(QString::fromStdString(*text)) : QVariant();
}

QVariant usageValue(const std::optional<AssistantKeyUsage>& usage) {
    if (!usage) return {};
    if (const auto* limited = std::get_if<AssistantKeyUsage::Limited>(&usage->value)) {
        return QVariantMap{{QStringLiteral("kind"), QStringLiteral("limited")},
                           {QStringLiteral("headline"), QString::fromStdString(limited->headline)},
                           {QStringLiteral("fraction"), limited->fraction},
                           {QStringLiteral("isNearLimit"), limited->isNearLimit},
                           {QStringLiteral("detail"), QString::fromStdString(limited->detail)}};
    }
    const auto& unlimited = std::get<AssistantKeyUsage::Unlimited>(usage->value);
    return QVariantMap{{QStringLiteral("kind"), QStringLiteral("unlimited")},
                       {QStringLiteral("usedSoFar"), QString::fromStdString(unlimited.usedSoFar)}};
}

}  // namespace

QVariantMap assistantSettingsValues(const AssistantSettingsPresentation& p) {
    return {
        {QStringLiteral("source"), sourceName(p.source)},
        {QStringLiteral("chatGPT"), lineValue(p.chatGPT)},
        {QStringLiteral("chatGPTCommand"), optionalText(p.chatGPTCommand)},
        {QStringLiteral("codexInstallNeeds"), QString::fromUtf8(AssistantSettingsCopy::codexInstallNeeds.data(),
                                                                static_cast<qsizetype>(AssistantSettingsCopy::codexInstallNeeds.size()))},
        {QStringLiteral("keyState"), keyStateName(p.keyState)},
        {QStringLiteral("key"), lineValue(p.key)},
        {QStringLiteral("maskedKey"), optionalText(p.maskedKey)},
        {QStringLiteral("showsKeyNote"), p.showsKeyNote},
        {QStringLiteral("openRouterModel"), modelName(p.openRouterModel)},
        {QStringLiteral("shownModel"), modelName(p.shownModel)},
        {QStringLiteral("showsModelChoice"), p.showsModelChoice},
        {QStringLiteral("modelIsUnavailable"), p.modelIsUnavailable},
        {QStringLiteral("usage"), usageValue(p.usage)},
        {QStringLiteral("anthropicState"), keyStateName(p.anthropicState)},
        {QStringLiteral("anthropic"), lineValue(p.anthropic)},
        {QStringLiteral("maskedAnthropicKey"), optionalText(p.maskedAnthropicKey)},
        {QStringLiteral("canChooseAnthropic"), p.canChooseAnthropic},
        {QStringLiteral("showsAnthropicNote"), p.showsAnthropicNote},
    };
}

QString keyEntryErrorName(KeyEntryError error) {
    switch (error) {
        case KeyEntryError::notAKey: return QStringLiteral("notAKey");
        case KeyEntryError::rejected: return QStringLiteral("rejected");
        case KeyEntryError::noCredit: return QStringLiteral("noCredit");
        case KeyEntryError::unreachable: return QStringLiteral("unreachable");
        case KeyEntryError::notSaved: return QStringLiteral("notSaved");
    }
    return {};
}

AssistantSettingsController::AssistantSettingsController(std::shared_ptr<AppViewModel> model, OpenURL openURL,
                                                         QObject* parent)
    : QObject(parent), model_(std::move(model)), openURL_(std::move(openURL)) {
    subscription_ = model_->changed().connect([this](ViewModelField field) {
        switch (field) {
            case ViewModelField::state:
            case ViewModelField::codexHealth:
            case ViewModelField::lastReadKeyStatus:
            case ViewModelField::assistantSettingsStatus: update(); break;
            default: break;
        }
    });
    shown_ = AssistantSettingsPresentation::of(AssistantSettingsCopy::input(*model_));
    values_ = assistantSettingsValues(shown_);
}

AssistantSettingsController::~AssistantSettingsController() { model_->changed().disconnect(subscription_); }

bool AssistantSettingsController::modelSwitchRunning() const {
    return model_->assistantSettingsStatus().testingModel.has_value();
}

void AssistantSettingsController::update() {
    AssistantSettingsPresentation next = AssistantSettingsPresentation::of(AssistantSettingsCopy::input(*model_));
    const bool running = modelSwitchRunning();
    if (next == shown_ && running == shownRunning_) return;
    shown_ = std::move(next);
    shownRunning_ = running;
    values_ = assistantSettingsValues(shown_);
    Q_EMIT presentationChanged();
}

void AssistantSettingsController::refresh() { model_->refreshAssistantSettings().detach(); }

void AssistantSettingsController::chooseSource(const QString& name) {
    if (const std::optional<AssistantSource> source = sourceNamed(name)) model_->chooseAssistantSource(*source).detach();
}

void AssistantSettingsController::checkAndSaveKey(const QString& text) {
    [](std::shared_ptr<AppViewModel> model, std::weak_ptr<bool> alive, AssistantSettingsController* self,
       std::string typed) -> MainTask<void> {
        const std::optional<KeyEntryError> error = co_await model->checkAndSaveSettingsKey(std::move(typed));
        if (alive.expired()) co_return;
        if (!error) {
            Q_EMIT self->keyChecked(QString(), QString());
        } else {
            Q_EMIT self->keyChecked(keyEntryErrorName(*error), QString::fromStdString(KeyEntry::line(*error)));
        }
    }(model_, alive_, this, text.toStdString()).detach();
}

void AssistantSettingsController::removeKey(const QString& source) {
    [](std::shared_ptr<AppViewModel> model, std::weak_ptr<bool> alive, AssistantSettingsController* self,
       QString which) -> MainTask<void> {
        bool removed = false;
        if (which == QLatin1String("anthropic")) {
            removed = co_await model->removeSavedAnthropicKey();
        } else {
            removed = co_await model->removeSavedOpenRouterKey();
        }
        if (alive.expired()) co_return;
        Q_EMIT self->keyRemoved(which, removed);
    }(model_, alive_, this, source).detach();
}

void AssistantSettingsController::pickModel(const QString& name) {
    const AssistantModel model = name == QLatin1String("haiku") ? AssistantModel::haiku : AssistantModel::luna;
    model_->chooseOpenRouterModelInSettings(model).detach();
}

void AssistantSettingsController::recheckCodex() { model_->refreshAssistantSettings().detach(); }

void AssistantSettingsController::openKeysPage() {
    if (openURL_) openURL_(QString::fromUtf8(AssistantSettingsCopy::openRouterKeysURL.data(),
                                             static_cast<qsizetype>(AssistantSettingsCopy::openRouterKeysURL.size())));
}

}  // namespace tarvik
