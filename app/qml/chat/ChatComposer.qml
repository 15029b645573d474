import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Tarvik

// The composer at the foot of the chat column: the draft (kept by the view model, so it
// outlives the column) growing from one to four lines, and the send button that turns into
// "Cancel reply" while a reply is worked on. Enter sends; Shift+Enter breaks the line.
ColumnLayout {
    id: composer
    property string draft
    property bool isChatAvailable: true
    property bool needsKey: false
    property string assistantSource: "chatgpt"
    property bool isThinking: false
    readonly property bool canSubmit: ChatRules.canSubmit(isChatAvailable, isThinking, field.text)
    readonly property alias field: field
    signal send(string text)
    signal cancel()
    signal draftEdited(string text)

    spacing: 6

    function submit() {
        const text = ChatRules.submission(isChatAvailable, isThinking, field.text)
        if (text === "") return
        // The field empties before the text is handed on.
        field.text = ""
        composer.send(text)
    }

    onDraftChanged: if (field.text !== draft) field.text = draft

    Text {
        objectName: "needsKeyNotice"
        visible: composer.needsKey
        text: "Chat needs a key."
        font: Style.font(11)
        color: Style.tertiaryText
        Accessible.role: Accessible.StaticText
        Accessible.name: text
    }

    RowLayout {
        Layout.fillWidth: true
        spacing: 8

        Rectangle {
            objectName: "fieldBox"
            Layout.fillWidth: true
            Layout.alignment: Qt.AlignBottom
            // A line as the field lays it out (the font's height leaves out the leading between
            // lines, and four of those would cut the top line off).
            readonly property real lineHeight: field.lineCount > 0 ? field.contentHeight / field.lineCount : fieldMetrics.lineSpacing
            Layout.preferredHeight: Math.min(field.implicitHeight, Math.ceil(lineHeight * 4) + field.topPadding + field.bottomPadding)
            radius: 10
            color: Style.alpha(Style.primaryText, 0.07)
            FontMetrics { id: fieldMetrics; font: Style.bodyFont }

            ScrollView {
                id: scroller
                objectName: "fieldScroller"
                anchors.fill: parent
                ScrollBar.horizontal.policy: ScrollBar.AlwaysOff
                TextArea {
                    id: field
                    objectName: "composerField"
                    text: composer.draft
                    enabled: composer.isChatAvailable
                    placeholderText: ChatRules.placeholder(composer.isChatAvailable, composer.needsKey, composer.assistantSource)
                    placeholderTextColor: Style.placeholderText
                    color: Style.primaryText
                    font: Style.bodyFont
                    wrapMode: TextEdit.Wrap
                    leftPadding: 10
                    rightPadding: 10
                    topPadding: 8
                    bottomPadding: 8
                    background: null
                    Accessible.name: "Message"
                    onTextChanged: if (text !== composer.draft) composer.draftEdited(text)
                    Keys.onPressed: function (event) {
                        if (event.key !== Qt.Key_Return && event.key !== Qt.Key_Enter) return
                        event.accepted = true
                        if (event.modifiers & Qt.ShiftModifier) {
                            field.insert(field.cursorPosition, "\n")
                            return
                        }
                        composer.submit()
                    }
                }
            }
        }

        IconButton {
            objectName: "sendButton"
            Layout.alignment: Qt.AlignBottom
            diameter: 36
            role: "primary"
            symbol: composer.isThinking ? "stop.fill" : "arrow.up"
            symbolSize: 15
            enabled: composer.isThinking || composer.canSubmit
            Accessible.name: composer.isThinking ? "Cancel reply" : "Send message"
            ToolTip.text: Accessible.name
            ToolTip.visible: hovered
            onClicked: composer.isThinking ? composer.cancel() : composer.submit()
        }
    }
}
