import QtQuick
import Tarvik

// A page's title and, when given, its line under it, centred and wrapped to the width given; both
// can be selected and copied.
Column {
    id: heading
    property string title
    property string line
    spacing: 7
    SelectableText {
        width: heading.width
        text: heading.title
        font.family: Style.fontFamily
        font.pointSize: Style.points(22)
        font.weight: Font.Bold
        font.letterSpacing: -0.2
        color: Style.primaryText
        horizontalAlignment: TextEdit.AlignHCenter
        wrapMode: TextEdit.WordWrap
        objectName: "headingTitle"
        Accessible.role: Accessible.Heading
        // As a heading the text is no longer its own accessible name.
        Accessible.name: text
    }
    SelectableText {
        objectName: "headingLine"
        visible: heading.line !== ""
        width: heading.width
        text: heading.line
        font: Style.font(13.5)
        color: Style.secondaryText
        horizontalAlignment: TextEdit.AlignHCenter
        wrapMode: TextEdit.WordWrap
    }
}
