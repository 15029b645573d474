import QtQuick
import Tarvik

// The sentence of the last failed open of a row's destination; nothing without one.
Text {
    visible: text !== ""
    font: Style.font(11)
    color: Style.red
    wrapMode: Text.Wrap
    Accessible.role: Accessible.StaticText
    Accessible.name: text
}
