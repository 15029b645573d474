import QtQuick
import Tarvik

// What a track's page shows once the track has gone: the placeholder, and over it the rows
// closed on the page before the track went, each with its Undo.
Item {
    id: page
    property var tasks: null
    property var lines: null

    Column {
        id: closedRows
        objectName: "trackClosedRows"
        x: 16
        y: 14
        width: page.width - 32
        spacing: 6
        Repeater {
            model: page.lines
            delegate: TaskLine { tasks: page.tasks }
        }
    }
    Column {
        anchors.horizontalCenter: parent.horizontalCenter
        y: Math.max(closedRows.y + closedRows.height + 20, (page.height - height) / 2)
        spacing: 10
        SymbolIcon {
            anchors.horizontalCenter: parent.horizontalCenter
            symbol: "books.vertical"
            size: 40
            color: Style.secondaryText
        }
        Text {
            objectName: "trackClosedTitle"
            anchors.horizontalCenter: parent.horizontalCenter
            text: qsTr("Track closed")
            font: Style.font(17, Font.DemiBold)
            color: Style.secondaryText
            Accessible.role: Accessible.Heading
            Accessible.name: text
        }
    }
}
