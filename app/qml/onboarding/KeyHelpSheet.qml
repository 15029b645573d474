import QtQuick
import QtQuick.Controls
import Tarvik

// How to get a key, for the route the key page asks for.
Popup {
    id: sheet
    property string way: "openRouter"
    signal openRequested(string url)
    readonly property bool isClaude: way === "claude"

    function openPage() {
        openRequested(isClaude ? "https://console.anthropic.com/settings/keys" : "https://openrouter.ai/docs/api-reference/authentication")
        close()
    }
    readonly property var steps: isClaude
        ? [qsTr("Sign in at console.anthropic.com with your Claude account."), qsTr("Create a key."), qsTr("Copy the key. Paste it here.")]
        : [qsTr("Sign up at openrouter.ai."), qsTr("Add credit."), qsTr("Create a key."), qsTr("Set a credit limit on the key."), qsTr("Copy the key. Paste it here.")]
    modal: true
    focus: true
    anchors.centerIn: Overlay.overlay
    width: 380
    padding: 0
    background: Rectangle { color: Style.textBackground; radius: 10; border.width: 0.5; border.color: Style.setupCardStroke }
    contentItem: Column {
        padding: 20
        bottomPadding: 16
        spacing: 12
        Column {
            spacing: 3
            SelectableText { objectName: "helpTitle"; text: sheet.isClaude ? qsTr("Get a Claude key") : qsTr("Get an OpenRouter key"); font: Style.font(15, Font.Bold); color: Style.primaryText }
            SelectableText {
                objectName: "helpLead"
                width: 340
                text: sheet.isClaude ? qsTr("Claude Max and Team plans include API credit. Tarvik uses it.") : qsTr("You pay OpenRouter for what Tarvik uses.")
                font: Style.font(12); color: Style.secondaryText; wrapMode: TextEdit.WordWrap
            }
        }
        Column {
            spacing: 7
            Repeater {
                model: sheet.steps
                Row {
                    required property int index
                    required property string modelData
                    spacing: 8
                    Text { width: 16; horizontalAlignment: Text.AlignRight; text: (index + 1) + "."; font: Style.font(13, Font.DemiBold); color: Style.secondaryText }
                    SelectableText { width: 316; text: modelData; font: Style.font(13); color: Style.primaryText; wrapMode: TextEdit.WordWrap }
                }
            }
        }
        SelectableText {
            objectName: "helpFoot"
            width: 340
            text: sheet.isClaude ? qsTr("On Free or Pro? A key still works, but Anthropic bills it per use. An OpenRouter key works too.")
                                 : qsTr("Someone gave you a key? Paste that one.")
            font: Style.font(11.5); color: Style.secondaryText; wrapMode: TextEdit.WordWrap
        }
        Row {
            topPadding: 4
            spacing: 8
            x: 340 - width + 20
            PillButton { objectName: "helpDone"; text: qsTr("Done"); onClicked: sheet.close() }
            PillButton {
                objectName: "helpOpen"
                role: "primary"
                text: sheet.isClaude ? qsTr("Open Claude Console") : qsTr("Open OpenRouter")
                onClicked: sheet.openPage()
            }
        }
        // Return is the open button's; Escape closes the sheet as "Done" does.
        Shortcut {
            sequences: ["Return", "Enter"]
            enabled: sheet.opened
            onActivated: sheet.openPage()
        }
    }
}
