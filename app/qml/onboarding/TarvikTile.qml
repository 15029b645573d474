import QtQuick
import Tarvik

// The pet on its accent tile, at a tile's size; hidden from assistive technology.
Rectangle {
    id: tile
    property real size: 26
    property string mood: "content"
    width: size
    height: size
    radius: size * 0.225
    color: Style.accentSurface
    border.width: 0.5
    border.color: Style.accentSurfaceStroke
    Accessible.ignored: true
    TarvikPetView {
        anchors.centerIn: parent
        width: tile.size * 0.78
        height: tile.size * 0.78
        Accessible.ignored: true
        mood: tile.mood
    }
}
