import QtQuick
import Tarvik

// A system symbol in one colour, drawn from the desktop's symbolic icons.
Image {
    id: icon
    property string symbol
    property color color: Style.primaryText
    property real size: 13

    width: size
    height: size
    // Set in a line of text, a symbol stands on the line's baseline centred on the capitals of a
    // font of its size, as the desktop's symbol fonts draw it: place it at a line's baseline less
    // this.
    baselineOffset: height / 2 + Style.capHeightRatio * size / 2
    sourceSize: Qt.size(Math.ceil(size * 2), Math.ceil(size * 2))
    source: symbol === "" ? "" : "image://symbol/" + symbol + "?color=" + String(color).substring(1)
    fillMode: Image.PreserveAspectFit
    smooth: true
    Accessible.ignored: true
}
