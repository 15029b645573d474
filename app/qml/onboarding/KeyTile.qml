import QtQuick
import Tarvik

// The grey key tile of the key routes.
Rectangle {
    property real size: 26
    width: size
    height: size
    radius: size * 0.225
    color: Style.gray
    Accessible.ignored: true
    SymbolIcon { anchors.centerIn: parent; symbol: "key.fill"; size: parent.size * 0.5; color: Style.white }
}
