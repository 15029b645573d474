import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Tarvik

// The messages found by the conversation search, newest first, in place of the conversation:
// a card each with its time and at most three lines of its text; a line while searching and
// another when nothing matched.
Item {
    id: results
    property bool isSearching: false
    property var results: []

    ColumnLayout {
        objectName: "searching"
        visible: results.isSearching
        anchors.centerIn: parent
        spacing: 6
        BusyIndicator { Layout.alignment: Qt.AlignHCenter; implicitWidth: 20; implicitHeight: 20; running: parent.visible }
        SelectableText { objectName: "searchingText"; text: "Searching local conversation\u2026"; font: Style.font(11); color: Style.secondaryText }
    }
    SelectableText {
        objectName: "noResults"
        visible: !results.isSearching && results.results.length === 0
        anchors.centerIn: parent
        text: "No matching messages."
        font: Style.font(11)
        color: Style.secondaryText
    }
    ListView {
        id: list
        objectName: "resultList"
        visible: !results.isSearching && results.results.length > 0
        anchors.fill: parent
        anchors.margins: 14
        spacing: 12
        clip: true
        model: results.results
        ScrollBar.vertical: ScrollBar {}
        delegate: Rectangle {
            id: delegateCard
            required property var modelData
            objectName: "result"
            width: ListView.view.width
            height: card.implicitHeight + 20
            radius: 10
            // Opaque, so the ellipsis below can lie over the text's end.
            color: Style.over(Style.alpha(Style.primaryText, 0.06), Style.textBackground)
            ColumnLayout {
                id: card
                x: 10
                y: 10
                width: parent.width - 20
                spacing: 3
                // Both lines can be selected and copied; the text shows at most three lines.
                SelectableText {
                    text: modelData.time
                    font: Style.font(11, Font.DemiBold)
                    color: Style.secondaryText
                }
                Item {
                    id: cut
                    readonly property real lineHeight: resultText.implicitHeight / Math.max(1, resultText.lineCount)
                    readonly property bool isCut: resultText.lineCount > 3
                    Layout.fillWidth: true
                    implicitHeight: Math.min(resultText.implicitHeight, 3 * lineHeight)
                    clip: true
                    SelectableText {
                        id: resultText
                        objectName: "resultText"
                        width: parent.width
                        text: modelData.text
                        wrapMode: Text.Wrap
                        font: Style.bodyFont
                        color: Style.primaryText
                    }
                    // A text cut after its third line ends that line in an ellipsis, laid over
                    // the line's end on the card's colour: the text itself stays whole, so what
                    // is selected and copied is the message as written.
                    Rectangle {
                        id: ellipsis
                        objectName: "resultEllipsis"
                        visible: cut.isCut
                        readonly property real lineY: 2 * cut.lineHeight
                        // Where the third line's text ends, or where the ellipsis must start to
                        // fit, at the start of the character there.
                        readonly property real at: {
                            if (!cut.isCut || resultText.text === "" || resultText.width <= 0) return 0
                            const y = lineY + cut.lineHeight / 2
                            const fits = resultText.width - dots.implicitWidth
                            const end = resultText.positionToRectangle(resultText.positionAt(resultText.width, y))
                            if (end.y < lineY + cut.lineHeight / 2 && end.y >= lineY - 1 && end.x <= fits) return end.x
                            const position = resultText.positionAt(fits, y)
                            const start = resultText.positionToRectangle(position)
                            return start.x <= fits ? start.x : resultText.positionToRectangle(position - 1).x
                        }
                        x: at
                        y: lineY
                        width: cut.width - at
                        height: cut.lineHeight
                        color: delegateCard.color
                        Text {
                            id: dots
                            text: "\u2026"
                            font: Style.bodyFont
                            color: Style.primaryText
                            Accessible.ignored: true
                        }
                    }
                }
            }
        }
    }
}
