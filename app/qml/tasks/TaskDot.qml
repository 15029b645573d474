import QtQuick
import Tarvik

// A track's coloured dot.
Rectangle {
    property real diameter: 8
    width: diameter
    height: diameter
    radius: diameter / 2
    Accessible.ignored: true
}
