import QtQuick
import Tarvik

// Text a person can select with the pointer and copy, as every message, status line and footnote
// of the settings and setup windows is; read by screen readers as plain text.
TextEdit {
    readOnly: true
    selectByMouse: true
    activeFocusOnPress: true
    textFormat: TextEdit.PlainText
    color: Style.primaryText
    selectionColor: Style.accentSurfaceStroke
    selectedTextColor: Style.primaryText
    Accessible.role: Accessible.StaticText
    Accessible.name: text
    // A click elsewhere leaves no stale selection behind.
    onActiveFocusChanged: if (!activeFocus) deselect()
}
