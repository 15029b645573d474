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
            required property var modelData
            objectName: "result"
            width: ListView.view.width
            height: card.implicitHeight + 20
            radius: 10
            color: Style.alpha(Style.primaryText, 0.06)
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
                    Layout.fillWidth: true
                    implicitHeight: Math.min(resultText.implicitHeight, 3 * resultText.implicitHeight / Math.max(1, resultText.lineCount))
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
                }
            }
        }
    }
}
