#include "prompts/brain_prompt_builder.hpp"

#include "prompts/untrusted_evidence_fence.hpp"

namespace tarvik {

std::string optionalField(std::string_view label, const std::optional<std::string>& value) {
    std::string out;
    if (value) appendOptionalField(out, label, *value);
    return out;
}

void appendOptionalField(std::string& out, std::string_view label, std::string_view value) {
    if (value.empty()) return;
    out.push_back(' ');
    out.append(label);
    out.push_back('=');
    out.append(value);
}

void appendHeading(std::string& out, std::string_view heading) {
    out += "\n\n";
    out += heading;
    out += '\n';
}

size_t BrainPromptBuilder::observationLimitFor(BrainPurpose purpose) {
    return purpose == BrainPurpose::accountWriting ? observationLimit : 0;
}

BrainPromptBuilder::BrainPromptBuilder(AssistantModel model, AssistantSource source, std::string timeZone,
                                       bool sendsAnalytics)
    : model_(model), source_(source), dates_(std::move(timeZone)), sendsAnalytics_(sendsAnalytics) {}

namespace {

std::string_view tierLabel(AccountTier tier) {
    switch (tier) {
        case AccountTier::window: return "Window";
        case AccountTier::fourHour: return "Four hours";
        case AccountTier::day: return "One day";
        case AccountTier::week: return "One week";
    }
    return "Window";
}

}  // namespace

std::string BrainPromptBuilder::accountDelimiter(const Account& account) const {
    std::string out = "--- account id=";
    out += account.id;
    out += " \u00B7 ";
    out += tierLabel(account.tier);
    out += " \u00B7 ";
    out += dates_.windowDay(account.windowStart);
    out += ' ';
    out += dates_.windowMoment(account.windowStart);
    out += "\u2013";
    out += dates_.windowMoment(account.windowEnd);
    out += " ---";
    return out;
}

}  // namespace tarvik
