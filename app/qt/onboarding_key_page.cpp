#include "onboarding_key_page.hpp"

namespace tarvik::OnboardingKeyPage {
namespace {

QString text(const std::string& value) { return QString::fromStdString(value); }

const char* phaseName(OnboardingKeyPhase::Kind kind) {
    using K = OnboardingKeyPhase::Kind;
    switch (kind) {
    case K::modelUnavailable: return "modelUnavailable";
    case K::modelSwitchFailed: return "modelSwitchFailed";
    case K::start: return "start";
    case K::checking: return "checking";
    case K::works: return "works";
    case K::worksNoLimit: return "worksNoLimit";
    case K::rejected: return "rejected";
    case K::noCredit: return "noCredit";
    case K::unreachable: return "unreachable";
    case K::saveFailed: return "saveFailed";
    }
    return "start";
}

QString modelName(AssistantModel model) { return model == AssistantModel::haiku ? "haiku" : "luna"; }

}  // namespace

OnboardingKeyServices services(const std::shared_ptr<AppViewModel>& shared) {
    AppViewModel* model = shared.get();
    OnboardingKeyServices services;
    services.savedSource = [model] { return model->savedSource(); };
    services.model = [model] {
        return model->state().preferences.openRouterModelRawValue == std::optional<std::string>("haiku") ? AssistantModel::haiku
                                                                                                     : AssistantModel::luna;
    };
    services.health = [model] { return model->codexHealth(); };
    services.lastReadKeyStatus = [model] { return model->lastReadKeyStatus(); };
    services.maskedOpenRouterKey = [model] { return model->maskedOpenRouterKey(); };
    services.maskedAnthropicKey = [model] { return model->maskedAnthropicKey(); };
    services.setAssistantSource = [model](AssistantSource source) { return model->setAssistantSource(source); };
    services.checkAndSaveSetupKey = [model](TypedKey key) { return model->checkAndSaveSetupKey(std::move(key)); };
    services.recheckCodex = [model] { return model->recheckCodex(); };
    services.chooseOpenRouterModel = [model](AssistantModel picked) { return model->chooseOpenRouterModel(picked); };
    return services;
}

QVariantMap values(const OnboardingKeyEntry& entry) {
    const OnboardingKeyPhase phase = entry.phase();
    const bool works = OnboardingKeyPhases::keyWorks(phase);
    const AssistantModel usedModel = entry.model();
    return QVariantMap{
        {"way", entry.way() == OnboardingKeyWay::claude ? "claude" : "openRouter"},
        {"input", text(entry.input())},
        {"maskedKey", entry.fieldMaskedKey() ? text(*entry.fieldMaskedKey()) : QString()},
        {"maskedKeyIsSaved", entry.maskedKeyIsSaved()},
        {"placeholder", text(entry.fieldPlaceholder())},
        {"inputIsNotAKey", entry.inputIsNotAKey()},
        {"notAKeyLine", text(KeyEntry::line(KeyEntryError::notAKey))},
        {"phase", phaseName(phase.kind)},
        {"secondDone", works},
        {"secondBad", OnboardingKeyPhases::isBad(phase)},
        {"secondDetail", text(OnboardingKeyPhases::wayDetail(entry.way(), phase, usedModel))},
        {"showsRetry", phase.kind == OnboardingKeyPhase::Kind::unreachable},
        {"noLimit", phase.kind == OnboardingKeyPhase::Kind::worksNoLimit},
        {"privacy", text(OnboardingKeyPhases::privacy(entry.way(), usedModel))},
        {"keyWorks", works},
        {"model", modelName(usedModel)},
        {"pickedModel", entry.pickedModel() ? modelName(*entry.pickedModel()) : QString()},
    };
}

void edited(OnboardingKeyEntry& entry, const QString& oldText, const QString& newText) {
    if (entry.inputChanged(oldText.toStdString(), newText.toStdString())) entry.check().detach();
}

void modelPicked(OnboardingKeyEntry& entry, const QString& model) {
    entry.chooseModel(model == QStringLiteral("haiku") ? AssistantModel::haiku : AssistantModel::luna).detach();
}

}  // namespace tarvik::OnboardingKeyPage
