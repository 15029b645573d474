#include "presentation/settings/settings_texts.hpp"

#include <algorithm>
#include <set>

#include "capture/capture_privacy.hpp"
#include "lifecycle/app_updater.hpp"
#include "memory/history_clear_range.hpp"
#include "presentation/settings/settings_health_rows.hpp"

namespace tarvik {
namespace {

std::string page(std::string_view path, std::string_view anchor = {}) {
    std::string address = std::string(SettingsHealthRows::helpOrigin) + "/help/" + std::string(path);
    if (!anchor.empty()) address += "#" + std::string(anchor);
    return address;
}

// The names of the list, each once, joined by ", ".
std::string joinedNames(const std::vector<BlockedApplication>& applications) {
    std::set<std::string> seen;
    std::string joined;
    for (const BlockedApplication& application : applications) {
        if (!seen.insert(application.displayName).second) continue;
        if (!joined.empty()) joined += ", ";
        joined += application.displayName;
    }
    return joined;
}

}  // namespace

std::string HelpCenterLink::home() { return page(""); }

std::string HelpCenterLink::settings(TarvikSettingsTab tab) {
    return page("settings/" + std::string(rawValue(tab)) + "/");
}

std::string HelpCenterLink::stoppedThinking() { return page("troubleshooting/tarvik-stopped-thinking/"); }
std::string HelpCenterLink::screenReadingPermission() {
    return page("troubleshooting/shortcut-and-permissions/", "tarvik-cannot-read-the-screen");
}
std::string HelpCenterLink::keyboardShortcut() {
    return page("troubleshooting/shortcut-and-permissions/", "the-shortcut-does-not-open-tarvik");
}
std::string HelpCenterLink::setup() { return page("get-started/setup/"); }

std::string HistorySettingsCopy::whereExcerptsGo(AssistantSource source, AssistantModel openRouterModel) {
    std::string destination;
    switch (source) {
        case AssistantSource::chatGPT: destination = "ChatGPT"; break;
        case AssistantSource::key:
            destination = std::string("OpenRouter, which passes them to ") +
                          (openRouterModel == AssistantModel::haiku ? "Anthropic" : "OpenAI");
            break;
        case AssistantSource::anthropic: destination = "Claude, made by Anthropic"; break;
    }
    return " Everything is saved on this computer. When Tarvik thinks, it sends short excerpts to " + destination + ".";
}

std::string HistorySettingsCopy::whereExcerptsGo(const TarvikPreferences& preferences) {
    const AssistantSource source =
        enumFromRaw<AssistantSource>(preferences.assistantSourceRawValue).value_or(AssistantSource::chatGPT);
    const AssistantModel model =
        preferences.openRouterModelRawValue == "haiku" ? AssistantModel::haiku : AssistantModel::luna;
    return whereExcerptsGo(source, model);
}

std::string SettingsTexts::historyClearPreviewMessage(const HistoryClearPreview& preview) {
    std::string message = "Remove everything Tarvik saw in " + HistoryClearRanges::sentenceLabel(preview.range) + "?";
    if (!preview.sourcelessThreadTitles.empty()) {
        std::string list;
        const size_t shown = std::min<size_t>(preview.sourcelessThreadTitles.size(), 3);
        for (size_t i = 0; i < shown; ++i) {
            if (i > 0) list += ", ";
            list += "\u201c" + preview.sourcelessThreadTitles[i] + "\u201d";
        }
        message += " This will leave " + list + " without stored sources. You can keep or stop tracking afterward.";
    }
    return message + " Backups keep a copy until they age out.";
}

std::string SettingsTexts::passwordManagersSentence(const std::vector<BlockedApplication>& passwordManagers) {
    return "Tarvik never reads itself. Password managers \u2014 " + joinedNames(passwordManagers) +
           " \u2014 are always blocked.";
}

std::string SettingsTexts::systemApplicationsSentence(const std::vector<BlockedApplication>& systemApplications) {
    return joinedNames(systemApplications) + " are always blocked too.";
}

std::string SettingsTexts::versionLine(const std::optional<std::string>& version, const std::optional<std::string>& build) {
    const std::optional<std::string> nonEmptyBuild = build && !build->empty() ? build : std::nullopt;
    return AppVersion::line(AppUpdater::buildInfoDictionary(version.value_or(""), nonEmptyBuild));
}

std::string SettingsTexts::storedFootnote(bool sendsAnalytics) {
    std::string footnote = "Stored on this computer. Excerpts go to your assistant when Tarvik reasons.";
    if (sendsAnalytics) footnote += " Usage counts and crash reports go to PostHog (EU), never what Tarvik reads.";
    return footnote;
}

std::string SettingsTexts::retentionFootnote(const TarvikPreferences& preferences) {
    return std::string(retentionSentences) + HistorySettingsCopy::whereExcerptsGo(preferences);
}

}  // namespace tarvik
