#include "presentation/settings/settings_health_rows.hpp"

#include <cmath>
#include <memory>

#include <unicode/locid.h>
#include <unicode/reldatefmt.h>

#include "backends/codex_brain.hpp"
#include "foundation/calendar.hpp"
#include "presentation/settings/settings_texts.hpp"
#include "viewmodel/app_view_model.hpp"

namespace tarvik {
namespace {

using Action = SettingsHealthAction;
// Linux has no ChatGPT application: the Codex command-line tool's own page says how to install,
// update and sign in to it.
constexpr std::string_view codexToolURL = "https://www.npmjs.com/package/@openai/codex";

SettingsHealthButton button(std::string title, SettingsHealthAction::OpenLink link) { return {std::move(title), {link}}; }
SettingsHealthButton checkAgain() { return {"Check again", {Action::RecheckCodex{}}}; }
SettingsHealthButton codexPage(std::string title) { return button(std::move(title), {std::string(codexToolURL)}); }

// "5 minutes ago", "yesterday": the largest whole unit, named where English has a name.
std::string relativeTime(Date then, Date now) {
    const double seconds = std::max(0.0, now.secondsSince1970 - then.secondsSince1970);
    UErrorCode status = U_ZERO_ERROR;
    icu::RelativeDateTimeFormatter formatter(icu::Locale("en"), nullptr, UDAT_STYLE_LONG,
                                             UDISPCTX_CAPITALIZATION_NONE, status);
    URelativeDateTimeUnit unit = UDAT_REL_UNIT_SECOND;
    double amount = seconds;
    if (seconds >= 86400) {
        unit = UDAT_REL_UNIT_DAY;
        amount = std::floor(seconds / 86400);
    } else if (seconds >= 3600) {
        unit = UDAT_REL_UNIT_HOUR;
        amount = std::floor(seconds / 3600);
    } else if (seconds >= 60) {
        unit = UDAT_REL_UNIT_MINUTE;
        amount = std::floor(seconds / 60);
    } else {
        amount = std::floor(seconds);
    }
    icu::UnicodeString text;
    formatter.format(-amount, unit, text, status);
    std::string out;
    if (U_FAILURE(status)) return "a while ago";
    text.toUTF8String(out);
    return out;
}

SettingsHealthRow assistantRow(const SettingsHealthInput& input, const std::string& timeZone) {
    SettingsHealthRow row{.title = "Assistant"};
    const auto attention = [&](std::string sentence, std::vector<SettingsHealthButton> buttons) {
        row.state = SettingsHealthState::needsAttention;
        row.sentence = std::move(sentence);
        row.buttons = std::move(buttons);
    };
    const CodexHealthState& health = input.codexHealth;
    if (input.assistantSource == AssistantSource::chatGPT) {
        const auto* recovering = std::get_if<CodexHealthState::Recovering>(&health.value);
        if (input.codexCallTrouble && (health.is<CodexHealthState::Ready>() || (recovering && !recovering->line()))) {
            // Discovery finds the tool sound; the calls say otherwise. Checking again asks the
            // model, and the first answer clears it.
            std::string sentence = input.codexCallTrouble->line();
            if (input.unusedCodexServiceSettings) sentence += " " + *input.unusedCodexServiceSettings;
            attention(std::move(sentence), {checkAgain()});
        } else if (health.is<CodexHealthState::Ready>()) {
            row.sentence = "Codex is ready.";
            if (input.unusedCodexServiceSettings) row.sentence += " " + *input.unusedCodexServiceSettings;
        } else if (const auto* limited = std::get_if<CodexHealthState::UsageLimited>(&health.value)) {
            attention(AppViewModel::usageLimitedMessage(limited->resetsAt, timeZone), {checkAgain()});
        } else if (health.is<CodexHealthState::NotInstalled>()) {
            attention(*AppViewModel::actionableCodexMessage(health), {codexPage("Install Codex")});
        } else if (health.is<CodexHealthState::SignedOut>()) {
            SettingsHealthButton first = input.chatGPTApplicationURL
                                             ? SettingsHealthButton{"Open ChatGPT",
                                                                    {Action::OpenApplication{*input.chatGPTApplicationURL}}}
                                             : codexPage("Codex help");
            attention(*AppViewModel::actionableCodexMessage(health), {first, checkAgain()});
        } else if (health.is<CodexHealthState::CodexOutdated>()) {
            attention(*AppViewModel::actionableCodexMessage(health), {codexPage("Update Codex"), checkAgain()});
        } else if (recovering && recovering->line()) {
            attention(*recovering->line(), {checkAgain()});
        } else {
            row.state = SettingsHealthState::waiting;
            row.sentence = "Checking Codex\u2026";
        }
        return row;
    }
    if (health.is<CodexHealthState::Ready>()) {
        row.sentence = "The key works.";
    } else if (const auto* model = std::get_if<CodexHealthState::ModelUnavailable>(&health.value)) {
        attention(model->problem.line(), {checkAgain()});
    } else if (health.is<CodexHealthState::KeyMissing>() || health.is<CodexHealthState::KeyRejected>() ||
               health.is<CodexHealthState::KeyNoCredit>()) {
        attention(*AppViewModel::actionableCodexMessage(health), {checkAgain()});
    } else {
        row.state = SettingsHealthState::waiting;
        row.sentence = "Checking the key\u2026";
    }
    return row;
}

SettingsHealthRow screenReadingRow(const SettingsHealthInput& input, Date now, const std::string& timeZone) {
    SettingsHealthRow row{.title = "Screen Reading", .state = SettingsHealthState::waiting};
    const ObservationStatus& status = input.observationStatus;
    if (!input.hasScreenAwarenessConsent) {
        row.state = SettingsHealthState::needsAttention;
        row.sentence = "Setup is not finished, so Tarvik is not reading your screen. Setup opens again the next time "
                       "Tarvik starts.";
    } else if (!input.assistantHasWorked) {
        row.sentence = input.assistantSource == AssistantSource::chatGPT
                           ? "Tarvik reads nothing until you sign in to ChatGPT."
                           : "Tarvik reads nothing until you add a key.";
    } else if (status.is<ObservationStatus::Connected>()) {
        row.state = SettingsHealthState::healthy;
        row.sentence = "Tarvik is reading text from the active app.";
    } else if (status.is<ObservationStatus::WaitingForReadableContent>()) {
        row.sentence = "Waiting for a window with readable text.";
    } else if (const auto* own = std::get_if<ObservationStatus::OwnWindow>(&status.value)) {
        if (!own->lastOtherAppRead) {
            row.sentence = "Tarvik reads when you switch to another app.";
        } else if (own->lastOtherAppRead->availability == CompanionScreenAvailability::ready) {
            row.state = SettingsHealthState::healthy;
            row.sentence = "Tarvik last read your screen " + relativeTime(own->lastOtherAppRead->capturedAt, now) + ".";
        } else if (own->lastOtherAppRead->availability == CompanionScreenAvailability::privacyHold) {
            row.sentence = "Tarvik paused reading for privacy.";
        } else {
            row.sentence = "Waiting for a window with readable text.";
        }
    } else if (status.is<ObservationStatus::Paused>()) {
        row.sentence = status.pauseSentence(now, timeZone);
        row.buttons = {{"Resume", {Action::ResumeObservation{}}}};
    } else if (status.is<ObservationStatus::Checking>()) {
        row.sentence = "Checking Screen Reading\u2026";
    } else if (status.is<ObservationStatus::Locked>()) {
        row.sentence = "The screen is locked, so Tarvik is not reading.";
    } else {
        row.state = SettingsHealthState::needsAttention;
        row.sentence = "The desktop's accessibility is off. Tarvik switches it on when it starts reading; apps opened "
                       "before that, such as Qt apps, need a restart.";
        row.buttons = {{"Turn On", {Action::RequestAccessibility{}}}};
        if (input.accessibilitySettingsCommand) {
            row.buttons.push_back(
                {"Open Accessibility Settings", {Action::OpenAccessibilitySettings{*input.accessibilitySettingsCommand}}});
        }
    }
    return row;
}

SettingsHealthRow keyboardShortcutRow(const SettingsHealthInput& input) {
    // Nothing can be fixed or retried there: the row says what works instead, and needs nothing.
    if (input.isWaylandSession) {
        return {.title = "Keyboard shortcut",
                .state = SettingsHealthState::waiting,
                .sentence = std::string(SettingsHealthRows::waylandShortcutSentence)};
    }
    if (!input.hotKeyErrorMessage) return {.title = "Keyboard shortcut", .sentence = "Super+Shift+P is ready."};
    return {.title = "Keyboard shortcut",
            .state = SettingsHealthState::needsAttention,
            .sentence = *input.hotKeyErrorMessage + " Tarvik retries when you switch back to it."};
}

SettingsHealthRow inputMonitoringRow(const SettingsHealthInput& input) {
    if (input.inputActivityStatus == CompanionInputActivityStatus::recording) {
        return {.title = "Input monitoring",
                .sentence = "Input Monitoring is on. Tarvik records which app and window you moved to, and that you "
                            "typed, sent, or clicked, never what you typed."};
    }
    // No desktop here has a setting that grants it, so nothing is offered to switch it on.
    if (input.isWaylandSession) {
        return {.title = "Input monitoring",
                .state = SettingsHealthState::waiting,
                .sentence = "Input Monitoring is off: Wayland does not let one app see typing and clicks in others. "
                            "Tarvik only records which app and window you moved to."};
    }
    // No "Allow…" under X11 either: the server tells any client of typing and clicks without a
    // grant, so input is off only when this server lacks XInput 2's raw events or could not be
    // reached. No setting changes that and a retry finds the same server, so there is nothing to
    // offer the person.
    return {.title = "Input monitoring",
            .state = SettingsHealthState::waiting,
            .sentence = "Input Monitoring is off. Without it Tarvik only records which app and window you moved to."};
}

}  // namespace

std::vector<SettingsHealthRow> SettingsHealthRows::rows(const SettingsHealthInput& input, Date now,
                                                        const std::string& timeZone) {
    const std::string zone = timeZone.empty() ? calendar::currentTimeZone() : timeZone;
    std::vector<SettingsHealthRow> rows = {assistantRow(input, zone), screenReadingRow(input, now, zone),
                                           keyboardShortcutRow(input), inputMonitoringRow(input)};
    const auto link = [](SettingsHealthRow& row, std::string address) {
        if (row.state == SettingsHealthState::needsAttention) row.helpLink = std::move(address);
    };
    link(rows[0], HelpCenterLink::stoppedThinking());
    link(rows[1], input.hasScreenAwarenessConsent ? HelpCenterLink::screenReadingPermission() : HelpCenterLink::setup());
    link(rows[2], HelpCenterLink::keyboardShortcut());
    return rows;
}

bool SettingsHealthRows::needsAttention(const std::vector<SettingsHealthRow>& rows) {
    for (const SettingsHealthRow& row : rows) {
        if (row.state == SettingsHealthState::needsAttention) return true;
    }
    return false;
}

std::optional<std::string> unusedCodexServiceSettings(const AppViewModel& model) {
    const auto* codex = dynamic_cast<const CodexBrain*>(model.brain().get());
    return codex ? codex->unusedServiceSettings() : std::nullopt;
}

std::optional<CodexSignIn> codexSignIn(const AppViewModel& model) {
    const auto* codex = dynamic_cast<const CodexBrain*>(model.brain().get());
    return codex ? codex->signIn() : std::nullopt;
}

std::vector<SettingsHealthRow> SettingsHealthRows::rows(const AppViewModel& model, const SettingsHealthDesktop& desktop) {
    // No ChatGPT desktop application is made for Linux, so none is ever found installed.
    return rows({.codexHealth = model.codexHealth(),
                 .assistantSource = model.savedSource(),
                 .codexCallTrouble = model.codexCallTrouble(),
                 .unusedCodexServiceSettings = unusedCodexServiceSettings(model),
                 .chatGPTApplicationURL = std::nullopt,
                 .hasScreenAwarenessConsent = model.hasScreenAwarenessConsent(),
                 .assistantHasWorked = model.state().preferences.assistantHasWorked,
                 .observationStatus = model.observationStatus(),
                 .hotKeyErrorMessage = model.hotKeyErrorMessage(),
                 .inputActivityStatus = model.inputActivityStatus(),
                 .accessibilitySettingsCommand = desktop.accessibilitySettingsCommand,
                 .isWaylandSession = desktop.isWaylandSession},
                model.currentTime(), model.timeZone());
}

}  // namespace tarvik
