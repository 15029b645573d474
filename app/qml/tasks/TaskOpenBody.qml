import QtQuick
import Tarvik

// What an open row shows under its head: a typed task's description, then what Tarvik saw; a
// found row's summary and background; the error line; and the gutter with done and stop.
Item {
    id: body
    required property Item row
    implicitHeight: Math.max(76, content.implicitHeight + 9 + 12)
    function dropEditor() {
        if (description.item) description.item.dropEditor()
    }

    Column {
        id: content
        x: 53
        y: 9
        width: body.width - 53 - 12
        Loader {
            id: description
            active: body.row.isTypedTask
            width: parent.width
            sourceComponent: TaskDescriptionArea { row: body.row }
        }
        Item { width: 1; height: 12; visible: seenHeading.visible }
        Text {
            id: seenHeading
            visible: body.row.isTypedTask && body.row.hasSeenWork
            text: qsTr("Tarvik saw")
            font: Style.font(10.5, Font.DemiBold)
            color: Style.secondaryText
            Accessible.role: Accessible.Heading
            Accessible.name: text
        }
        Item { width: 1; height: body.row.isTypedTask ? 4 : 2; visible: !body.row.isTypedTask || body.row.hasSeenWork }
        TaskSummaryText {
            objectName: "openSummary"
            visible: !body.row.isTypedTask || body.row.hasSeenWork
            width: parent.width
            text: body.row.summary
        }
        Column {
            visible: body.row.hasBackground && (!body.row.isTypedTask || body.row.hasSeenWork)
            width: parent.width
            Item { width: 1; height: 12 }
            Item {
                width: parent.width
                height: backgroundText.implicitHeight
                Rectangle { width: 2; height: parent.height; color: Style.alpha(Style.primaryText, 0.09) }
                // Selectable, every line on an 18.46-point pitch: a text edit sets a fixed line
                // height only through its rich text.
                TextEdit {
                    id: backgroundText
                    objectName: "backgroundText"
                    x: 12
                    width: parent.width - 12
                    readOnly: true
                    selectByMouse: true
                    textFormat: TextEdit.RichText
                    text: "<div style=\"line-height: 18.46px\">"
                          + body.row.background.replace(/&/g, "&amp;").replace(/</g, "&lt;").replace(/>/g, "&gt;").replace(/\n/g, "<br>")
                          + "</div>"
                    font: Style.font(13)
                    color: Style.primaryText
                    selectionColor: Style.textSelection
                    selectedTextColor: Style.selectedText
                    wrapMode: TextEdit.Wrap
                    Accessible.name: body.row.background
                }
            }
        }
        Item { width: 1; height: 8; visible: body.row.openError !== "" }
        TaskErrorLine { width: parent.width; text: body.row.openError }
    }

    Column {
        visible: !body.row.isSample && !body.row.editingDescription
        x: 14
        y: 10
        spacing: 4
        GutterButton { symbol: "checkmark.circle"; label: qsTr("Mark done"); tint: Style.green; onClicked: body.row.done() }
        GutterButton { symbol: "circle.slash"; label: qsTr("Stop tracking"); tint: Style.red; onClicked: body.row.stop() }
    }
}
