import QtQuick
import QtQuick.Controls
import Tarvik

// A sheet over the settings: 20 points of inner space, a raised card with its edge and shadow,
// and the form behind it dimmed, so it stands apart from what it covers.
Dialog {
    id: sheet
    modal: true
    anchors.centerIn: Overlay.overlay
    padding: 20
    topPadding: title === "" ? 20 : 10
    closePolicy: Popup.CloseOnEscape
    header: Text {
        visible: sheet.title !== ""
        text: sheet.title
        leftPadding: 20
        rightPadding: 20
        topPadding: 20
        font: Style.font(14, Font.Bold)
        color: Style.primaryText
        wrapMode: Text.Wrap
        Accessible.role: Accessible.Heading
        Accessible.name: text
    }
    background: Item {
        Repeater {
            model: 6
            Rectangle {
                required property int index
                x: -index * 2; y: 6 - index * 2
                width: parent.width + index * 4; height: parent.height + index * 4
                radius: 12 + index * 2
                color: "black"
                opacity: (Style.dark ? 0.5 : 0.2) / 6
            }
        }
        Rectangle {
            anchors.fill: parent
            radius: 12
            color: Style.windowBackground
            border.width: 1
            border.color: Style.dark ? Qt.rgba(1, 1, 1, 0.14) : Qt.rgba(0, 0, 0, 0.12)
        }
    }
    Overlay.modal: Rectangle { color: Qt.rgba(0, 0, 0, Style.dark ? 0.4 : 0.22) }
}
