import QtQuick
import QtQuick.Layouts
import Tarvik

// The callout across the top of the chat column: a warning sign, the message (never cut off)
// and, when the status has one, its action.
Rectangle {
    id: alert
    property string message
    property string actionTitle
    signal action()

    implicitHeight: content.implicitHeight + 20
    radius: 10
    color: Style.warningSurface
    border.color: Style.warningSurfaceStroke
    border.width: 1
    Accessible.role: Accessible.AlertMessage
    Accessible.name: message

    RowLayout {
        id: content
        anchors.fill: parent
        anchors.margins: 10
        spacing: 8
        SymbolIcon {
            Layout.alignment: Qt.AlignTop
            symbol: "exclamationmark.triangle.fill"
            size: 14
            color: Style.warningLabel
        }
        ColumnLayout {
            Layout.fillWidth: true
            spacing: 6
            SelectableText {
                objectName: "statusText"
                Layout.fillWidth: true
                text: alert.message
                wrapMode: Text.Wrap
                font: Style.font(12)
                color: Style.primaryText
            }
            PillButton {
                objectName: "statusAction"
                visible: alert.actionTitle !== ""
                text: alert.actionTitle
                role: "secondary"
                pillHeight: 25
                font: Style.font(11, Font.DemiBold)
                onClicked: alert.action()
            }
        }
    }
}
