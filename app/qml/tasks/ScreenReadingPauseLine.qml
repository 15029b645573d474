import QtQuick
import QtQuick.Controls
import Tarvik

// The quiet line above the page while screen reading is paused: when it ends, and Resume.
Item {
    id: line
    property string sentence
    property real scrollerGutter: 0
    signal resume()

    implicitHeight: box.height + 10
    Accessible.role: Accessible.StaticText
    Accessible.name: sentence

    Rectangle {
        id: box
        x: 16
        y: 10
        width: line.width - 32 - line.scrollerGutter
        height: Math.max(text.implicitHeight, resumeButton.implicitHeight) + 12
        radius: 8
        color: Style.alpha(Style.primaryText, 0.04)

        SymbolIcon {
            id: icon
            x: 10
            anchors.verticalCenter: parent.verticalCenter
            symbol: "pause.circle.fill"
            size: 13
            color: Style.secondaryText
        }
        Text {
            id: text
            anchors.left: icon.right
            anchors.leftMargin: 8
            anchors.right: resumeButton.left
            anchors.rightMargin: 8
            anchors.verticalCenter: parent.verticalCenter
            text: line.sentence
            wrapMode: Text.Wrap
            font: Style.font(12)
            color: Style.secondaryText
        }
        PillButton {
            id: resumeButton
            objectName: "resumeButton"
            anchors.right: parent.right
            anchors.rightMargin: 10
            anchors.verticalCenter: parent.verticalCenter
            text: qsTr("Resume")
            pillHeight: 22
            pillPadding: 9
            font: Style.font(12)
            Accessible.name: qsTr("Resume")
            onClicked: line.resume()
        }
    }
}
