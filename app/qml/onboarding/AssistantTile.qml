import QtQuick
import Tarvik

// The ChatGPT and Claude tiles drawn here, where no desktop entry gives their icons: a dark tile
// with a white rosette, and a clay tile with a white sunburst; a tile's 0.5-point edge over it.
Item {
    id: tile
    // "chatgpt" or "claude".
    property string kind: "chatgpt"
    property real size: 26
    implicitWidth: size
    implicitHeight: size
    Accessible.ignored: true
    Rectangle {
        anchors.fill: parent
        radius: tile.size * 0.225
        color: tile.kind === "claude" ? Qt.rgba(0.85, 0.47, 0.34, 1) : Qt.rgba(0.06, 0.06, 0.07, 1)
    }
    Repeater {
        model: tile.kind === "chatgpt" ? 3 : 0
        Rectangle {
            required property int index
            anchors.centerIn: parent
            width: tile.size * 0.56; height: tile.size * 0.24
            radius: height / 2
            rotation: index * 60
            color: "transparent"
            border.width: Math.max(1, tile.size / 18)
            border.color: "white"
            antialiasing: true
        }
    }
    Repeater {
        model: tile.kind === "claude" ? 6 : 0
        Rectangle {
            required property int index
            anchors.centerIn: parent
            width: Math.max(1.5, tile.size * 0.085); height: tile.size * 0.62
            radius: width / 2
            rotation: index * 30
            color: "white"
            antialiasing: true
        }
    }
    Rectangle {
        anchors.fill: parent
        radius: tile.size * 0.225
        color: "transparent"
        border.width: 0.5
        border.color: Style.setupCardStroke
    }
}
