import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Tarvik

// The chosen agent application: its headline, whether its own configuration starts this
// Tarvik's helper, its rights switched in place, what it read and changed with undo, and its
// removal after a confirmation. Every change goes to the host; the pane shows what comes back.
Item {
    id: pane
    // { identity, displayName, icon, headline: { text, isWarning }, setup (absent outside the
    //   catalogue): { mark, text, detail, button, isRepair, use }, switches: { readTasks,
    //   changeTasks, readWorkLog, noAccess }, activity: [{ id, sentence, time, canUndo, undone }] }
    property var connection: ({})
    // Answers an undo: true when it was made.
    property var undoHandler: function (id) { return false }
    property string problem: ""
    property bool confirmsRemove: false

    signal setChangeTasks(bool value)
    signal setReadWorkLog(bool value)
    signal setNoAccess(bool value)
    signal setUp()
    signal repair()
    signal remove()

    readonly property var c: connection || ({})
    // Another connection gets a fresh pane: no problem line and no removal alert carried over.
    readonly property string identity: c.identity || ""
    onIdentityChanged: {
        problem = ""
        confirmsRemove = false
    }
    readonly property var setup: c.setup
    readonly property var rights: c.switches || ({})
    readonly property var activity: c.activity || []

    implicitWidth: 380
    implicitHeight: form.implicitHeight

    function undo(id) {
        problem = undoHandler(id) ? "" : "Tarvik could not undo that. The task changed since."
    }
    function markSymbol(mark) { return mark === "ok" ? "checkmark.circle.fill" : "exclamationmark.triangle.fill" }
    function markColor(mark) { return mark === "ok" ? Style.green : Style.warningLabel }

    ColumnLayout {
        id: form
        width: pane.width
        spacing: 16

        RowLayout {
            objectName: "header"
            spacing: 12
            AgentAppIconView { source: pane.c.icon || ""; size: 36 }
            ColumnLayout {
                spacing: 2
                Layout.fillWidth: true
                SelectableText {
                    objectName: "name"
                    text: pane.c.displayName || ""
                    font: Style.font(15, Font.DemiBold)
                    maximumLineCount: 1
                    Layout.fillWidth: true
                    Accessible.role: Accessible.Heading
                }
                SelectableText {
                    objectName: "headline"
                    Layout.fillWidth: true
                    text: pane.c.headline ? pane.c.headline.text : ""
                    font: Style.font(11.5)
                    color: pane.c.headline && pane.c.headline.isWarning ? Style.warningLabel : Style.secondaryText
                    maximumLineCount: 2
                    wrapMode: TextEdit.Wrap
                }
            }
        }

        SettingsFormSection {
            objectName: "setupSection"
            visible: !!pane.setup
            header: "Setup"
            Layout.fillWidth: true
            RowLayout {
                Layout.fillWidth: true
                spacing: 8
                BusyIndicator {
                    visible: !!pane.setup && pane.setup.mark === "checking"
                    running: visible
                    implicitWidth: 16
                    implicitHeight: 16
                    padding: 0
                }
                SymbolIcon {
                    Layout.preferredWidth: size
                    Layout.preferredHeight: size
                    visible: !!pane.setup && pane.setup.mark !== "checking"
                    symbol: pane.markSymbol(pane.setup ? pane.setup.mark : "")
                    color: pane.markColor(pane.setup ? pane.setup.mark : "")
                    size: 16
                }
                ColumnLayout {
                    spacing: 2
                    Layout.fillWidth: true
                    SelectableText {
                        objectName: "setupText"
                        Layout.fillWidth: true
                        text: pane.setup ? pane.setup.text : ""
                        font: Style.font(13)
                        color: pane.setup && pane.setup.mark === "checking" ? Style.secondaryText : Style.primaryText
                        wrapMode: TextEdit.Wrap
                    }
                    SelectableText {
                        objectName: "setupDetail"
                        visible: !!pane.setup && !!pane.setup.detail
                        Layout.fillWidth: true
                        text: pane.setup && pane.setup.detail ? pane.setup.detail : ""
                        font: pane.setup && pane.setup.isRepair ? Style.fontOf({ family: "monospace", pointSize: Style.points(11) })
                                                                  : Style.font(11.5)
                        color: Style.secondaryText
                        maximumLineCount: 1
                    }
                }
                PillButton {
                    objectName: "setupButton"
                    visible: !!pane.setup && !!pane.setup.button
                    text: pane.setup && pane.setup.button ? pane.setup.button : ""
                    onClicked: pane.setup.isRepair ? pane.repair() : pane.setUp()
                }
            }
            RowLayout {
                objectName: "useRow"
                visible: !!pane.setup && !!pane.setup.use
                Layout.fillWidth: true
                spacing: 8
                readonly property var use: pane.setup && pane.setup.use ? pane.setup.use : ({})
                SymbolIcon {
                    Layout.preferredWidth: size
                    Layout.preferredHeight: size
                    Layout.alignment: Qt.AlignTop
                    symbol: parent.use.used ? "checkmark.circle.fill" : "minus"
                    color: parent.use.used ? Style.green : Style.tertiaryText
                    size: 16
                }
                ColumnLayout {
                    spacing: 2
                    Layout.fillWidth: !parent.use.used
                    SelectableText {
                        objectName: "useText"
                        text: parent.parent.use.text || ""
                        font: Style.font(13)
                    }
                    SelectableText {
                        visible: !parent.parent.use.used
                        Layout.fillWidth: true
                        text: parent.parent.use.detail || ""
                        font: Style.font(11.5)
                        color: Style.secondaryText
                        wrapMode: TextEdit.Wrap
                    }
                }
                // The elapsed time sits at the trailing edge, after flexible space.
                Item { visible: !!parent.use.used; Layout.fillWidth: true }
                SelectableText {
                    objectName: "useElapsed"
                    visible: !!parent.use.used
                    text: parent.use.detail || ""
                    font: Style.font(13)
                    color: Style.secondaryText
                }
            }
        }

        SettingsFormSection {
            header: "Access"
            Layout.fillWidth: true
            AgentRightRow {
                objectName: "readTasks"
                Layout.fillWidth: true
                title: "Read tasks"
                note: "On while the app has access. The other two need it."
                locked: true
                checked: !!pane.rights.readTasks
            }
            Rectangle { Layout.fillWidth: true; implicitHeight: 1; color: Style.separator }
            AgentRightRow {
                objectName: "changeTasks"
                Layout.fillWidth: true
                title: "Change tasks"
                note: "Add, rename, mark done, move. Never delete."
                checked: !!pane.rights.changeTasks
                onToggled: value => pane.setChangeTasks(value)
            }
            Rectangle { Layout.fillWidth: true; implicitHeight: 1; color: Style.separator }
            AgentRightRow {
                objectName: "readWorkLog"
                Layout.fillWidth: true
                title: "Read work log"
                note: "Your ten-minute, four-hour, day and week notes."
                checked: !!pane.rights.readWorkLog
                onToggled: value => pane.setReadWorkLog(value)
            }
        }
        SelectableText {
            objectName: "switchesNote"
            Layout.fillWidth: true
            Layout.topMargin: -10
            text: "Each switch applies at once."
            font: Style.font(11.5)
            color: Style.secondaryText
        }
        SettingsFormSection {
            Layout.fillWidth: true
            AgentRightRow {
                objectName: "noAccess"
                Layout.fillWidth: true
                title: "No access"
                note: "Tarvik refuses every call. The choices above stay."
                checked: !!pane.rights.noAccess
                onToggled: value => pane.setNoAccess(value)
            }
        }

        SettingsFormSection {
            objectName: "activitySection"
            visible: pane.activity.length > 0
            header: "Recent activity"
            Layout.fillWidth: true
            Repeater {
                model: pane.activity
                delegate: RowLayout {
                    required property var modelData
                    objectName: "activity-" + modelData.id
                    Layout.fillWidth: true
                    spacing: 8
                    SelectableText {
                        objectName: "sentence"
                        Layout.fillWidth: true
                        textFormat: TextEdit.RichText
                        text: modelData.sentence.replace(/&/g, "&amp;").replace(/</g, "&lt;") + "<font color='"
                              + Style.tertiaryText + "'> \u00b7 " + modelData.time + "</font>"
                        font: Style.font(12.5)
                        maximumLineCount: 2
                        wrapMode: TextEdit.Wrap
                        Accessible.name: modelData.sentence + " \u00b7 " + modelData.time
                    }
                    SelectableText {
                        visible: modelData.canUndo && modelData.undone
                        text: "Undone"
                        font: Style.font(12)
                        color: Style.secondaryText
                    }
                    PillButton {
                        objectName: "undo"
                        visible: modelData.canUndo && !modelData.undone
                        text: "Undo"
                        Accessible.name: "Undo: " + modelData.sentence
                        pillPadding: 10
                        font: Style.font(12)
                        onClicked: pane.undo(modelData.id)
                    }
                }
            }
            SelectableText {
                objectName: "undoProblem"
                visible: pane.problem !== ""
                Layout.fillWidth: true
                text: pane.problem
                font: Style.font(12)
                color: Style.red
                wrapMode: TextEdit.Wrap
            }
        }

        SettingsFormSection {
            Layout.fillWidth: true
            RowLayout {
                PillButton {
                    objectName: "removeButton"
                    text: "Remove from List\u2026"
                    onClicked: pane.confirmsRemove = true
                }
                Item { Layout.fillWidth: true }
            }
        }
    }

    // The same confirmation as the other settings: over the whole window, which it dims, so no
    // control of the pane shows through or over it.
    ConfirmationDialog {
        id: removal
        objectName: "removeAlert"
        title: "Remove " + (pane.c.displayName || "") + "?"
        message: "Tarvik forgets it. To stop calls, also remove Tarvik in " + (pane.c.displayName || "")
                 + ", or turn on No access."
        confirmText: "Remove"
        shown: pane.confirmsRemove
        onConfirmed: { pane.confirmsRemove = false; pane.remove() }
        onCancelled: pane.confirmsRemove = false
    }
}
