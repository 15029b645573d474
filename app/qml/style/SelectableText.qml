import QtQuick
import QtQuick.Layouts
import Tarvik

// Text a person can select with the pointer and copy, as every message, status line and footnote
// of the settings and setup windows is; read by screen readers as plain text.
TextEdit {
    id: selectable
    readOnly: true
    selectByMouse: true
    activeFocusOnPress: true
    textFormat: TextEdit.PlainText
    color: Style.primaryText
    selectionColor: Style.accentSurfaceStroke
    selectedTextColor: Style.primaryText
    Accessible.role: Accessible.StaticText
    Accessible.name: text
    // At most this many lines show (0: all of them), the rest clipped: text a person can select
    // keeps its whole wording for a copy, so it is cut rather than ended with an ellipsis.
    property int maximumLineCount: 0
    // Measured from the font alone: a height that followed the laid-out text would feed back
    // into the layout that sets its width.
    readonly property real linesHeight: Math.ceil(maximumLineCount * lineMetrics.lineSpacing) + topPadding + bottomPadding
    FontMetrics { id: lineMetrics; font: selectable.font }
    clip: maximumLineCount > 0
    Binding on height { when: maximumLineCount > 0; value: Math.min(implicitHeight, linesHeight) }
    Layout.maximumHeight: maximumLineCount > 0 ? linesHeight : Number.POSITIVE_INFINITY
    // A click elsewhere leaves no stale selection behind.
    onActiveFocusChanged: if (!activeFocus) deselect()
}
