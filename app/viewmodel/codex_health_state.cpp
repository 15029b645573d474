#include "viewmodel/codex_health_state.hpp"

#include <algorithm>
#include <cctype>
#include <cmath>

#include "foundation/text.hpp"

namespace tarvik {

std::string_view assistantModelName(AssistantModel model) {
    return model == AssistantModel::luna ? "GPT-6 Luna" : "Claude Haiku 5.5";
}

std::string OpenRouterModelProblem::line() const {
    const AssistantModel other = model == AssistantModel::luna ? AssistantModel::haiku : AssistantModel::luna;
    switch (kind) {
        case Kind::blocked:
            return "OpenRouter blocks " + std::string(assistantModelName(model)) + " for this key. Pick " +
                   std::string(assistantModelName(other)) + ".";
        case Kind::removed:
            return "OpenRouter no longer offers " + std::string(assistantModelName(model)) + ". Pick " +
                   std::string(assistantModelName(other)) + ".";
        case Kind::bothBlocked:
            break;
    }
    return "This key cannot use GPT-6 Luna or Claude Haiku 5.5. Change the key's rules at OpenRouter.";
}

std::optional<std::string> CodexHealthState::Recovering::line() const {
    if (!problem) return std::nullopt;
    const std::string said = text::trimmingWhiteSpaceAndNewlines(*problem);
    if (said.empty()) return std::nullopt;
    // The tool words it "Error loading configuration: <file>:<line>:<column>: <what is wrong>".
    constexpr std::string_view lead = "Error loading configuration: ";
    if (said.starts_with(lead)) {
        const std::string_view rest = std::string_view(said).substr(lead.size());
        const auto digitsFrom = [&](size_t start) {
            size_t end = start;
            while (end < rest.size() && std::isdigit(static_cast<unsigned char>(rest[end]))) ++end;
            return end;
        };
        for (size_t colon = rest.find(':'); colon != std::string_view::npos; colon = rest.find(':', colon + 1)) {
            const size_t lineEnd = digitsFrom(colon + 1);
            if (lineEnd == colon + 1 || lineEnd >= rest.size() || rest[lineEnd] != ':') continue;
            const size_t columnEnd = digitsFrom(lineEnd + 1);
            if (columnEnd == lineEnd + 1 || !rest.substr(columnEnd).starts_with(": ")) continue;
            const std::string file(rest.substr(0, colon));
            const std::string line(rest.substr(colon + 1, lineEnd - colon - 1));
            const std::string mistake(rest.substr(columnEnd + 2));
            return "Codex cannot load its configuration: line " + line + " of " + file + " has a mistake (" + mistake +
                   "). Fix or remove that line, then check again.";
        }
    }
    const bool ends = said.back() == '.' || said.back() == '!' || said.back() == '?';
    return "Codex cannot start: " + said + (ends ? "" : ".") + " Fix this, then check again.";
}

std::string spokenDuration(double seconds) {
    const int64_t whole = std::max<int64_t>(1, std::llround(seconds));
    const auto counted = [](int64_t count, std::string_view unit) {
        return std::to_string(count) + " " + std::string(unit) + (count == 1 ? "" : "s");
    };
    if (whole < 60) return counted(whole, "second");
    std::string spoken = counted(whole / 60, "minute");
    if (whole % 60 != 0) spoken += " " + counted(whole % 60, "second");
    return spoken;
}

std::string CodexCallTrouble::line() const {
    if (kind == Kind::timedOut) {
        if (timeLimit <= 0) return "Codex did not answer in time.";
        return "Codex did not answer within " + spokenDuration(timeLimit) + ".";
    }
    std::string line(couldNotReachAssistant);
    if (reason) line += " \u2014 " + *reason;
    return endedAsSentence(std::move(line));
}

std::string endedAsSentence(std::string text) {
    // A reason cut short ends in an ellipsis, which ends it well enough.
    if (!text.empty() && !text.ends_with('.') && !text.ends_with('!') && !text.ends_with('?') && !text.ends_with("\u2026"))
        text += ".";
    return text;
}

}  // namespace tarvik
