import QtQuick
import Tarvik

// A circular button at least 28 points across, holding one symbol.
StyledButton {
    id: control
    property real diameter: 28
    property string symbol
    property real symbolSize: 13
    circle: true
    implicitWidth: Math.max(diameter, 28)
    implicitHeight: Math.max(diameter, 28)
    padding: 0
    contentItem: Item {
        SymbolIcon {
            anchors.centerIn: parent
            symbol: control.symbol
            size: control.symbolSize
            color: control.shownForeground
        }
    }
}
