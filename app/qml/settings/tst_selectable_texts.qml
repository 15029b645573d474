import QtQuick
import QtTest
import Tarvik

// Every text of the settings window can be selected and copied: the sources' titles and
// models, the model's label, the key check's line, the history's label, the sections' titles,
// the switches' titles and the pause sheet's title among them.
TestCase {
    id: test
    name: "SettingsSelectableTexts"
    width: 640
    height: 800
    when: windowShown
    readonly property Item stage: parent

    Component { id: fakeSettings; SampleSettings {} }
    Component { id: assistantTab; AssistantTab { width: 560 } }
    Component { id: generalTab; GeneralTab { width: 600; height: 780 } }
    Component { id: privacyTab; PrivacyTab { width: 600; height: 780 } }
    Component { id: pauseSheet; CustomPauseSheet {} }
    Component { id: connectionsTab; ConnectionsTab { width: 620; height: 700 } }
    Component { id: connectSheet; AgentConnectSheet { width: 480 } }
    Component { id: otherSheet; OtherAgentAppSheet { width: 560 } }

    readonly property var listed: ({
        connections: [{ identity: "codex", displayName: "Codex", icon: "", line: { text: "Needs repair", isWarning: true } }],
        chosen: { identity: "codex", displayName: "Codex", catalogID: "codex", icon: "", headline: { text: "Needs repair", isWarning: true },
                  setup: { mark: "warning", text: "Added, but with an old path", detail: "/opt/tarvik-0.9/tarvik-mcp", button: "Repair\u2026",
                           isRepair: true, use: { used: true, text: "Used in Codex", detail: "5 minutes ago" } },
                  switches: { readTasks: false, changeTasks: false, readWorkLog: false, noAccess: true },
                  activity: [{ id: "A", sentence: "Codex read open tasks", time: "2:01 PM", canUndo: false, undone: false }] },
        problem: "Tarvik could not read the connections."
    })

    function test_textsAreSelectable_data() {
        const presentation = {
            source: "key", chatGPT: { text: "Signed in.", tone: "good" }, keyState: "works", key: { text: "Key works.", tone: "good" },
            maskedKey: "sk-or-v1-\u2022\u2022\u2022\u2022wxyz", showsKeyNote: true, openRouterModel: "luna", shownModel: "luna",
            showsModelChoice: true, modelIsUnavailable: false, anthropicState: "none", anthropic: { text: "No key added.", tone: "quiet" },
            canChooseAnthropic: false, showsAnthropicNote: false
        }
        return [
            { tag: "source title", component: assistantTab, properties: { presentation: presentation }, name: "sourceTitle" },
            { tag: "source model", component: assistantTab, properties: { presentation: presentation }, name: "sourceModel" },
            { tag: "model label", component: assistantTab, properties: { presentation: presentation }, name: "modelLabel" },
            { tag: "checking", component: assistantTab, properties: { presentation: presentation }, name: "checkingLine" },
            { tag: "history label", component: generalTab, properties: {}, name: "retentionLabel", settings: true },
            { tag: "section title", component: generalTab, properties: {}, name: "sectionTitle", settings: true },
            { tag: "switch title", component: generalTab, properties: {}, name: "switchTitle", settings: true },
            { tag: "form section header", component: assistantTab, properties: { presentation: presentation }, name: "sectionHeader" },
            { tag: "command lead", component: assistantTab, properties: { presentation: Object.assign({}, presentation, { chatGPTCommand: "codex login" }) }, name: "commandLead" },
            { tag: "blocked heading", component: privacyTab, properties: {}, name: "blockedHeading", settings: true },
            { tag: "pause sheet title", component: pauseSheet, properties: {}, name: "sheetTitle", settings: true, sheet: true },
            { tag: "connections: empty title", component: connectionsTab, properties: {}, name: "emptyTitle" },
            { tag: "connections: empty line", component: connectionsTab, properties: {}, name: "emptyLine" },
            { tag: "connections: empty problem", component: connectionsTab, properties: { problem: "Tarvik could not read the connections." }, name: "emptyProblem" },
            { tag: "connections: helper missing", component: connectionsTab, properties: { canConnect: false }, name: "moveWarning" },
            { tag: "connections: apps heading", component: connectionsTab, properties: listed, name: "appsHeading" },
            { tag: "connections: list line", component: connectionsTab, properties: listed, name: "listLine" },
            { tag: "connections: list problem", component: connectionsTab, properties: listed, name: "listProblem" },
            { tag: "pane: name", component: connectionsTab, properties: listed, name: "name" },
            { tag: "pane: headline", component: connectionsTab, properties: listed, name: "headline" },
            { tag: "pane: setup", component: connectionsTab, properties: listed, name: "setupText" },
            { tag: "pane: setup detail", component: connectionsTab, properties: listed, name: "setupDetail" },
            { tag: "pane: use", component: connectionsTab, properties: listed, name: "useText" },
            { tag: "pane: use elapsed", component: connectionsTab, properties: listed, name: "useElapsed" },
            { tag: "pane: right title", component: connectionsTab, properties: listed, name: "title" },
            { tag: "pane: right note", component: connectionsTab, properties: listed, name: "note" },
            { tag: "pane: switches note", component: connectionsTab, properties: listed, name: "switchesNote" },
            { tag: "pane: activity", component: connectionsTab, properties: listed, name: "sentence" },
            { tag: "connect sheet: title", component: connectSheet, properties: { model: { title: "Connect Codex", question: "What can Codex do with your tasks?", asksRights: true, command: "codex mcp add tarvik", canRun: true, note: "Then: Start a new Codex session.", mainButton: "Done" } }, name: "title" },
            { tag: "connect sheet: explanation", component: connectSheet, properties: { model: { title: "Connect Codex", explanation: "Codex is already in the list.", command: "", mainButton: "Done" } }, name: "explanation" },
            { tag: "connect sheet: question", component: connectSheet, properties: { model: { title: "Connect Codex", question: "What can Codex do with your tasks?", asksRights: true, command: "", mainButton: "Done" } }, name: "question" },
            { tag: "connect sheet: command lead", component: connectSheet, properties: { model: { title: "Connect Codex", command: "codex mcp add tarvik", canRun: true, note: "Then: Start a new Codex session.", mainButton: "Done" } }, name: "commandLead" },
            { tag: "connect sheet: note", component: connectSheet, properties: { model: { title: "Connect Codex", command: "codex mcp add tarvik", canRun: true, note: "Then: Start a new Codex session.", mainButton: "Done" } }, name: "note" },
            { tag: "connect sheet: run output", component: connectSheet, properties: { runOutput: "Added.", model: { title: "Connect Codex", command: "codex mcp add tarvik", canRun: true, note: "", mainButton: "Done" } }, name: "runOutput" },
            { tag: "other sheet: title", component: otherSheet, properties: { apps: [{ id: "zed", name: "Zed" }] }, name: "title" },
            { tag: "other sheet: app label", component: otherSheet, properties: { apps: [{ id: "zed", name: "Zed" }] }, name: "appLabel" },
            { tag: "other sheet: footnote", component: otherSheet, properties: { apps: [{ id: "zed", name: "Zed" }] }, name: "footnote" },
            { tag: "other sheet: lead", component: otherSheet, properties: { apps: [{ id: "zed", name: "Zed" }], snippetsFor: app => [{ lead: "Paste this.", text: "tarvik-mcp" }] }, name: "lead" },
        ]
    }
    function test_textsAreSelectable(data) {
        const properties = Object.assign({}, data.properties)
        if (data.settings) properties.settings = fakeSettings.createObject(test, { presentsCustomPauseSheet: !!data.sheet })
        const view = createTemporaryObject(data.component, stage, properties)
        if (data.sheet) tryCompare(view, "opened", true)
        else waitForRendering(view)
        const text = findChild(data.sheet ? view.contentItem : view, data.name)
        verify(text !== null, "no " + data.name)
        verify(text.readOnly && text.selectByMouse, data.name + " is not selectable")
    }
}
