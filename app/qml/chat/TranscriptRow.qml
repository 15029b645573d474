import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Tarvik

// One row of the conversation, made by the column's list as it is, with no wrapper or loader in
// between: a day or unread divider, or one message with what hangs under it: the person's text
// in a solid bubble on the trailing side, or a reply drawn from Markdown across the width; its
// change chips with "Undo" while the undo is its own; "Try again" under the failed request's
// message; the time under the last message of a run. The copy button keeps its place and shows
// only under the pointer.
Item {
    id: row
    // "message", or a divider: "day" or "unread".
    property string kind: "message"
    property string dayLabel
    property bool isFirstInRun: true
    property string role: "user"
    property string text
    property string time
    property bool isLastInRun: true
    property var chips: []
    property bool hasUndo: false
    property bool canRetry: false
    readonly property bool isMessage: kind === "message"
    readonly property bool isUser: role === "user"
    readonly property alias isHovering: hover.hovered
    // Room above the row: a message that goes on a run sits closer to the one before; a divider
    // stands right under the row before it.
    readonly property real gap: !isMessage ? 0 : isFirstInRun ? 12 : 3
    signal undo()
    signal retry()
    signal copy(string text)

    implicitHeight: gap + (isMessage ? stack.implicitHeight : divider.height)

    Loader {
        id: divider
        active: !row.isMessage
        visible: active
        y: row.gap
        width: row.width
        sourceComponent: DividerRow { label: row.dayLabel; unread: row.kind === "unread" }
    }
    ColumnLayout {
        id: stack
        visible: row.isMessage
        y: row.gap
        width: row.width
        spacing: 6
        // Over the message itself, not the room above it.
        HoverHandler { id: hover }

        // The person's message. Each half is built only for its own kind of message, and at the
        // row's width from the start, so no text is laid out twice.
        Loader {
            active: row.isMessage && row.isUser
            visible: active
            Layout.fillWidth: true
            width: row.width
            sourceComponent: RowLayout {
                spacing: 6
                Item { Layout.fillWidth: true; Layout.minimumWidth: 42 }
                CopyMessageButton {
                    objectName: "copyButton"
                    shown: row.isHovering
                    onClicked: row.copy(row.text)
                }
                Rectangle {
                    objectName: "bubble"
                    readonly property real widest: Math.max(0, row.width - 42 - 26 - 12)
                    // The text's unwrapped width, measured apart: a wrapping text's own implicit
                    // width follows the width it was given, so a row first laid out narrow (the
                    // column opening) would keep a collapsed bubble.
                    readonly property real textWidth: Math.min(naturalText.implicitWidth, Math.max(0, widest - 24))
                    Layout.preferredWidth: textWidth + 24
                    Layout.preferredHeight: bubbleText.implicitHeight + 18
                    radius: 14
                    color: Style.accentSolid
                    Text {
                        id: naturalText
                        visible: false
                        text: row.text
                        textFormat: Text.PlainText
                        font: Style.bodyFont
                    }
                    // Selectable and copyable as the column's every text is.
                    SelectableText {
                        id: bubbleText
                        objectName: "bubbleText"
                        x: 12
                        y: 9
                        width: parent.textWidth
                        text: row.text
                        wrapMode: Text.Wrap
                        font: Style.bodyFont
                        color: Style.white
                        selectionColor: Style.alpha(Style.white, 0.3)
                        selectedTextColor: Style.white
                    }
                }
            }
        }

        // A companion or system message.
        Loader {
            active: row.isMessage && !row.isUser
            visible: active
            Layout.fillWidth: true
            width: row.width
            sourceComponent: ColumnLayout {
                spacing: 2
                ReplyMarkdown {
                    objectName: "reply"
                    Layout.fillWidth: true
                    width: row.width
                    markdown: row.text
                    Accessible.role: Accessible.StaticText
                    Accessible.name: row.text
                }
                CopyMessageButton {
                    objectName: "replyCopyButton"
                    shown: row.isHovering
                    onClicked: row.copy(row.text)
                }
            }
        }

        Loader {
            objectName: "chips"
            active: row.isMessage && row.chips.length > 0
            visible: active
            Layout.fillWidth: true
            width: row.width
            sourceComponent: ColumnLayout {
                spacing: 4
                ColumnLayout {
                    spacing: 5
                    Layout.fillWidth: true
                    Repeater {
                        model: row.chips
                        Rectangle {
                            required property string modelData
                            objectName: "chip"
                            Layout.maximumWidth: row.width
                            // The chip's one-line width, measured apart from the text that wraps in
                            // it (a wrapping text's own width loops through its implicit width), by
                            // the same kind of text in the same font: font metrics give hinted
                            // advances, narrower on X11 than the laid-out line, which then wrapped.
                            readonly property real lineWidth: Math.min(Math.ceil(chipMeasure.implicitWidth), row.width - 16)
                            implicitWidth: lineWidth + 16
                            implicitHeight: chipText.implicitHeight + 8
                            radius: 7
                            color: Style.alpha(Style.primaryText, 0.055)
                            border.color: Style.alpha(Style.primaryText, 0.08)
                            border.width: 1
                            Accessible.role: Accessible.StaticText
                            Accessible.name: modelData
                            SelectableText {
                                id: chipMeasure
                                visible: false
                                text: modelData
                                font: chipText.font
                                Accessible.ignored: true
                            }
                            SelectableText {
                                id: chipText
                                objectName: "chipText"
                                x: 8
                                y: 4
                                width: parent.lineWidth
                                text: modelData
                                wrapMode: Text.Wrap
                                font: Style.font(11, Font.DemiBold)
                                color: Style.secondaryText
                                Accessible.ignored: true
                            }
                        }
                    }
                }
                PillButton {
                    objectName: "undoButton"
                    visible: row.hasUndo
                    text: "Undo"
                    role: "selected"
                    pillHeight: 25
                    font: Style.font(11, Font.DemiBold)
                    onClicked: row.undo()
                }
            }
        }

        // Made only under the failed request's message: every other row would pay for a button.
        Loader {
            active: row.isMessage && row.canRetry
            visible: active
            sourceComponent: PillButton {
                objectName: "retryButton"
                text: "Try again"
                role: "secondary"
                pillHeight: 28
                font: Style.font(11, Font.DemiBold)
                onClicked: row.retry()
            }
        }

        SelectableText {
            objectName: "time"
            visible: row.isMessage && row.isLastInRun && row.time !== ""
            Layout.alignment: row.isUser ? Qt.AlignRight : Qt.AlignLeft
            Layout.leftMargin: row.isUser ? 0 : 4
            Layout.rightMargin: row.isUser ? 4 : 0
            text: row.time
            font: Style.font(11)
            color: Style.secondaryText
        }
    }
}
