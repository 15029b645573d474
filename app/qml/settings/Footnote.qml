import QtQuick
import Tarvik

// The settings' secondary line: 12 points, the secondary colour, wrapping as far as it needs;
// it can be selected and copied.
SelectableText {
    color: Style.secondaryText
    font: Style.font(12)
    wrapMode: TextEdit.Wrap
}
