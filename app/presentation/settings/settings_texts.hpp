#pragma once

// The settings window's fixed wording and the texts built from the person's settings: help
// addresses, where excerpts go, the clear confirmation, the version line and the sentences
// about what is always blocked.

#include <optional>
#include <string>
#include <vector>

#include "model/assistant_source.hpp"
#include "model/tarvik_preferences.hpp"
#include "viewmodel/history_clear_preview.hpp"
#include "viewmodel/settings_tab.hpp"

namespace tarvik {

// The addresses of the product's help pages, all under the site's "/help/".
namespace HelpCenterLink {
std::string home();
std::string settings(TarvikSettingsTab tab);
std::string stoppedThinking();
std::string screenReadingPermission();
std::string keyboardShortcut();
std::string setup();
}  // namespace HelpCenterLink

namespace HistorySettingsCopy {
// " Everything is saved on this computer. When Tarvik thinks, it sends short excerpts to " and
// where they go, with its own leading blank.
std::string whereExcerptsGo(AssistantSource source, AssistantModel openRouterModel);
// The sentence for the stored raw values: an unknown source counts as ChatGPT, a model other
// than "haiku" as luna.
std::string whereExcerptsGo(const TarvikPreferences& preferences);
}  // namespace HistorySettingsCopy

namespace SettingsTexts {

// The question of the clear confirmation, up to three titles of rows left without sources, and
// the sentence about backups.
std::string historyClearPreviewMessage(const HistoryClearPreview& preview);

// "Tarvik never reads itself. Password managers — … — are always blocked." and "… are always
// blocked too.", each name once, in list order.
std::string passwordManagersSentence(const std::vector<BlockedApplication>& passwordManagers);
std::string systemApplicationsSentence(const std::vector<BlockedApplication>& systemApplications);

// The footnote of the retention picker, completed by where excerpts go.
std::string retentionFootnote(const TarvikPreferences& preferences);

inline constexpr const char* retentionSentences =
    "Chat messages are kept until you clear them. Tarvik's ten-minute and four-hour accounts are kept for the span "
    "you choose here. Day and week summaries and your task list are kept until you clear them. Screen text and the "
    "activity log \u2014 the clicks, key presses, window titles, and lock marks recorded beside it \u2014 are kept "
    "for three days.";
// Where the data goes; usage counts and crash reports only in a build that sends them.
std::string storedFootnote(bool sendsAnalytics);
inline constexpr const char* resetMessage =
    "This deletes Tarvik's current data on this computer, including your settings and blocked apps, and runs setup "
    "again at the next launch. Backups keep a copy until they age out.";
inline constexpr const char* restoreMessage =
    "Your work data returns to the moment of this backup. Today's settings and privacy choices stay. The data from "
    "before the restore is kept for three days. Tarvik quits; open it again to finish the restore.";
inline constexpr const char* clearPreviewFailure = "Tarvik couldn't verify what this clear would affect. Try again.";
inline constexpr const char* readingFootnote =
    "Every 15\u201330 seconds, Tarvik reads text exposed by the active app through the desktop's accessibility "
    "interface. It does not capture screenshots or run OCR.";
inline constexpr const char* secureEntryFootnote =
    "Secure keyboard entry pauses reading. Recognized private-browsing windows are skipped.";
inline constexpr const char* privateWindowsFootnote =
    "Private windows whose title does not say so cannot be detected; block that browser here if needed.";
inline constexpr const char* loginItemFootnote =
    "Uses your desktop's autostart entry. Tarvik does not store a separate preference.";
inline constexpr const char* loginItemApproval = "Your desktop is waiting for approval before Tarvik can open at login.";
inline constexpr const char* loginItemUnreadable = "The desktop couldn't read Tarvik's autostart entry.";
inline constexpr const char* noUpdater = "This copy of Tarvik does not check for updates.";
// The running copy's version line, shown above `noUpdater`: "Version " + version + " (" + build
// + ")", or "Development build" when either is missing or empty.
std::string versionLine(const std::optional<std::string>& version, const std::optional<std::string>& build);
inline constexpr const char* prioritiesFootnote =
    "Tarvik keeps these in mind when it writes your tasks and answers in chat. Change them in chat.";
inline constexpr const char* noPrioritiesFootnote = "Tell Tarvik in chat what matters to you now and what can wait.";
inline constexpr const char* customPauseRefusal = "Choose a time in the future.";

}  // namespace SettingsTexts

}  // namespace tarvik
