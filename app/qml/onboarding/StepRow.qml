import QtQuick
import QtQuick.Layouts
import QtQuick.Controls
import Tarvik

// A numbered step: its badge, its icon, its title and detail, then a busy indicator, the
// page's own buttons and "Try again", as they apply.
Item {
    id: row
    property int number: 1
    property bool isDone: false
    property bool isBad: false
    property string title
    property string detail
    property bool showsProgress: false
    property bool showsRetry: false
    property Component icon
    default property alias actions: actionRow.data
    signal retry()
    implicitHeight: Math.max(52, layout.implicitHeight + 12)
    RowLayout {
        id: layout
        anchors.fill: parent
        anchors.leftMargin: 12
        anchors.rightMargin: 12
        spacing: 10
        StepBadge { number: row.number; isDone: row.isDone; isBad: row.isBad }
        Loader { sourceComponent: row.icon; Accessible.ignored: true }
        Column {
            Layout.fillWidth: true
            spacing: 1
            SelectableText {
                objectName: "stepTitle"
                width: parent.width
                text: row.title
                font: Style.font(13, Font.Medium)
                wrapMode: TextEdit.WordWrap
            }
            SelectableText {
                objectName: "detail"
                width: parent.width
                text: row.detail
                font: Style.font(11.5)
                color: row.isBad ? Style.red : Style.secondaryText
                wrapMode: TextEdit.WordWrap
            }
        }
        SmallSpinner { objectName: "progress"; visible: row.showsProgress }
        Row { id: actionRow; spacing: 6 }
        PillButton {
            visible: row.showsRetry
            text: qsTr("Try again")
            onClicked: row.retry()
        }
    }
}
