import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Tarvik

// Connects one catalogue application, or repairs its set-up: the rights it starts with (for an
// application not yet listed), the command that adds Tarvik to it with a copy button and, where
// the program is installed, a Run button that starts it and shows what it printed.
Item {
    id: sheet
    // { title, explanation, asksRights, question, command, canRun, note, mainButton, icon }
    property var model: ({})
    // Output of the last run, and whether one is running.
    property string runOutput: ""
    property bool running: false
    property bool canChangeTasks: false
    property bool canReadWorkLog: false
    readonly property var m: model || ({})

    signal connect(bool canChangeTasks, bool canReadWorkLog)
    signal run()
    signal cancel()

    implicitWidth: 460
    // The height follows the content; given less, the content scrolls above the buttons, which
    // stay in view.
    implicitHeight: column.implicitHeight + 40 + 14 + buttons.implicitHeight

    Flickable {
        id: body
        objectName: "sheetBody"
        x: 0
        y: 0
        width: sheet.width
        height: Math.max(0, buttons.y - 14)
        contentWidth: width
        contentHeight: column.implicitHeight + 20
        boundsBehavior: Flickable.StopAtBounds
        clip: true
        ScrollBar.vertical: ScrollBar {}
        // What a run printed comes in at the foot of the content: show it.
        readonly property bool showsOutput: sheet.runOutput !== ""
        function followOutput() { if (showsOutput) contentY = Math.max(0, contentHeight - height) }
        onContentHeightChanged: followOutput()
        onShowsOutputChanged: followOutput()
        onHeightChanged: followOutput()

        ColumnLayout {
            id: column
            x: 20
            y: 20
            width: sheet.width - 40
            spacing: 14

            RowLayout {
                spacing: 10
                AgentAppIconView { source: sheet.m.icon || ""; size: 32 }
                SelectableText {
                    objectName: "title"
                    text: sheet.m.title || ""
                    font: Style.font(15, Font.DemiBold)
                }
            }
            SelectableText {
                objectName: "explanation"
                visible: !!sheet.m.explanation
                Layout.fillWidth: true
                text: sheet.m.explanation || ""
                font: Style.font(12.5)
                color: Style.secondaryText
                wrapMode: TextEdit.Wrap
            }
            ColumnLayout {
                objectName: "rights"
                visible: !!sheet.m.asksRights
                Layout.fillWidth: true
                spacing: 8
                SelectableText {
                    objectName: "question"
                    text: sheet.m.question || ""
                    font: Style.font(13)
                }
                AgentRightsBox {
                    Layout.fillWidth: true
                    AgentRightRow {
                        Layout.fillWidth: true
                        title: "Read tasks"
                        note: "Always on. The other two need it."
                        locked: true
                        checked: true
                    }
                    Rectangle { Layout.fillWidth: true; implicitHeight: 1; color: Style.separator }
                    AgentRightRow {
                        objectName: "changeTasks"
                        Layout.fillWidth: true
                        title: "Change tasks"
                        note: "Add, rename, mark done, move. Never delete."
                        checked: sheet.canChangeTasks
                        onToggled: value => sheet.canChangeTasks = value
                    }
                    Rectangle { Layout.fillWidth: true; implicitHeight: 1; color: Style.separator }
                    AgentRightRow {
                        objectName: "readWorkLog"
                        Layout.fillWidth: true
                        title: "Read work log"
                        note: "Your ten-minute, four-hour, day and week notes."
                        checked: sheet.canReadWorkLog
                        onToggled: value => sheet.canReadWorkLog = value
                    }
                }
            }
            ColumnLayout {
                objectName: "commandBlock"
                visible: !!sheet.m.command
                Layout.fillWidth: true
                spacing: 8
                SelectableText {
                    objectName: "commandLead"
                    text: "Run this in a terminal"
                    font: Style.font(12, Font.DemiBold)
                }
                AgentCodeBox {
                    objectName: "commandBox"
                    Layout.fillWidth: true
                    text: sheet.m.command || ""
                }
                RowLayout {
                    visible: !!sheet.m.canRun
                    spacing: 8
                    PillButton {
                        objectName: "runButton"
                        text: "Run"
                        enabled: !sheet.running
                        onClicked: sheet.run()
                    }
                    BusyIndicator {
                        visible: sheet.running
                        running: visible
                        implicitWidth: 16
                        implicitHeight: 16
                        padding: 0
                    }
                }
                SelectableText {
                    objectName: "runOutput"
                    visible: sheet.runOutput !== ""
                    Layout.fillWidth: true
                    text: sheet.runOutput
                    font.family: "monospace"
                    font.pointSize: Style.points(11)
                    color: Style.secondaryText
                    // As the command above: at spaces and after path separators, never inside a word
                    // that fits.
                    wrapMode: TextEdit.Wrap
                }
                SelectableText {
                    objectName: "note"
                    Layout.fillWidth: true
                    text: sheet.m.note || ""
                    font: Style.font(12)
                    color: Style.secondaryText
                    wrapMode: TextEdit.Wrap
                }
            }
        }
    }
    RowLayout {
        id: buttons
        objectName: "buttons"
        x: 20
        y: sheet.height - 20 - height
        width: sheet.width - 40
        spacing: 8
        Item { Layout.fillWidth: true }
        PillButton {
            objectName: "cancelButton"
            text: "Cancel"
            onClicked: sheet.cancel()
        }
        PillButton {
            objectName: "mainButton"
            text: sheet.m.mainButton || ""
            role: "primary"
            onClicked: sheet.connect(sheet.m.asksRights ? sheet.canChangeTasks : false,
                                     sheet.m.asksRights ? sheet.canReadWorkLog : false)
        }
    }
    Keys.onEscapePressed: sheet.cancel()
    Keys.onReturnPressed: mainButtonProxy()
    Keys.onEnterPressed: mainButtonProxy()
    function mainButtonProxy() {
        sheet.connect(sheet.m.asksRights ? sheet.canChangeTasks : false, sheet.m.asksRights ? sheet.canReadWorkLog : false)
    }
}
