import QtQuick
import Tarvik

// A link in the accent colour that acts on a click, Return or Space.
Text {
    id: link
    property real fontSize: 12
    signal activated()
    font: Style.font(fontSize, Font.Medium)
    color: Style.accentLabel
    activeFocusOnTab: true
    Accessible.role: Accessible.Link
    Accessible.name: text
    Accessible.onPressAction: link.activated()
    Keys.onReturnPressed: link.activated()
    Keys.onSpacePressed: link.activated()
    TapHandler { onTapped: link.activated() }
    HoverHandler { cursorShape: Qt.PointingHandCursor }
}
