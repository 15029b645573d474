import QtQuick
import Tarvik

// The round node of one guide step: a filled check when done, a haloed dot when current, an
// empty ring when later.
Item {
    id: node
    property string progress: "later"

    width: 16
    height: 16
    Accessible.ignored: true

    // The halo reaches 3 points beyond the node.
    Rectangle {
        visible: node.progress === "current"
        anchors.centerIn: parent
        width: 22; height: 22; radius: 11
        color: Style.accentSurface
    }
    Rectangle {
        objectName: "nodeFill"
        anchors.fill: parent
        radius: 8
        color: node.progress === "done" ? Style.accentSolid
             : node.progress === "current" ? Style.windowBackground : "transparent"
        border.width: node.progress === "done" ? 0 : 1.5
        border.color: node.progress === "current" ? Style.accentLabel : Style.quaternaryText
    }
    Rectangle {
        visible: node.progress === "current"
        anchors.centerIn: parent
        width: 6; height: 6; radius: 3
        color: Style.accentLabel
    }
    SymbolIcon {
        visible: node.progress === "done"
        anchors.centerIn: parent
        symbol: "checkmark"
        size: 8
        color: Style.white
    }
}
