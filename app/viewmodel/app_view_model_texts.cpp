// The sentences the view model shows about the assistant's standing, a failed chat request, a
// history clear and a restore. Pure: plain values in, finished text out.

#include "backends/anthropic_transport.hpp"
#include "backends/codex_brain_error.hpp"
#include "backends/codex_exec_runner.hpp"
#include "backends/codex_installation.hpp"
#include "backends/openrouter_transport.hpp"
#include "backup/backup_manifest.hpp"
#include "backup/backup_restore.hpp"
#include "foundation/calendar.hpp"
#include "foundation/text.hpp"
#include "viewmodel/app_view_model.hpp"
#include "viewmodel/thrown_error.hpp"

namespace tarvik {
namespace {

constexpr std::string_view tooMuchOpenWork =
    "I couldn't send that. There's too much open work for me to read at once. Nothing was changed.";

// The longest reason quoted: the tool's last error can be a long line.
constexpr size_t reasonLimit = 240;

using CodexExecRunner::CodexConnectionProblem;

// A cause the tool named, in plain words, said before its own.
std::string_view plainWords(CodexConnectionProblem problem) {
    switch (problem) {
        case CodexConnectionProblem::refused: return "The connection to the service was refused.";
        case CodexConnectionProblem::nameNotResolved: return "The service's address could not be found.";
        case CodexConnectionProblem::proxyRefused: return "The proxy refused the connection.";
        case CodexConnectionProblem::secureConnectionFailed: return "A secure connection to the service failed.";
    }
    return {};
}

}  // namespace

std::optional<std::string> AppViewModel::actionableCodexMessage(const CodexHealthState& health) {
    return std::visit(
        [](const auto& state) -> std::optional<std::string> {
            using S = std::decay_t<decltype(state)>;
            if constexpr (std::is_same_v<S, CodexHealthState::UsageLimited>) return usageLimitedMessage(state.resetsAt);
            else if constexpr (std::is_same_v<S, CodexHealthState::ModelUnavailable>) return state.problem.line();
            else if constexpr (std::is_same_v<S, CodexHealthState::NotInstalled>)
                return "Codex isn't installed. Install it with " + std::string(CodexInstallation::installCommand) +
                       " to use Tarvik.";
            else if constexpr (std::is_same_v<S, CodexHealthState::SignedOut>)
                return "Codex is signed out. Run codex login and sign in.";
            else if constexpr (std::is_same_v<S, CodexHealthState::CodexOutdated>)
                return "Codex is too old for Tarvik. Update it with " + std::string(CodexInstallation::installCommand) + ".";
            else if constexpr (std::is_same_v<S, CodexHealthState::KeyMissing>) return "No key added.";
            else if constexpr (std::is_same_v<S, CodexHealthState::KeyRejected>) return "The key does not work.";
            else if constexpr (std::is_same_v<S, CodexHealthState::KeyNoCredit>)
                return "The key has no credit left. Tarvik has stopped thinking.";
            else return std::nullopt;
        },
        health.value);
}

std::string AppViewModel::usageLimitedMessage(std::optional<Date> resetsAt, const std::string& timeZone,
                                              const std::string& locale) {
    if (!resetsAt) return "Your ChatGPT usage limit is used up. Tarvik starts again when it resets.";
    return "Your ChatGPT usage limit is used up. Tarvik starts again after " +
           calendar::formatMediumDateShortTime(*resetsAt, timeZone.empty() ? calendar::currentTimeZone() : timeZone,
                                               locale) + ".";
}

bool AppViewModel::shouldRetryForegroundCodexFailure(const std::exception_ptr& error, double elapsedSeconds) {
    if (!(elapsedSeconds < 5)) return false;
    const CodexBrainError* codex = thrownAs<CodexBrainError>(error);
    if (!codex) return false;
    switch (codex->kind()) {
        case CodexBrainError::Case::launchFailed:
        case CodexBrainError::Case::commandFailed:
        case CodexBrainError::Case::invalidResponse:
        case CodexBrainError::Case::missingResponse: return true;
        default: return false;
    }
}

std::string AppViewModel::chatFailureMessage(const std::exception_ptr& error) {
    if (const CodexBrainError* codex = thrownAs<CodexBrainError>(error)) {
        if (codex->refusal() == CodexServiceRefusal::unreachable) {
            return "I couldn't finish that request. Nothing was changed. Try again when you're ready. " +
                   CodexCallTrouble::unreachable(callFailureReason(error)).line();
        }
        switch (codex->kind()) {
            case CodexBrainError::Case::promptTooLarge: return std::string(tooMuchOpenWork);
            case CodexBrainError::Case::executableNotFound:
                return "I can't reach Codex yet. Nothing was changed. Try again when Codex is ready.";
            case CodexBrainError::Case::timedOut:
                return "I couldn't finish that in time. Nothing was changed. Try again when you're ready.";
            default: break;
        }
    }
    if (const AnthropicError* anthropic = thrownAs<AnthropicError>(error)) {
        if (anthropic->kind() == AnthropicError::Case::requestTooLarge) return std::string(tooMuchOpenWork);
    }
    return "I couldn't finish that request. Nothing was changed. Try again when you're ready.";
}

std::optional<std::string> AppViewModel::callFailureReason(const std::exception_ptr& error) {
    std::string reason;
    if (const CodexBrainError* codex = thrownAs<CodexBrainError>(error)) {
        switch (codex->kind()) {
            case CodexBrainError::Case::timedOut:
                return "It did not answer within " +
                       spokenDuration(codex->timeLimit() > 0 ? codex->timeLimit() : 30) + ".";
            case CodexBrainError::Case::commandFailed: {
                // The details hold standard error, then the event stream: the tool's own lines
                // are the fallback, never an event line.
                std::string lines;
                for (size_t start = 0; start < codex->text().size();) {
                    const size_t end = std::min(codex->text().find('\n', start), codex->text().size());
                    const std::string line = codex->text().substr(start, end - start);
                    if (!text::trimmingWhiteSpaceAndNewlines(line).starts_with('{')) lines += line + "\n";
                    start = end + 1;
                }
                const std::optional<CodexConnectionProblem> problem = CodexExecRunner::connectionProblem(codex->text());
                if (problem) reason = plainWords(*problem);
                const std::string said =
                    CodexExecRunner::causeInToolsWords(CodexExecRunner::lastError(codex->text(), lines), problem.has_value());
                if (!said.empty()) reason = "Codex said: " + said;
                break;
            }
            case CodexBrainError::Case::launchFailed: reason = "Codex could not start: " + codex->text(); break;
            default: reason = codex->what(); break;
        }
    } else if (const Error* other = thrownAs<Error>(error)) {
        reason = other->what();
    }
    reason = text::trimmingWhiteSpaceAndNewlines(reason);
    if (reason.empty()) return std::nullopt;
    if (text::graphemeCount(reason) > reasonLimit) reason = text::prefixGraphemes(reason, reasonLimit) + "\u2026";
    return reason;
}

bool AppViewModel::isKeyProblemShownInStatus(const std::exception_ptr& error) {
    // The health line already names a key or model problem; an unreachable service it does not.
    if (const OpenRouterError* openRouter = thrownAs<OpenRouterError>(error)) {
        return openRouter->kind() != OpenRouterError::Case::serviceUnreachable;
    }
    if (const AnthropicError* anthropic = thrownAs<AnthropicError>(error)) {
        return anthropic->kind() == AnthropicError::Case::keyRejected ||
               anthropic->kind() == AnthropicError::Case::noCredit;
    }
    return false;
}

std::string AppViewModel::joinedTitles(const std::vector<std::string>& titles) {
    const size_t shown = std::min<size_t>(titles.size(), 3);
    std::vector<std::string> quoted;
    for (size_t i = 0; i < shown; ++i) quoted.push_back("\u201c" + titles[i] + "\u201d");
    const std::string separator = titles.size() == 2 ? " and " : ", ";
    std::string joined;
    for (size_t i = 0; i < quoted.size(); ++i) {
        if (i > 0) joined += separator;
        joined += quoted[i];
    }
    if (titles.size() > 3) joined += ", and others";
    return joined;
}

std::string AppViewModel::historyClearConfirmationMessage(const HistoryClearPreview& preview) {
    return "Remove everything Tarvik saw in " + HistoryClearRanges::sentenceLabel(preview.range) + "?" +
           sourcelessThreadsWarning(preview.sourcelessThreadTitles) +
           " Backups keep a copy until they age out. Say yes to clear it, or no to keep it.";
}

std::string AppViewModel::sourcelessThreadsWarning(const std::vector<std::string>& titles) {
    if (titles.empty()) return {};
    return " This will leave " + joinedTitles(titles) + " without stored sources; I'll keep tracking by default.";
}

std::string AppViewModel::historyClearResultMessage(const HistoryClearResult& result, HistoryClearRange range) {
    if (result.observationCount == 0 && result.activityEventCount == 0) {
        return "There was no observation or activity history to remove from " + HistoryClearRanges::sentenceLabel(range) + ".";
    }
    const std::string observations = result.observationCount == 1
                                         ? "1 observation"
                                         : std::to_string(result.observationCount) + " observations";
    const std::string events = result.activityEventCount == 1
                                   ? "1 activity event"
                                   : std::to_string(result.activityEventCount) + " activity events";
    return "Removed " + observations + " and " + events + " from " + HistoryClearRanges::sentenceLabel(range) + ".";
}

std::string AppViewModel::sourcelessThreadsFollowUp(const std::vector<std::string>& titles) {
    if (titles.empty()) return {};
    return " " + joinedTitles(titles) + " now " + (titles.size() == 1 ? "has" : "have") +
           " sources no longer stored. Say stop tracking to stop, or keep tracking to keep it.";
}

std::string AppViewModel::stoppedSourcelessThreadsMessage(const std::vector<std::string>& titles) {
    if (titles.empty()) return "Stopped tracking the affected items.";
    return "Stopped tracking " + joinedTitles(titles) + ".";
}

std::string AppViewModel::restoreFailureMessage(const std::exception_ptr& error) {
    if (const BackupRestoreError* restore = thrownAs<BackupRestoreError>(error)) {
        if (restore->kind() == BackupRestoreError::Kind::newerState ||
            restore->kind() == BackupRestoreError::Kind::unknownMigrations) {
            return "This backup needs a newer Tarvik. Update Tarvik before restoring it.";
        }
    }
    if (thrownAs<BackupFileError>(error)) return "This backup is damaged or incomplete. Choose another backup.";
    return "Tarvik couldn't prepare this restore. Check free space and try again.";
}

std::vector<std::string> AppViewModel::companionSettingsSummary(const TarvikState& state, bool launchesAtLogin) {
    const TarvikPreferences& preferences = state.preferences;
    std::string screen = "screen awareness=enabled";
    if (!preferences.onboardingCompletedVersion && !preferences.screenAwarenessConsented) {
        screen = "screen awareness=not set up";
    } else if (!preferences.assistantHasWorked) {
        screen = "screen awareness=waiting for an assistant";
    } else if (preferences.observationPausedUntil) {
        // A stored end counts whatever its time: the pause is the person's until they resume.
        screen = "screen awareness=paused";
    }
    std::string apps;
    for (const AgentConnection& connection : preferences.agentConnections.value_or(std::vector<AgentConnection>{})) {
        std::string access = "No access";
        if (!connection.noAccess) {
            access = "Read";
            if (connection.canChangeTasks) access += ", change";
            if (connection.canReadWorkLog) access += ", work log";
        }
        if (!apps.empty()) apps += "; ";
        apps += connection.displayName + " (" + access + ")";
    }
    return {screen, "history retention=" + std::to_string(preferences.historyRetentionDays) + " days",
            std::string("launch at login=") + (launchesAtLogin ? "enabled" : "disabled"),
            "connected AI apps=" + (apps.empty() ? std::string("none") : apps)};
}

}  // namespace tarvik
