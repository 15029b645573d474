import QtQuick
import Tarvik

// An agent application's icon in a square tile, or the plug symbol on a faint rounded square when
// it has none. Hidden from assistive technologies: the name beside it says what it is.
Item {
    id: tile
    // An image address (the icon theme's provider), or empty.
    property string source
    property real size: 32
    implicitWidth: size
    implicitHeight: size
    Accessible.ignored: true

    Image {
        anchors.fill: parent
        visible: tile.source !== ""
        source: tile.source
        sourceSize: Qt.size(tile.size * 2, tile.size * 2)
        fillMode: Image.Stretch
        smooth: true
    }
    Rectangle {
        anchors.fill: parent
        visible: tile.source === ""
        radius: tile.size * 0.22
        color: Style.alpha(Style.primaryText, 0.08)
        SymbolIcon {
            anchors.centerIn: parent
            symbol: "powerplug"
            size: tile.size / 2
            color: Style.secondaryText
        }
    }
}
