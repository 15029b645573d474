import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Tarvik

// One way the assistant can think: a radio mark, the source and its model on the first line, its
// status line with a coloured dot under it, and the trailing content (the add-key button).
RowLayout {
    id: row
    property string title
    property string model
    // { text, tone } with tone "good", "quiet" or "attention".
    property var line: ({ text: "", tone: "quiet" })
    property bool selected: false
    property bool canChoose: true
    default property alias trailing: trailingSlot.data
    signal clicked()

    spacing: 10

    function toneColor(tone) {
        switch (tone) {
        case "good": return Style.green
        case "attention": return Style.warningLabel
        default: return Style.alpha(Style.secondaryText, 0.5)
        }
    }

    AbstractButton {
        id: button
        Layout.fillWidth: true
        padding: 0
        hoverEnabled: true
        onClicked: row.clicked()
        Accessible.role: Accessible.RadioButton
        Accessible.name: row.title + ", " + row.model + ". " + (row.line ? row.line.text : "")
        Accessible.checkable: true
        Accessible.checked: row.selected
        contentItem: RowLayout {
            spacing: 10
            Rectangle {
                id: mark
                Layout.alignment: Qt.AlignTop
                Layout.topMargin: 1
                implicitWidth: 15
                implicitHeight: 15
                radius: 7.5
                color: "transparent"
                border.width: 1.5
                border.color: row.selected ? Style.accentLabel
                                           : Style.alpha(Style.secondaryText, row.canChoose ? 1 : 0.4)
                Rectangle {
                    anchors.centerIn: parent
                    visible: row.selected
                    width: 7
                    height: 7
                    radius: 3.5
                    color: Style.accentLabel
                }
            }
            ColumnLayout {
                Layout.fillWidth: true
                spacing: 2
                // The texts take the press, to be selected by a drag; a click without one still
                // chooses the source, as anywhere else in the row.
                Row {
                    Layout.fillWidth: true
                    SelectableText {
                        objectName: "sourceTitle"
                        text: row.title
                        font: Style.font(13, Font.Medium)
                        TapHandler { onTapped: row.clicked() }
                    }
                    SelectableText {
                        objectName: "sourceModel"
                        text: "  " + row.model
                        font: Style.font(13)
                        color: Style.secondaryText
                        TapHandler { onTapped: row.clicked() }
                    }
                }
                RowLayout {
                    Layout.fillWidth: true
                    spacing: 5
                    Rectangle {
                        Layout.alignment: Qt.AlignTop
                        Layout.topMargin: 4
                        implicitWidth: 7
                        implicitHeight: 7
                        radius: 3.5
                        color: row.toneColor(row.line ? row.line.tone : "quiet")
                    }
                    // Selectable, for a command in it to be copied.
                    SelectableText {
                        objectName: "statusLine"
                        Layout.fillWidth: true
                        text: row.line ? row.line.text : ""
                        font: Style.font(12)
                        color: Style.secondaryText
                        wrapMode: TextEdit.Wrap
                        TapHandler { onTapped: row.clicked() }
                    }
                }
            }
        }
    }
    Item {
        id: trailingSlot
        Layout.alignment: Qt.AlignVCenter
        implicitWidth: childrenRect.width
        implicitHeight: childrenRect.height
    }
}
