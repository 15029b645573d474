import QtQuick
import QtQuick.Layouts
import Tarvik

// The warning line over the task window's pages while a key keeps Tarvik from thinking, or
// while the list shows samples: the sentence and the button that starts the fix.
Item {
    id: notice
    property string sentence
    property string buttonTitle
    property real scrollerGutter: 0
    signal fix()

    implicitHeight: body.implicitHeight + 10

    Rectangle {
        id: body
        x: 16
        y: 10
        width: notice.width - 32 - notice.scrollerGutter
        implicitHeight: row.implicitHeight + 12
        height: implicitHeight
        radius: 8
        color: Style.warningNoticeSurface
        border.width: 0.5
        border.color: Style.warningSurfaceStroke
        RowLayout {
            id: row
            x: 10
            y: 6
            width: parent.width - 20
            spacing: 8
            Text {
                objectName: "sentence"
                Layout.fillWidth: true
                text: notice.sentence
                font: Style.font(12)
                color: Style.primaryText
                wrapMode: Text.Wrap
                Accessible.role: Accessible.StaticText
                Accessible.name: text
            }
            PillButton {
                objectName: "fixButton"
                text: notice.buttonTitle
                pillHeight: 22
                implicitHeight: 22
                pillPadding: 9
                font: Style.font(11)
                onClicked: notice.fix()
            }
        }
    }
}
