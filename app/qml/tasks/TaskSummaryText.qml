import QtQuick
import Tarvik

// A row's summary line: 12-point text on a 16.08-point line, at most two lines.
Text {
    font: Style.summaryFont
    color: Style.secondaryText
    wrapMode: Text.Wrap
    maximumLineCount: 2
    elide: Text.ElideRight
    lineHeightMode: Text.FixedHeight
    lineHeight: 16.08
    Accessible.role: Accessible.StaticText
    Accessible.name: text
}
