import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Tarvik

// Where and when the row's work was seen: "You added this" for a typed task, the evidence
// facts, a note when a typed task has not been seen yet, and "Open" when the work can reopen.
Pane {
    id: popover
    required property Item row
    signal openRequested()
    padding: 12
    background: Item {}
    implicitWidth: Math.max(240, content.implicitWidth + 24)

    ColumnLayout {
        id: content
        width: popover.availableWidth
        spacing: 8
        Row {
            visible: popover.row.isTypedTask
            spacing: 4
            SymbolIcon { symbol: "person.fill"; size: 12; color: Style.primaryText; anchors.verticalCenter: parent.verticalCenter }
            Text {
                text: qsTr("You added this")
                font: Style.font(12)
                color: Style.primaryText
                Accessible.role: Accessible.StaticText
                Accessible.name: text
            }
        }
        Text {
            text: qsTr("Where Tarvik saw this")
            font: Style.font(12.5, Font.DemiBold)
            color: Style.primaryText
            Accessible.role: Accessible.Heading
            Accessible.name: text
        }
        GridLayout {
            columns: 2
            columnSpacing: 10
            rowSpacing: 3
            Repeater {
                model: popover.row.evidenceFacts
                delegate: Text {
                    required property var modelData
                    required property int index
                    Layout.row: index
                    Layout.column: 0
                    text: modelData.label
                    font: Style.font(12)
                    color: Style.secondaryText
                    Accessible.role: Accessible.StaticText
                    Accessible.name: text
                }
            }
            Repeater {
                model: popover.row.evidenceFacts
                delegate: Text {
                    required property var modelData
                    required property int index
                    Layout.row: index
                    Layout.column: 1
                    text: modelData.value
                    font: Style.font(12)
                    color: Style.primaryText
                    Accessible.role: Accessible.StaticText
                    Accessible.name: text
                }
            }
        }
        Text {
            visible: popover.row.isTypedTask && popover.row.notSeenYet
            text: qsTr("Tarvik hasn’t seen work for this yet.")
            font: Style.font(12)
            color: Style.secondaryText
            Accessible.role: Accessible.StaticText
            Accessible.name: text
        }
        RowLayout {
            visible: popover.row.hasOpenCapability
            Item { Layout.fillWidth: true }
            Button {
                objectName: "evidenceOpen"
                text: qsTr("Open")
                palette.button: Style.textBackground
                palette.buttonText: Style.primaryText
                palette.window: Style.windowBackground
                palette.windowText: Style.primaryText
                font: Style.font(11.5)
                ToolTip.text: popover.row.openTooltip
                ToolTip.visible: hovered && popover.row.openTooltip !== ""
                onClicked: popover.openRequested()
            }
        }
    }
}
