#include "presentation/home/assistant_notice.hpp"

#include "viewmodel/app_view_model.hpp"

namespace tarvik {

namespace {
template <class... F>
struct Overloaded : F... {
    using F::operator()...;
};
// clang (the fuzz build's compiler) does not deduce aggregate template arguments without a guide.
template <class... F>
Overloaded(F...) -> Overloaded<F...>;
}  // namespace

std::optional<AssistantNotice> AssistantNotice::notice(AssistantSource source, const CodexHealthState& health,
                                                       bool showsSamples) {
    if (source == AssistantSource::chatGPT) return std::nullopt;
    if (showsSamples) return AssistantNotice{Samples{}};
    if (health.is<CodexHealthState::KeyMissing>()) return AssistantNotice{KeyMissing{}};
    if (health.is<CodexHealthState::KeyRejected>()) return AssistantNotice{KeyRejected{}};
    if (health.is<CodexHealthState::KeyNoCredit>()) return AssistantNotice{KeyNoCredit{}};
    if (const auto* unavailable = std::get_if<CodexHealthState::ModelUnavailable>(&health.value))
        return AssistantNotice{ModelUnavailable{unavailable->problem}};
    return std::nullopt;
}

std::string AssistantNotice::sentence() const {
    return std::visit(Overloaded{
                          [](const ModelUnavailable& m) { return "Tarvik has stopped thinking. " + m.problem.line(); },
                          [](const Samples&) { return std::string("These rows are samples. Tarvik reads nothing until you add a key."); },
                          [](const KeyMissing&) { return std::string("Tarvik has stopped thinking. No key is added."); },
                          [](const KeyRejected&) { return std::string("Tarvik has stopped thinking. The key does not work."); },
                          [](const KeyNoCredit&) { return std::string("Tarvik has stopped thinking. The key has no credit left."); },
                      },
                      value);
}

std::string AssistantNotice::buttonTitle() const {
    return std::holds_alternative<Samples>(value) ? "Add Key…" : "Fix…";
}

std::optional<AssistantNotice> assistantNotice(const AppViewModel& model) {
    const TarvikPreferences& preferences = model.state().preferences;
    return AssistantNotice::notice(preferences.assistantSource(), model.codexHealth(),
                                   SampleTasks::isShown(model.screenReadingHold(), preferences));
}

}  // namespace tarvik
