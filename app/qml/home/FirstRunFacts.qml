import QtQuick
import QtQuick.Layouts
import Tarvik

// The four facts at the foot of the first-run home page, two by two in reading order.
Item {
    id: facts
    implicitHeight: grid.implicitHeight + 12 + 14

    GridLayout {
        id: grid
        x: 16
        y: 12
        width: facts.width - 32
        columns: 2
        columnSpacing: 24
        rowSpacing: 10
        Repeater {
            model: HomeGuidance.facts()
            RowLayout {
                required property var modelData
                Layout.fillWidth: true
                Layout.preferredWidth: 1
                Layout.alignment: Qt.AlignTop | Qt.AlignLeft
                spacing: 8
                Item {
                    Layout.alignment: Qt.AlignTop
                    implicitWidth: 16
                    implicitHeight: factText.font.pixelSize > 0 ? factText.font.pixelSize : 16
                    SymbolIcon {
                        anchors.centerIn: parent
                        symbol: modelData.symbol
                        size: 13
                        color: Style.accentLabel
                    }
                }
                Text {
                    id: factText
                    Layout.fillWidth: true
                    text: modelData.text
                    font: Style.font(12)
                    color: Style.primaryText
                    wrapMode: Text.Wrap
                    Accessible.role: Accessible.StaticText
                    Accessible.name: text
                }
            }
        }
    }
}
