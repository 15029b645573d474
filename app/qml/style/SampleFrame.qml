import QtQuick
import Tarvik

// The window background a sample is drawn on, with a margin around it.
Rectangle {
    id: frame
    property Component view
    property real contentWidth: 520
    property real minimumHeight: 0
    readonly property alias item: loader.item
    readonly property real margin: 12

    color: Style.windowBackground
    implicitWidth: contentWidth + 2 * margin
    implicitHeight: Math.max(loader.implicitHeight + 2 * margin, minimumHeight)

    Loader {
        id: loader
        x: frame.margin
        y: frame.margin
        width: frame.contentWidth
        sourceComponent: frame.view
    }
}
