import QtQuick
import Tarvik

// Opens and closes an area of the sidebar: a chevron pointing down while open, right while closed.
SidebarIconButton {
    property bool isOpen: true
    property string name
    symbol: "chevron.right"
    size: 9
    weight: Font.Bold
    rotationDegrees: isOpen ? 90 : 0
    // The tooltip names the action alone: it shows beside the area's name. A screen reader meets
    // the button on its own, so its label says which area it opens or closes.
    help: isOpen ? qsTr("Collapse") : qsTr("Expand")
    Accessible.name: (isOpen ? qsTr("Collapse ") : qsTr("Expand ")) + name
}
