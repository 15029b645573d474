import QtQuick
import Tarvik

// The settings' secondary line: 12 points, the secondary colour, wrapping as far as it needs.
Text {
    color: Style.secondaryText
    font: Style.font(12)
    wrapMode: Text.Wrap
    textFormat: Text.PlainText
    Accessible.role: Accessible.StaticText
    Accessible.name: text
}
