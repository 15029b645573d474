import QtQuick
import Tarvik

// Three dots on the companion's side while a reply is worked on; the lit one steps every
// 0.3 seconds from the clock, so every indicator on screen is in step.
Item {
    id: indicator
    property int litDot: ChatRules.litDot()
    implicitHeight: bubble.height
    Accessible.role: Accessible.StaticText
    Accessible.name: "Tarvik is replying"

    Timer {
        interval: 100
        running: indicator.visible
        repeat: true
        onTriggered: indicator.litDot = ChatRules.litDot()
    }
    Rectangle {
        id: bubble
        width: dots.implicitWidth + 24
        height: dots.implicitHeight + 24
        radius: 12
        color: Style.alpha(Style.primaryText, 0.07)
        Row {
            id: dots
            anchors.centerIn: parent
            spacing: 4
            Repeater {
                model: 3
                Rectangle {
                    required property int index
                    width: 6; height: 6; radius: 3
                    color: Style.secondaryText
                    opacity: index === indicator.litDot ? 1 : 0.35
                }
            }
        }
    }
}
