import QtQuick
import Tarvik

// A link in the accent colour that underlines under the pointer.
Text {
    id: link
    signal activated()
    color: Style.accentLabel
    font.family: Style.fontFamily
    font.pointSize: Style.points(13)
    font.underline: area.containsMouse
    Accessible.role: Accessible.Link
    Accessible.name: text
    Accessible.onPressAction: link.activated()
    MouseArea {
        id: area
        anchors.fill: parent
        hoverEnabled: true
        cursorShape: Qt.PointingHandCursor
        onClicked: link.activated()
    }
}
