import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Tarvik

// The key route's two steps: enter the key, Tarvik checks it; the model on the OpenRouter route,
// the help sheet, where the read text goes, and in setup the link to a sample instead.
Column {
    id: page
    // way ("claude" or "openRouter"), input, maskedKey, maskedKeyIsSaved, placeholder,
    // inputIsNotAKey, notAKeyLine, phase, checking, firstDone, secondDone, secondBad, secondDetail,
    // showsRetry, noLimit, privacy, keyWorks, model, modelProblem, pickedModel, helpShown.
    property var key: ({})
    property string title: ""
    property bool showsSkip: true
    signal inputEdited(string oldText, string newText)
    signal submitted()
    signal retry()
    signal modelPicked(string model)
    signal helpRequested(bool shown)
    signal skip()
    signal openLink(string url)
    spacing: 14
    readonly property bool isClaude: key.way === "claude"

    onKeyChanged: {
        if (field.text !== (key.input || "")) field.text = key.input || ""
        if (key.phase === "rejected" || key.phase === "noCredit" || key.phase === "saveFailed") field.forceActiveFocus()
    }
    Component.onCompleted: if (!key.maskedKey) field.forceActiveFocus()
    // The key field takes focus again when the help sheet closes.
    function focusField() { field.forceActiveFocus() }

    OnboardingHeading {
        width: parent.width
        title: page.title !== "" ? page.title : page.isClaude ? qsTr("Connect your Claude") : qsTr("Two steps to connect")
        line: page.isClaude ? qsTr("Paste an API key from your Max or Team plan.") : qsTr("Tarvik thinks with the key you were sent.")
    }
    Item {
        width: 400
        height: 105
        anchors.horizontalCenter: parent.horizontalCenter
        Column {
            width: parent.width
            spacing: 14
            OnboardingCard {
                width: parent.width
                height: card.implicitHeight
                cornerRadius: 10
                Column {
                    id: card
                    width: parent.width
                    Row {
                        x: 12
                        width: parent.width - 24
                        topPadding: 9
                        bottomPadding: 9
                        spacing: 10
                        StepBadge { y: 2; number: 1; isDone: !!page.key.maskedKey; isBad: page.key.inputIsNotAKey === true }
                        KeyTile { size: 26 }
                        Column {
                            width: parent.width - 22 - 26 - 20
                            spacing: 4
                            SelectableText { objectName: "keyHeading"; text: qsTr("Enter your key"); font: Style.font(13, Font.Medium) }
                            GridLayout {
                                width: parent.width
                                columns: 2
                                columnSpacing: 8
                                rowSpacing: 6
                                SelectableText { objectName: "keyLabel"; visible: !page.isClaude; text: qsTr("Key"); font: Style.font(12); color: Style.secondaryText; Layout.alignment: Qt.AlignRight }
                                TextField {
                                    id: field
                                    objectName: "keyField"
                                    Layout.fillWidth: true
                                    Layout.columnSpan: page.isClaude ? 2 : 1
                                    enabled: page.key.phase !== "checking"
                                    placeholderText: page.key.placeholder || ""
                                    font.family: "monospace"
                                    font.pointSize: Style.points(12)
                                    inputMethodHints: Qt.ImhNoPredictiveText | Qt.ImhSensitiveData
                                    Accessible.name: qsTr("Enter your key")
                                    property string previous: ""
                                    onTextEdited: {
                                        const old = previous
                                        previous = text
                                        page.inputEdited(old, text)
                                    }
                                    onTextChanged: if (!activeFocus || text === "") previous = text
                                    onAccepted: page.submitted()
                                    background: Rectangle {
                                        radius: 6
                                        color: Style.textBackground
                                        border.width: 1
                                        border.color: page.key.inputIsNotAKey ? Style.red : Style.separator
                                    }
                                    Text {
                                        objectName: "maskedKey"
                                        visible: field.text === "" && !!page.key.maskedKey
                                        x: 11
                                        anchors.verticalCenter: parent.verticalCenter
                                        text: page.key.maskedKey || ""
                                        font: field.font
                                        color: page.key.phase === "checking" ? Style.tertiaryText : Style.primaryText
                                        Accessible.name: (page.key.maskedKeyIsSaved ? qsTr("Saved key") : qsTr("Key")) + qsTr(" ending in ")
                                                         + (page.key.maskedKey || "").slice(-4)
                                    }
                                }
                                SelectableText { objectName: "modelLabel"; visible: !page.isClaude; text: qsTr("Model"); font: Style.font(12); color: Style.secondaryText; Layout.alignment: Qt.AlignRight }
                                // The same picker as the Assistant settings, with each model's maker under it.
                                ModelPopUp {
                                    id: modelBox
                                    objectName: "modelPopUp"
                                    visible: !page.isClaude
                                    Layout.fillWidth: true
                                    enabled: page.key.phase !== "checking"
                                    selection: (page.key.pickedModel || page.key.model) === "haiku" ? "haiku" : "luna"
                                    isProblem: page.key.phase === "modelUnavailable"
                                    onPick: function (model) { page.modelPicked(model) }
                                }
                            }
                            SelectableText {
                                objectName: "notAKey"
                                visible: page.key.inputIsNotAKey === true
                                width: parent.width
                                text: page.key.notAKeyLine || ""
                                font: Style.font(11.5)
                                color: Style.red
                                wrapMode: TextEdit.WordWrap
                            }
                        }
                    }
                    Rectangle { x: 44; width: parent.width - 44; height: 0.5; color: Style.separator }
                    StepRow {
                        objectName: "checkStep"
                        width: parent.width
                        number: 2
                        isDone: page.key.secondDone === true
                        isBad: page.key.secondBad === true
                        title: qsTr("Tarvik checks it")
                        detail: page.key.secondDetail || ""
                        showsProgress: page.key.phase === "checking"
                        showsRetry: page.key.showsRetry === true
                        icon: Component { TarvikTile { size: 26 } }
                        onRetry: page.retry()
                    }
                }
            }
            SetupLinkText {
                objectName: "helpLink"
                anchors.horizontalCenter: parent.horizontalCenter
                text: page.isClaude ? qsTr("How do I get a Claude key?") : qsTr("Don't have a key?")
                onActivated: page.helpRequested(true)
            }
            Row {
                anchors.horizontalCenter: parent.horizontalCenter
                spacing: 3
                SelectableText {
                    objectName: "finePrint"
                    text: page.key.noLimit ? qsTr("This key has no spending limit.") : (page.key.privacy || "")
                    font: Style.font(11.5)
                    color: Style.secondaryText
                }
                SetupLinkText {
                    visible: page.key.noLimit === true
                    text: qsTr("Set one at OpenRouter \u2197")
                    fontSize: 11.5
                    onActivated: page.openLink("https://openrouter.ai/settings/keys")
                }
            }
            SetupLinkText {
                objectName: "sampleLink"
                visible: page.showsSkip && page.key.keyWorks !== true
                anchors.horizontalCenter: parent.horizontalCenter
                text: qsTr("No key yet? See a sample")
                onActivated: page.skip()
            }
        }
    }
}
