import QtQuick
import QtQuick.Controls
import Tarvik

// A bare 18-point sidebar button holding one symbol: secondary at rest, primary with a faint
// rounded background under the pointer.
Item {
    id: button
    property string symbol
    property real size: 11
    property int weight: Font.Medium
    property real rotationDegrees: 0
    property string help
    signal clicked()
    readonly property bool isHovered: hover.hovered

    implicitWidth: 18
    implicitHeight: 18
    Accessible.role: Accessible.Button
    Accessible.name: help
    Accessible.onPressAction: button.clicked()

    Rectangle {
        anchors.fill: parent
        radius: 4
        color: Style.alpha(Style.primaryText, button.isHovered ? 0.1 : 0)
    }
    SymbolIcon {
        anchors.centerIn: parent
        symbol: button.symbol
        size: button.size
        rotation: button.rotationDegrees
        // Turns with the area it opens or closes.
        Behavior on rotation { NumberAnimation { duration: Style.duration(250); easing.type: Easing.OutCubic } }
        color: button.isHovered ? Style.primaryText : Style.secondaryText
    }
    HoverHandler { id: hover }
    TapHandler { onTapped: button.clicked() }
    ToolTip.visible: isHovered && help !== ""
    ToolTip.delay: 700
    ToolTip.text: help
}
