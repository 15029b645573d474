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

    // The selected part of the text, [selectionStart, selectionEnd).
    property int selectionStart: 0
    property int selectionEnd: 0
    readonly property string selectedText: text.substring(selectionStart, selectionEnd)

    // Lines break after spaces and path separators only: a toolkit's wrapping would also break
    // after a hyphen ("tarvik-" / "mcp"). Each line is a range of the text drawn on its own, so
    // every line, selection and copy holds the text itself.
    readonly property font codeFont: Style.fontOf({ family: "monospace", pointSize: Style.points(11.5) })
    readonly property int columns: Math.max(1, Math.floor((lineArea.width + 0.01) / (metrics.advanceWidth("0000000000") / 10)))
    readonly property var lines: CodeBoxText.lines(box.text, box.columns)
    readonly property int lineCount: lines.length

    function copy() {
        CodeBoxText.copy(box.text)
        box.copied = true
        // Each copy starts its own wait; the first one to end clears the mark.
        const timer = copiedTimer.createObject(box)
        timer.start()
        box.didCopy(box.text)
    }
    function select(start, end) {
        const clamp = position => Math.max(0, Math.min(box.text.length, position))
        box.selectionStart = clamp(Math.min(start, end))
        box.selectionEnd = clamp(Math.max(start, end))
    }
    function selectAll() { box.select(0, box.text.length) }
    function deselect() { box.select(0, 0) }
    // The place in the text nearest a point of the lines.
    function positionAt(x, y) {
        let line = null
        for (let i = 0; i < lineRepeater.count; ++i) {
            line = lineRepeater.itemAt(i)
            if (y < line.y + line.height) break
        }
        return line ? line.start + line.positionAt(Math.max(0, x), line.height / 2) : 0
    }
    // A double click takes the whole word of the command: the run between blanks and line ends.
    function selectWordAt(position) {
        const blank = /\s/
        let start = position, end = position
        while (start > 0 && !blank.test(box.text[start - 1])) --start
        while (end < box.text.length && !blank.test(box.text[end])) ++end
        box.select(start, end)
    }
    // What is selected is what a middle click pastes, as in any text on the desktop.
    function offerSelection() {
        if (box.selectedText !== "") CodeBoxText.offerSelection(box.selectedText)
    }

    implicitHeight: Math.max(lineArea.height, 16) + 20
    implicitWidth: 320
    radius: 6
    color: Style.alpha(Style.primaryText, 0.05)
    border.color: Style.alpha(Style.primaryText, 0.10)
    border.width: 1
    onActiveFocusChanged: if (!activeFocus) deselect()
    Keys.onPressed: event => {
        if (event.matches(StandardKey.Copy) && box.selectedText !== "") {
            CodeBoxText.copy(box.selectedText)
            event.accepted = true
        } else if (event.matches(StandardKey.SelectAll)) {
            box.selectAll()
            box.offerSelection()
            event.accepted = true
        }
    }

    FontMetrics { id: metrics; font: box.codeFont }

    Item {
        id: lineArea
        objectName: "snippet"
        x: 10
        y: 10
        width: box.width - 20 - 8 - copyButton.width
        height: lineColumn.implicitHeight
        Accessible.role: Accessible.StaticText
        Accessible.name: box.text
        Column {
            id: lineColumn
            Repeater {
                id: lineRepeater
                model: box.lines
                TextEdit {
                    id: codeLine
                    required property var modelData
                    readonly property int start: modelData.start
                    readonly property int end: modelData.end
                    // This line's share of the box's selection.
                    readonly property int selectedFrom: Math.max(0, Math.min(end, box.selectionStart) - start)
                    readonly property int selectedTo: Math.max(0, Math.min(end, box.selectionEnd) - start)
                    // Setting a selection has the line tell that its text changed before the
                    // selection is in place; answering that by setting it again never ended.
                    property bool showing: false
                    function showSelection() {
                        if (showing) return
                        showing = true
                        if (selectedTo > selectedFrom) codeLine.select(selectedFrom, selectedTo)
                        else codeLine.deselect()
                        showing = false
                    }
                    onSelectedFromChanged: showSelection()
                    onSelectedToChanged: showSelection()
                    onTextChanged: showSelection()
                    Component.onCompleted: showSelection()
                    text: box.text.substring(start, end)
                    readOnly: true
                    // The box selects across its lines; a line keeps its part shown without focus.
                    selectByMouse: false
                    activeFocusOnPress: false
                    persistentSelection: true
                    wrapMode: TextEdit.NoWrap
                    font: box.codeFont
                    color: Style.primaryText
                    selectionColor: Style.textSelection
                    selectedTextColor: Style.selectedText
                    Accessible.ignored: true
                }
            }
        }
        MouseArea {
            id: selecting
            anchors.fill: parent
            cursorShape: Qt.IBeamCursor
            property int anchor: 0
            onPressed: mouse => {
                box.forceActiveFocus()
                const at = box.positionAt(mouse.x, mouse.y)
                if (!(mouse.modifiers & Qt.ShiftModifier) || box.selectedText === "") anchor = at
                box.select(anchor, at)
            }
            onPositionChanged: mouse => box.select(anchor, box.positionAt(mouse.x, mouse.y))
            onDoubleClicked: mouse => {
                box.selectWordAt(box.positionAt(mouse.x, mouse.y))
                anchor = box.selectionStart
            }
            onReleased: box.offerSelection()
        }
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
    Component {
        id: copiedTimer
        Timer {
            interval: 2000
            onTriggered: { box.copied = false; destroy() }
        }
    }
}
