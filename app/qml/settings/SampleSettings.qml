import QtQuick

// A settings model of fixed values for the picture program: what the window shows in one state.
// Its operations do what the real model publishes back where a picture needs it.
QtObject {
    id: fake
    property var calls: []
    function record(name, value) { calls = calls.concat([value === undefined ? name : name + ":" + value]) }
    function called(name) { return calls.filter(function (c) { return c === name || c.indexOf(name + ":") === 0 }) }
    function publish(group, values) { fake[group] = Object.assign({}, fake[group], values) }

    property var tabs: [{ tab: "general", title: "General", symbol: "gearshape" },
                        { tab: "assistant", title: "Assistant", symbol: "sparkles" },
                        { tab: "health", title: "Health", symbol: "heart.text.square" },
                        { tab: "privacy", title: "Privacy", symbol: "hand.raised" },
                        { tab: "connections", title: "Connections", symbol: "link" }]
    property string selectedTab: "general"
    property var general: ({
        launchesAtLogin: false, loginItemFootnote: "Uses your desktop's autostart entry. Tarvik does not store a separate preference.", loginNotes: [],
        priorities: [], prioritiesFootnote: "Tell Tarvik in chat what matters to you now and what can wait.",
        hasUpdater: false, versionLine: "Version 1.4 (7)", updatesFootnote: "This copy of Tarvik does not check for updates.",
        retentionDays: 90, retentionChoices: [30, 60, 90], retentionFootnote: "Chat messages are kept until you clear them. Tarvik's ten-minute and four-hour accounts are kept for the span you choose here. Day and week summaries and your task list are kept until you clear them. Screen text and the activity log \u2014 the clicks, key presses, window titles, and lock marks recorded beside it \u2014 are kept for three days. Everything is saved on this computer. When Tarvik thinks, it sends short excerpts to ChatGPT.",
        clearRanges: ["Last 10 minutes", "Last hour", "Last day"], historyClearStatus: "",
        asksSourcelessChoice: false, storedFootnote: "Stored on this computer. Excerpts go to your assistant when Tarvik reasons.", backupStatus: "",
        automaticBackupNotice: "", resetMessage: "This deletes Tarvik's current data on this computer, including your settings and blocked apps, and runs setup again at the next launch. Backups keep a copy until they age out.", restoreMessage: "Your work data returns to the moment of this backup. Today's settings and privacy choices stay. The data from before the restore is kept for three days. Tarvik quits; open it again to finish the restore."
    })
    property var healthRows: []
    property var privacy: ({
        isPaused: false, pausedLine: "", pauseTitle: "Pause Screen Reading",
        pauseMenu: [{ kind: "choice", title: "For 1 Hour", subtitle: "", tag: 1 },
                    { kind: "choice", title: "Until Tomorrow at 9:00 AM", subtitle: "", tag: 2 },
                    { kind: "choice", title: "Until a Date and Time\u2026", subtitle: "", tag: 3 }],
        backfillLine: "", readingFootnote: "Every 15\u201330 seconds, Tarvik reads text exposed by the active app through the desktop's accessibility interface. It does not capture screenshots or run OCR.",
        applications: [], addMenu: [{ kind: "divider", title: "" }, { kind: "choose", title: "Choose from Applications\u2026" }],
        passwordManagersSentence: "Tarvik never reads itself. Password managers \u2014 1Password, Bitwarden, KeePassXC, Enpass, Proton Pass, Passwords and Keys, KWalletManager \u2014 are always blocked.", systemApplicationsSentence: "Lock Screen, Password Prompts are always blocked too.",
        secureEntryFootnote: "Secure keyboard entry pauses reading. Recognized private-browsing windows are skipped.", privateWindowsFootnote: "Private windows whose title does not say so cannot be detected; block that browser here if needed.",
        websites: [], canAdd: false, websiteError: "", previewLead: "", previewHost: "", previewTrail: ""
    })
    property string clearPreviewMessage: ""
    property string clearPreviewError: ""
    property var restoreBackups: []
    property string selectedRestoreBackup: ""
    property bool confirmsDataReset: false
    property string selectedList: "Apps"
    property string draft: ""
    property bool isHelpPresented: false
    property bool presentsCustomPauseSheet: false
    property date customPauseEnd: new Date(2026, 11, 15, 14, 30)
    property string customPauseError: ""
    // The Assistant and Connections tabs' controllers: each call is recorded; a key check is
    // answered with `keyAnswer` ([case, sentence]).
    property var keyAnswer: ["", ""]
    property QtObject assistantHost: QtObject {
        signal keyChecked(string errorCase, string sentence)
        signal keyRemoved(string source, bool removed)
        property var presentation: ({
            source: "chatGPT", chatGPT: { text: "Signed in. Uses your ChatGPT plan.", tone: "good" },
            keyState: "none", key: { text: "No key added.", tone: "quiet" }, showsKeyNote: false,
            openRouterModel: "luna", shownModel: "luna", showsModelChoice: false, modelIsUnavailable: false,
            anthropicState: "none", anthropic: { text: "No key added.", tone: "quiet" },
            canChooseAnthropic: false, showsAnthropicNote: false
        })
        property bool modelSwitchRunning: false
        function refresh() { fake.record("assistant.refresh") }
        function chooseSource(source) { fake.record("assistant.chooseSource", source) }
        function checkAndSaveKey(text) { fake.record("assistant.checkAndSaveKey", text); keyChecked(fake.keyAnswer[0], fake.keyAnswer[1]) }
        function removeKey(source) { fake.record("assistant.removeKey", source); keyRemoved(source, true) }
        function pickModel(model) { fake.record("assistant.pickModel", model) }
        function recheckCodex() { fake.record("assistant.recheckCodex") }
        function openKeysPage() { fake.record("assistant.openKeysPage") }
    }
    property QtObject connectionsHost: QtObject {
        property var connections: []
        property var chosen: ({})
        property string selection: ""
        property var menu: [{ entryID: "claude-code", title: "Claude Code", icon: "", isChecked: false }]
        property bool canConnect: true
        property string problem: ""
        property string sheet: ""
        property string sheetEntry: ""
        property var sheetModel: ({})
        property string runOutput: ""
        property bool running: false
        property var otherApps: []
        function snippetsFor(appID) { return [] }
        function undo(id) { fake.record("connections.undo", id); return true }
        function choose(identity) { fake.record("connections.choose", identity) }
        function openSheet(kind, entryID) { fake.record("connections.openSheet", kind + " " + entryID) }
        function closeSheet() { fake.record("connections.closeSheet") }
        function connectEntry(entryID, change, read) { fake.record("connections.connectEntry", entryID + " " + change + " " + read) }
        function runCommand(entryID, isRepair) { fake.record("connections.runCommand", entryID) }
        function setChangeTasks(identity, value) { fake.record("connections.setChangeTasks", value) }
        function setReadWorkLog(identity, value) { fake.record("connections.setReadWorkLog", value) }
        function setNoAccess(identity, value) { fake.record("connections.setNoAccess", value) }
        function removeConnection(identity) { fake.record("connections.removeConnection", identity) }
    }
    // How often each controller was asked for; kept out of `calls`, which the asking binding
    // would otherwise depend on.
    readonly property var asked: ({ assistantTab: 0, connectionsTab: 0 })
    function assistantTab() { asked.assistantTab += 1; return assistantHost }
    function connectionsTab() { asked.connectionsTab += 1; return connectionsHost }

    // What the next call answers.
    property bool refusesLogin: false
    property bool addMenuChooses: false
    property bool pauseAccepted: true

    function refreshLoginItemStatus() { record("refreshLoginItemStatus") }
    function setLaunchAtLogin(value) {
        record("setLaunchAtLogin", value)
        if (!refusesLogin) publish("general", { launchesAtLogin: value })
    }
    function removePriority(id) { record("removePriority", id) }
    function setRetentionDays(days) { record("setRetentionDays", days); publish("general", { retentionDays: days }) }
    function chooseClearRange(index) { record("chooseClearRange", index) }
    function confirmClear() { record("confirmClear"); clearPreviewMessage = "" }
    function cancelClear() { record("cancelClear"); clearPreviewMessage = "" }
    function keepTracking() { record("keepTracking") }
    function stopTracking() { record("stopTracking") }
    function saveBackup(url) { record("saveBackup", url) }
    function reloadBackups() { record("reloadBackups") }
    function chooseListedBackup(index) { record("chooseListedBackup", index); selectedRestoreBackup = restoreBackups[index].path }
    function chooseRestoreBackup(url) { record("chooseRestoreBackup", url); selectedRestoreBackup = String(url) }
    function confirmRestore() { record("confirmRestore"); selectedRestoreBackup = "" }
    function cancelRestore() { record("cancelRestore"); selectedRestoreBackup = "" }
    function requestReset() { record("requestReset"); confirmsDataReset = true }
    function confirmReset() { record("confirmReset"); confirmsDataReset = false }
    function cancelReset() { record("cancelReset"); confirmsDataReset = false }
    function openHelp() { record("openHelp", selectedTab) }
    function openLink(url) { record("openLink", url) }
    function pressHealthButton(row, button) { record("pressHealthButton", row + "/" + button) }
    function freshPauseMenu() { record("freshPauseMenu"); return privacy.pauseMenu }
    function choosePause(tag) { record("choosePause", tag) }
    function resume() { record("resume") }
    function privacyTabShown() { record("privacyTabShown") }
    function healthTabShown() { record("healthTabShown") }
    function addMenuOpened() { record("addMenuOpened") }
    function chooseAddMenuItem(index) { record("chooseAddMenuItem", index); return privacy.addMenu[index].kind === "choose" }
    function blockApplicationFile(url) { record("blockApplicationFile", url) }
    function removeBlockedApplication(index) { record("removeBlockedApplication", index) }
    function addWebsite() { record("addWebsite", draft); draft = ""; return true }
    function removeWebsite(domain) { record("removeWebsite", domain) }
    function confirmCustomPause() {
        record("confirmCustomPause")
        if (!pauseAccepted) { customPauseError = "Choose a time in the future."; return false }
        presentsCustomPauseSheet = false
        return true
    }
    function cancelCustomPause() { record("cancelCustomPause"); customPauseError = ""; presentsCustomPauseSheet = false }
}
