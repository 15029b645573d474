import QtQuick
import QtQuick.Controls
import Tarvik

// A command or configuration snippet in a fixed-width font, selectable and wrapped, with a
// button that copies it. The check mark shows for two seconds after each copy.
Rectangle {
    id: box
    property string text
    property bool copied: false
    signal didCopy(string text)

    function copy() {
        clipboardWriter.text = box.text
        clipboardWriter.selectAll()
        clipboardWriter.copy()
        box.copied = true
        // Each copy starts its own wait; the first one to end clears the mark.
        const timer = copiedTimer.createObject(box)
        timer.start()
        box.didCopy(box.text)
    }

    // As tall as the wrapped text. The text's height is taken once its layout settles: a layout
    // that gives the box its width misses the height that width makes, and kept the first one.
    property real textHeight: 16
    function takeTextHeight() { textHeight = Math.max(snippet.contentHeight, 16) }
    Component.onCompleted: takeTextHeight()
    implicitHeight: textHeight + 20
    implicitWidth: 320
    radius: 6
    color: Style.alpha(Style.primaryText, 0.05)
    border.color: Style.alpha(Style.primaryText, 0.10)
    border.width: 1

    TextEdit {
        id: snippet
        objectName: "snippet"
        x: 10
        y: 10
        width: box.width - 20 - 8 - copyButton.width
        // Lines break at spaces and after path separators; a word breaks only when it alone is
        // wider than the box. The toolkit would also break after a hyphen ("tarvik-" / "mcp"),
        // so hyphens are drawn as non-breaking ones, and a copied selection gets the real text.
        text: box.text.replace(/-/g, "\u2011")
        readOnly: true
        selectByMouse: true
        wrapMode: TextEdit.Wrap
        onContentHeightChanged: Qt.callLater(box.takeTextHeight)
        Keys.onPressed: event => {
            if (!event.matches(StandardKey.Copy) || selectedText === "") return
            clipboardWriter.text = box.text.substring(selectionStart, selectionEnd)
            clipboardWriter.selectAll()
            clipboardWriter.copy()
            event.accepted = true
        }
        font.family: "monospace"
        font.pointSize: Style.points(11.5)
        color: Style.primaryText
        selectionColor: Style.textSelection
        selectedTextColor: Style.selectedText
        Accessible.role: Accessible.StaticText
        Accessible.name: box.text
    }
    AbstractButton {
        id: copyButton
        x: box.width - 10 - width
        y: 10
        width: 16
        height: 16
        hoverEnabled: true
        ToolTip.visible: hovered
        ToolTip.text: "Copy"
        Accessible.role: Accessible.Button
        Accessible.name: box.copied ? "Copied" : "Copy"
        onClicked: box.copy()
        contentItem: SymbolIcon {
            symbol: box.copied ? "checkmark" : "doc.on.doc"
            size: 16
            color: copyButton.hovered ? Style.primaryText : Style.secondaryText
        }
    }
    // Holds the text on its way to the clipboard; never shown.
    TextEdit {
        id: clipboardWriter
        visible: false
    }
    Component {
        id: copiedTimer
        Timer {
            interval: 2000
            onTriggered: { box.copied = false; destroy() }
        }
    }
}
