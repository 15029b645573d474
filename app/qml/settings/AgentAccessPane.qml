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
                Text {
                    text: pane.c.displayName || ""
                    font: Style.font(15, Font.DemiBold)
                    color: Style.primaryText
                    elide: Text.ElideRight
                    Layout.fillWidth: true
                    Accessible.role: Accessible.Heading
                    Accessible.name: text
                }
                Text {
                    objectName: "headline"
                    Layout.fillWidth: true
                    Accessible.role: Accessible.StaticText
                    Accessible.name: text
                    text: pane.c.headline ? pane.c.headline.text : ""
                    font: Style.font(11.5)
                    color: pane.c.headline && pane.c.headline.isWarning ? Style.warningLabel : Style.secondaryText
                    maximumLineCount: 2
                    wrapMode: Text.Wrap
                    elide: Text.ElideRight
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
                    Text {
                        objectName: "setupText"
                        Layout.fillWidth: true
                        Accessible.role: Accessible.StaticText
                        Accessible.name: text
                        text: pane.setup ? pane.setup.text : ""
                        font: Style.font(13)
                        color: pane.setup && pane.setup.mark === "checking" ? Style.secondaryText : Style.primaryText
                        wrapMode: Text.Wrap
                    }
                    Text {
                        visible: !!pane.setup && !!pane.setup.detail
                        Layout.fillWidth: true
                        Accessible.role: Accessible.StaticText
                        Accessible.name: text
                        text: pane.setup && pane.setup.detail ? pane.setup.detail : ""
                        font: pane.setup && pane.setup.isRepair ? Style.fontOf({ family: "monospace", pointSize: Style.points(11) })
                                                                  : Style.font(11.5)
                        color: Style.secondaryText
                        elide: Text.ElideMiddle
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
                    Text {
                        text: parent.parent.use.text || ""
                        font: Style.font(13)
                        color: Style.primaryText
                        Accessible.role: Accessible.StaticText
                        Accessible.name: text
                    }
                    Text {
                        visible: !parent.parent.use.used
                        Layout.fillWidth: true
                        Accessible.role: Accessible.StaticText
                        Accessible.name: text
                        text: parent.parent.use.detail || ""
                        font: Style.font(11.5)
                        color: Style.secondaryText
                        wrapMode: Text.Wrap
                    }
                }
                // The elapsed time sits at the trailing edge, after flexible space.
                Item { visible: !!parent.use.used; Layout.fillWidth: true }
                Text {
                    objectName: "useElapsed"
                    visible: !!parent.use.used
                    Accessible.role: Accessible.StaticText
                    Accessible.name: text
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
        Text {
            Layout.fillWidth: true
            Layout.topMargin: -10
            text: "Each switch applies at once."
            font: Style.font(11.5)
            color: Style.secondaryText
            Accessible.role: Accessible.StaticText
            Accessible.name: text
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
                    Text {
                        Layout.fillWidth: true
                        textFormat: Text.StyledText
                        text: modelData.sentence.replace(/&/g, "&amp;").replace(/</g, "&lt;") + "<font color='"
                              + Style.tertiaryText + "'> \u00b7 " + modelData.time + "</font>"
                        font: Style.font(12.5)
                        color: Style.primaryText
                        maximumLineCount: 2
                        wrapMode: Text.Wrap
                        elide: Text.ElideRight
                        Accessible.role: Accessible.StaticText
                        Accessible.name: modelData.sentence + " \u00b7 " + modelData.time
                    }
                    Text {
                        visible: modelData.canUndo && modelData.undone
                        text: "Undone"
                        font: Style.font(12)
                        color: Style.secondaryText
                        Accessible.role: Accessible.StaticText
                        Accessible.name: text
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
            Text {
                objectName: "undoProblem"
                visible: pane.problem !== ""
                Layout.fillWidth: true
                text: pane.problem
                font: Style.font(12)
                color: Style.red
                wrapMode: Text.Wrap
                Accessible.role: Accessible.StaticText
                Accessible.name: text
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
