import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Tarvik

// The Assistant tab: which source the assistant thinks with, the two API keys (added, checked,
// replaced and removed here), the OpenRouter model and what the OpenRouter key has spent. It
// draws the presentation it is given and keeps only the state of the one open key entry.
Item {
    id: tab
    // The presentation as plain values (see AssistantSettingsController).
    property var presentation: ({})
    // A model switch is being tested: the model pop-up waits.
    property bool modelSwitchRunning: false

    // The host answers these by calling finishKeyCheck and finishKeyRemoval.
    signal saveKeyRequested(string text)
    signal removeKeyRequested(string source)
    signal chooseSource(string source)
    signal pickModel(string model)
    signal openKeysPage()
    signal recheckCodex()

    property string editingSource: ""
    property string keyDraft: ""
    property string entryError: ""
    property string entryErrorText: ""
    property bool isCheckingKey: false
    property string removeFailedSource: ""

    readonly property var p: presentation || ({})
    readonly property var modelNames: ({ luna: "GPT-6 Luna", haiku: "Claude Haiku 5.5" })

    implicitWidth: 540
    implicitHeight: form.implicitHeight

    function line(value) { return value || { text: "", tone: "quiet" } }

    function beginEditing(source) {
        if (isCheckingKey) return
        keyDraft = ""
        entryError = ""
        entryErrorText = ""
        removeFailedSource = ""
        editingSource = source
        const rows = source === "anthropic" ? anthropicRows : openRouterRows
        rows.field.forceActiveFocus()
    }
    function cancelEditing() {
        if (isCheckingKey) return
        keyDraft = ""
        entryError = ""
        entryErrorText = ""
        editingSource = ""
    }
    function saveKey() {
        if (isCheckingKey || keyDraft === "") return
        isCheckingKey = true
        entryError = ""
        entryErrorText = ""
        saveKeyRequested(keyDraft)
    }
    // The view model's answer to saveKeyRequested: an empty case when the key was saved.
    function finishKeyCheck(errorCase, sentence) {
        isCheckingKey = false
        if (errorCase === "") {
            keyDraft = ""
            entryError = ""
            entryErrorText = ""
            editingSource = ""
            return
        }
        entryError = errorCase
        entryErrorText = sentence
        const rows = editingSource === "anthropic" ? anthropicRows : openRouterRows
        rows.field.forceActiveFocus()
    }
    function finishKeyRemoval(source, removed) {
        removeFailedSource = removed ? "" : source
    }
    function clickSource(source, canChoose) {
        if (canChoose) {
            chooseSource(source)
        } else if (!p.maskedAnthropicKey && editingSource !== source) {
            beginEditing(source)
        }
    }

    ColumnLayout {
        id: form
        width: tab.width
        spacing: 18

        SettingsFormSection {
            header: "Tarvik thinks with"
            Layout.fillWidth: true

            AssistantSourceRow {
                objectName: "chatGPTRow"
                Layout.fillWidth: true
                title: "ChatGPT"
                model: "GPT-6 Luna"
                line: tab.line(tab.p.chatGPT)
                selected: tab.p.source === "chatGPT"
                onClicked: tab.clickSource("chatGPT", true)
            }
            ColumnLayout {
                objectName: "codexCommand"
                visible: (tab.p.chatGPTCommand || "") !== ""
                Layout.fillWidth: true
                Layout.leftMargin: 25
                Layout.bottomMargin: 4
                spacing: 6
                SelectableText {
                    objectName: "commandLead"
                    text: tab.p.chatGPTCommand === "codex login" ? "Sign in by running this in a terminal:"
                                                                 : "Install it by running this in a terminal:"
                    font: Style.font(12)
                    color: Style.secondaryText
                }
                RowLayout {
                    Layout.fillWidth: true
                    spacing: 10
                    // Its own height, so it never reaches the divider below.
                    AgentCodeBox {
                        objectName: "commandBox"
                        Layout.fillWidth: true
                        Layout.preferredHeight: implicitHeight
                        Layout.alignment: Qt.AlignVCenter
                        text: tab.p.chatGPTCommand || ""
                    }
                    PillButton {
                        objectName: "checkAgainButton"
                        text: "Check again"
                        onClicked: tab.recheckCodex()
                    }
                }
                Footnote {
                    objectName: "codexInstallNeeds"
                    visible: tab.p.chatGPTCommand !== "codex login"
                    Layout.fillWidth: true
                    text: tab.p.codexInstallNeeds || ""
                }
            }
            Rectangle { Layout.fillWidth: true; implicitHeight: 1; color: Style.separator }

            AssistantSourceRow {
                objectName: "anthropicRow"
                Layout.fillWidth: true
                title: "Claude"
                model: "Claude Haiku 5.5"
                line: tab.line(tab.p.anthropic)
                selected: tab.p.source === "anthropic"
                canChoose: !!tab.p.canChooseAnthropic
                onClicked: tab.clickSource("anthropic", !!tab.p.canChooseAnthropic)
                PillButton {
                    objectName: "anthropicAddKey"
                    visible: tab.p.anthropicState === "none" && tab.editingSource !== "anthropic"
                    text: "Add key\u2026"
                    onClicked: tab.beginEditing("anthropic")
                }
            }
            AssistantKeyRows {
                id: anthropicRows
                objectName: "anthropicKeyRows"
                Layout.fillWidth: true
                Layout.leftMargin: 25
                source: "anthropic"
                maskedKey: tab.p.maskedAnthropicKey || ""
                editing: tab.editingSource === "anthropic"
                checking: tab.isCheckingKey
                draft: tab.keyDraft
                errorCase: tab.entryError
                errorText: tab.entryErrorText
                removeFailed: tab.removeFailedSource === "anthropic"
                onDraftEdited: text => tab.keyDraft = text
                onSave: tab.saveKey()
                onCancel: tab.cancelEditing()
                onReplace: tab.beginEditing("anthropic")
                onRemove: tab.removeKeyRequested("anthropic")
            }
            ColumnLayout {
                Layout.fillWidth: true
                Layout.leftMargin: 25
                spacing: 4
                SelectableText {
                    objectName: "claudeNote"
                    Layout.fillWidth: true
                    text: "Included with Claude Max and Team plans. Other plans pay per use."
                    font: Style.font(12)
                    color: Style.secondaryText
                    wrapMode: TextEdit.Wrap
                }
                SelectableText {
                    objectName: "anthropicNote"
                    visible: !!tab.p.showsAnthropicNote
                    Layout.fillWidth: true
                    text: "With this key, the text Tarvik reads goes to Anthropic."
                    font: Style.font(12)
                    color: Style.secondaryText
                    wrapMode: TextEdit.Wrap
                }
            }
            Rectangle { Layout.fillWidth: true; implicitHeight: 1; color: Style.separator }

            AssistantSourceRow {
                objectName: "openRouterRow"
                Layout.fillWidth: true
                title: "OpenRouter"
                model: tab.modelNames[tab.p.openRouterModel || "luna"]
                line: tab.line(tab.p.key)
                selected: tab.p.source === "key"
                onClicked: tab.clickSource("key", true)
                PillButton {
                    objectName: "openRouterAddKey"
                    visible: tab.p.keyState === "none" && tab.editingSource !== "key"
                    text: "Add key\u2026"
                    onClicked: tab.beginEditing("key")
                }
            }
            AssistantKeyRows {
                id: openRouterRows
                objectName: "openRouterKeyRows"
                Layout.fillWidth: true
                Layout.leftMargin: 25
                source: "key"
                maskedKey: tab.p.maskedKey || ""
                editing: tab.editingSource === "key"
                checking: tab.isCheckingKey
                draft: tab.keyDraft
                errorCase: tab.entryError
                errorText: tab.entryErrorText
                removeFailed: tab.removeFailedSource === "key"
                onDraftEdited: text => tab.keyDraft = text
                onSave: tab.saveKey()
                onCancel: tab.cancelEditing()
                onReplace: tab.beginEditing("key")
                onRemove: tab.removeKeyRequested("key")
            }
            RowLayout {
                objectName: "modelRow"
                visible: !!tab.p.showsModelChoice && tab.editingSource !== "key"
                Layout.fillWidth: true
                Layout.leftMargin: 25
                spacing: 10
                SelectableText { objectName: "modelLabel"; text: "Model"; font: Style.font(13) }
                Item { Layout.fillWidth: true }
                ModelPopUp {
                    objectName: "modelPopUp"
                    selection: tab.p.shownModel || "luna"
                    isProblem: !!tab.p.modelIsUnavailable
                    enabled: !tab.modelSwitchRunning
                    onPick: model => tab.pickModel(model)
                }
            }
            SelectableText {
                objectName: "openRouterNote"
                visible: !!tab.p.showsKeyNote
                Layout.fillWidth: true
                Layout.leftMargin: 25
                text: "With a key, the text Tarvik reads goes to OpenRouter and then "
                      + (tab.p.openRouterModel === "haiku" ? "Anthropic" : "OpenAI") + "."
                font: Style.font(12)
                color: Style.secondaryText
                wrapMode: TextEdit.Wrap
            }
        }

        SettingsFormSection {
            objectName: "usageSection"
            visible: !!tab.p.usage
            header: "Key usage"
            Layout.fillWidth: true
            AssistantKeyUsageRows {
                Layout.fillWidth: true
                value: tab.p.usage || ({ kind: "" })
                onOpenKeysPage: tab.openKeysPage()
            }
        }
    }
}
