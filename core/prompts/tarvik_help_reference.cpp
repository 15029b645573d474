#include "prompts/tarvik_help_reference.hpp"

#include <set>
#include <string_view>

#include "capture/capture_privacy.hpp"

namespace tarvik::TarvikHelpReference {
namespace {

constexpr std::string_view beforeAccessibilitySettings =
    "# Getting to know Tarvik\n"
    "\n"
    "Tarvik watches your open work and turns busy windows into rows. It keeps unfinished work together in Tasks, "
    "with a To-do list for the things you choose to focus on. Chat lives beside that list: ask about your work, tell "
    "Tarvik what changed, or ask where to find a setting.\n"
    "\n"
    "## Opening Tarvik and using chat\n"
    "\n"
    "Click Tarvik in the system tray. \u201CTalk to Tarvik\u201D opens Tasks with the chat column open; "
    "\u201CTasks\u2026\u201D opens the Tasks window. Press Super-Shift-P to open Tasks, or setup if setup is "
    "unfinished. \u201CSettings\u2026\u201D opens preferences; its shortcut is Ctrl-comma. Desktops without a tray, "
    "such as stock GNOME, show no Tarvik icon: there Tasks opens when Tarvik starts, and opening Tarvik again from "
    "the application launcher brings it forward. Under Wayland no app can take a global shortcut; a desktop keyboard "
    "shortcut that runs tarvik does the same.\n"
    "\n"
    "The same menu offers \u201CPause Screen Reading\u201D, and while a pause runs the \u201CScreen Reading Paused "
    "until \u2026\u201D submenu. Tarvik does not update itself; updates come from your package manager. "
    "\u201CQuit Tarvik\u201D (Ctrl-Q in any Tarvik window) closes the app; without a tray it is in the main menu at "
    "the right of the Tasks toolbar. "
    "Quitting closes Tarvik; it cannot notice tasks while closed.\n"
    "\n"
    "In the Tasks window, \u201CChat\u201D in the toolbar opens or closes the chat column, and the gear labelled "
    "\u201CSettings\u201D opens Settings. Drag the divider to set the column's width. \u201CSearch "
    "conversation\u201D searches your conversation locally; clear the search to return to the transcript. Write in "
    "\u201CTalk to Tarvik\u2026\u201D and use \u201CSend message\u201D; \u201CCancel reply\u201D stops a reply in "
    "progress and \u201CTry again\u201D repeats a failed one. Hovering a message shows \u201CCopy message\u201D. "
    "Changes chat makes appear as chips under the reply; \u201CUndo\u201D takes back only the newest change, for 30 "
    "seconds after its reply.\n"
    "\n"
    "You can ask chat to change launch at login. Only you can pause or resume Screen Reading through the native "
    "controls; chat cannot do it. Chat can describe an existing pause and point you to the Screen Reading submenu "
    "in the tray menu, where \u201CResume Now\u201D ends a pause. For backup, restore, reset, history length, or "
    "changes to blocked apps and websites, use Settings. Questions about capabilities or where/how to use a "
    "control receive explanations and directions; only an explicit request to act starts a change or a "
    "confirmation proposal.\n"
    "\n"
    "## Tasks and the To-do list\n"
    "\n"
    "\u201CHome\u201D shows your open rows, \u201CRecents\u201D the rows seen lately, and the \u201CTo-do list\u201D "
    "the rows you chose to focus on. Add a row with its list icon, labelled \u201CAdd to To-do list\u201D, or ask "
    "chat. Each new add goes to the top; existing entries keep their relative order. Multiple chat adds insert at "
    "the top one after another, so the last requested new row ends up first. Asking to add an already-listed row "
    "leaves it in place. Drag a row onto a position to add it there, or drag listed rows to rearrange them. "
    "\u201CRemove from To-do list\u201D takes a row off that list without marking it done or stopping tracking.\n"
    "\n"
    "A row's detail shows \u201CWhere Tarvik saw this\u201D and \u201COpen\u201D, which reopens the work. Its "
    "context menu offers \u201CCopy\u201D, \u201COpen\u201D, \u201CAdd to To-do list\u201D or \u201CRemove from "
    "To-do list\u201D, \u201CMark Done\u201D and \u201CStop Tracking\u201D; hovering a row shows \u201CMark "
    "done\u201D and \u201CStop tracking\u201D. Use Mark Done for work you have finished; use Stop Tracking when you "
    "want Tarvik to stop keeping that row. Either can be reversed with \u201CUndo\u201D.\n"
    "\n"
    "Closed rows appear under \u201CRecently closed\u201D. The sidebar lists \u201CTracks\u201D under named area "
    "sections, rows in no track under \u201CLoose items\u201D, and the \u201CElsewhere\u201D group with "
    "\u201CWaiting\u201D, \u201CKept for later\u201D and \u201CLogbook\u201D. A row's \u201CShow\u201D action jumps "
    "to its track.\n"
    "\n"
    "## Settings \u2192 General\n"
    "\n"
    "General: Startup, What Matters to You, Updates, History.\n"
    "\n"
    "\u201CStartup\u201D has \u201CLaunch Tarvik at login\u201D, which uses your desktop's autostart setting and "
    "needs no approval; when the setting cannot be read or changed, a message says why.\n"
    "\n"
    "\u201CUpdates\u201D shows the version line and says \u201CThis copy of Tarvik does not check for "
    "updates.\u201D: updates come from your package manager.\n"
    "\n"
    "\u201CHistory\u201D has \u201CKeep detailed accounts for\u201D with \u201C30 days\u201D, \u201C60 days\u201D "
    "and \u201C90 days\u201D. This is the span for Tarvik's ten-minute and four-hour accounts. Chat messages are kept "
    "until you clear them. Day and week summaries and your task list are kept until you clear them. Screen text and "
    "the activity log \u2014 clicks, key presses, window titles, and lock marks recorded beside it \u2014 are kept "
    "for three days.\n"
    "\n"
    "\u201CClear recent history\u2026\u201D offers \u201CLast 10 minutes\u201D, \u201CLast hour\u201D and "
    "\u201CLast day\u201D; the confirmation's \u201CRemove history\u201D clears and \u201CCancel\u201D keeps "
    "everything. Asking chat where or how to clear history gives directions, even when clearing is mentioned too; "
    "it does not start a clear confirmation. Rows whose sources were cleared ask whether to \u201CKeep "
    "tracking\u201D or \u201CStop tracking\u201D them. Backups keep a copy until they age out.\n"
    "\n"
    "\u201CSave a backup to\u2026\u201D saves a copy where you choose. \u201CRestore from a backup\u2026\u201D lets "
    "you \u201CChoose a file\u2026\u201D and then \u201CRestore\u201D or \u201CCancel\u201D. Your work data returns "
    "to the moment of that backup. Today's settings and privacy choices stay. The data from before the restore is "
    "kept for three days. Tarvik quits; open it again to finish the restore.\n"
    "\n"
    "\u201CReset Tarvik\u2026\u201D deletes the current data on this computer, including settings and blocked apps "
    "and websites; \u201CReset Tarvik\u201D confirms and \u201CCancel\u201D leaves everything as it is. Setup runs "
    "again at the next launch. Backups keep a copy until they age out. Reset and restore are different choices: "
    "read the confirmation for the one you intend.\n"
    "\n"
    "## Settings \u2192 Assistant\n"
    "\n"
    "\u201CTarvik thinks with\u201D offers \u201CChatGPT\u201D, \u201CClaude\u201D or \u201COpenRouter\u201D. "
    "ChatGPT uses your ChatGPT plan with GPT-6 Luna. Claude uses Claude Haiku 5.5. Its note says \u201CIncluded with "
    "Claude Max and Team plans. Other plans pay per use.\u201D Each option's status shows whether it is connected or "
    "needs attention.\n"
    "\n"
    "For Claude or OpenRouter, \u201CAdd key\u2026\u201D opens a key field whose placeholder shows the beginning of "
    "that service's key format followed by an ellipsis; \u201CSave\u201D checks and saves the key, "
    "\u201CCancel\u201D leaves it, and \u201CTry again\u201D repeats a failed check. Enter keys here rather than in "
    "chat. A saved key shows masked, with \u201CReplace\u2026\u201D and \u201CRemove\u201D. Claude can be chosen "
    "after its saved key has been checked and works. Removing the Claude key while it is in use returns Tarvik to "
    "ChatGPT.\n"
    "\n"
    "With OpenRouter, \u201CModel\u201D chooses \u201CGPT-6 Luna\u201D or \u201CClaude Haiku 5.5\u201D. \u201CKey "
    "usage\u201D shows \u201CUsed so far\u201D, or \u201CThis key has no spending limit\u201D with \u201COpen "
    "OpenRouter \u2197\u201D. The limit is set at OpenRouter; Tarvik stops thinking when it runs out.\n"
    "\n"
    "## Settings \u2192 Health\n"
    "\n"
    "Health shows the rows \u201CAssistant\u201D, \u201CScreen Reading\u201D, \u201CKeyboard shortcut\u201D and "
    "\u201CInput monitoring\u201D, with buttons only when they are relevant: \u201CCheck again\u201D, "
    "\u201CInstall Codex\u201D, \u201CUpdate Codex\u201D, \u201CCodex help\u201D, and for missing access Settings > Health > \u201CScreen "
    "Reading\u201D > \u201CTurn On\u201D, which switches the desktop's accessibility on; apps opened before then, "
    "such as Qt apps, need a restart";

constexpr std::string_view afterAccessibilitySettings =
    ". During a "
    "pause the Screen Reading row offers \u201CResume\u201D; \u201CPause Longer\u201D is in Settings > Privacy and the "
    "tray menu. A pause alone never opens Health. Keyboard shortcut reports whether Super-Shift-P is ready. Input "
    "monitoring is on by itself in an X11 session and cannot be under Wayland; there is nothing to allow. When it is "
    "on, Tarvik records which app and window you moved to, and that you typed, sent, or clicked, never what you "
    "typed. Without it, Tarvik only records which app and window you moved to.\n"
    "\n"
    "## Settings \u2192 Privacy\n"
    "\n"
    "\u201CPause Screen Reading\u201D offers \u201CFor 1 Hour\u201D, \u201CUntil Tomorrow at 9:00 AM\u201D and "
    "\u201CUntil a Date and Time\u2026\u201D, which opens \u201CPause Screen Reading until\u201D with \u201CPause\u201D "
    "and \u201CCancel\u201D. While paused, \u201CPause Longer\u201D (with \u201C1 More Hour\u201D, which adds to the "
    "saved end) and \u201CResume\u201D appear; the paused submenu in the menu has \u201CResume Now\u201D above a "
    "\u201CPause Longer\u201D header. A pause stops reading; it does not clear saved history.\n"
    "\n"
    "All pause ends use the same wording: \u201CPaused until 3:15 PM\u201D or \u201CPaused until tomorrow at 9:00 "
    "AM\u201D. During your own pause the tray icon carries a pause badge whose tooltip gives the end; "
    "Tasks shows a grey line with \u201CResume\u201D. Lock, secure input and Tarvik's own "
    "windows never create that line or badge. A locked computer is labeled \u201CScreen locked\u201D.\n"
    "\n"
    "\u201CBlocked apps and websites\u201D has \u201CApps\u201D: \u201CAdd app\u2026\u201D, \u201CBlock All "
    "Suggested\u201D with its count, \u201CChoose from Applications\u2026\u201D, and for each blocked app a button "
    "labelled \u201CRemove\u201D, the app's name and \u201Cfrom blocked apps\u201D.\n"
    "\n"
    "\u201CWebsites\u201D takes a \u201CDomain or URL\u201D, previews the rule it will store, and adds it with "
    "\u201CAdd\u201D or Return; an empty list says \u201CNo blocked websites yet.\u201D, and \u201CAbout blocked "
    "websites\u201D explains the matching. IP addresses match exactly. Chat and setup cannot add website rules.\n"
    "\n"
    "Tarvik reads text exposed by the active app through the desktop's accessibility interface. It does not "
    "capture screenshots or run OCR. Tarvik never reads text from a blocked app and never reads itself. Password "
    "managers \u2014 ";

constexpr std::string_view betweenLists = " \u2014 are always blocked. ";

constexpr std::string_view afterSystemApplications =
    " are always blocked too. Secure keyboard entry pauses reading. Recognized private-browsing windows are "
    "skipped. Private windows that do not say so in their title cannot be detected; block that browser here if "
    "needed.\n"
    "\n"
    "Everything is saved on this computer. When Tarvik thinks, it sends short excerpts to ChatGPT, Claude made by "
    "Anthropic, or OpenRouter which passes them to the chosen model's maker, according to your assistant choice.";

constexpr std::string_view sendsAnalyticsSentence =
    " Usage counts and crash reports go to the product-analytics service in its EU region, never what Tarvik reads.";
constexpr std::string_view sendsNoAnalyticsSentence = " This copy of Tarvik sends no usage counts or crash reports.";

constexpr std::string_view afterAnalytics =
    "\n"
    "\n"
    "## Settings \u2192 Connections\n"
    "\n"
    "\u201CConnect an App\u201D lets AI apps use your tasks through MCP; \u201COther MCP App\u2026\u201D covers "
    "others. Each connected app gets \u201CRead tasks\u201D, \u201CChange tasks\u201D, \u201CRead work log\u201D or "
    "\u201CNo access\u201D; \u201CRecent activity\u201D lists what apps did, with \u201CUndo\u201D beside each change, and "
    "\u201CRemove from List\u2026\u201D drops an app. Only you change access; chat cannot.\n"
    "\n"
    "## Tarvik Help online\n"
    "\n"
    "The \u201C?\u201D button on each Settings tab, labelled \u201COpen Tarvik Help for this tab\u201D, and "
    "\u201CGet Help\u201D on a Health row open the online guide.\n"
    "\n"
    "## First-time setup\n"
    "\n"
    "Setup starts with \u201CAll your open work in one list\u201D. \u201CHow should Tarvik think?\u201D lets you "
    "choose your assistant and connect it. \u201CTarvik needs to read your apps\u201D explains access and where "
    "excerpts go. \u201CKeep private apps private\u201D lets you block apps. \u201CHere is what I see\u201D shows a "
    "first result; a sample or a quiet reading screen may appear instead. \u201CFind Tarvik here\u201D explains the "
    "tray icon and shortcut, offers \u201COpen at login\u201D, and \u201COpen Tarvik\u201D brings you into Tasks and "
    "chat.";

// The tables keep each application once per platform under one display name; the text names it once.
std::string displayNames(const std::vector<BlockedApplication>& applications) {
    std::string out;
    std::set<std::string> seen;
    for (const auto& application : applications) {
        if (!seen.insert(application.displayName).second) continue;
        if (!out.empty()) out += ", ";
        out += application.displayName;
    }
    return out;
}

std::string built(bool sendsAnalytics) {
    std::string out(beforeAccessibilitySettings);
    out += afterAccessibilitySettings;
    out += displayNames(CapturePrivacy::passwordManagerApplications());
    out += betweenLists;
    out += displayNames(CapturePrivacy::systemApplications());
    out += afterSystemApplications;
    out += sendsAnalytics ? sendsAnalyticsSentence : sendsNoAnalyticsSentence;
    out += afterAnalytics;
    return out;
}

}  // namespace

const std::string& text(bool sendsAnalytics) {
    static const std::string withAnalytics = built(true);
    static const std::string withoutAnalytics = built(false);
    return sendsAnalytics ? withAnalytics : withoutAnalytics;
}

}  // namespace tarvik::TarvikHelpReference
