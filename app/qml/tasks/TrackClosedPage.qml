import QtQuick
import Tarvik

// What a track's page shows once the track has gone.
Item {
    Column {
        anchors.centerIn: parent
        spacing: 10
        SymbolIcon {
            anchors.horizontalCenter: parent.horizontalCenter
            symbol: "books.vertical"
            size: 40
            color: Style.secondaryText
        }
        Text {
            anchors.horizontalCenter: parent.horizontalCenter
            text: qsTr("Track closed")
            font: Style.font(17, Font.DemiBold)
            color: Style.secondaryText
            Accessible.role: Accessible.Heading
            Accessible.name: text
        }
    }
}
