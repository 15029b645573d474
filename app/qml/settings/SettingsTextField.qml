import QtQuick
import QtQuick.Controls
import Tarvik

// A settings text field with a rounded border in the window's light or dark colours: the typed
// text in the primary colour, the placeholder and the border at the tertiary strength (3:1 or
// better against the field and the form behind it), the border in the accent while focused.
TextField {
    id: field
    color: Style.primaryText
    placeholderTextColor: Style.placeholderText
    selectionColor: Style.textSelection
    selectedTextColor: Style.selectedText
    selectByMouse: true
    font: Style.bodyFont
    leftPadding: 8
    rightPadding: 8
    topPadding: 5
    bottomPadding: 5
    opacity: enabled ? 1 : 0.5
    background: Rectangle {
        objectName: "fieldBackground"
        implicitWidth: 120
        implicitHeight: 26
        radius: 6
        color: Style.textBackground
        border.width: field.activeFocus ? 2 : 1
        border.color: field.activeFocus ? Style.accentLabel : Style.tertiaryText
    }
}
