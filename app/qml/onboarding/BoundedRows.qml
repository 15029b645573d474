import QtQuick
import QtQuick.Controls
import Tarvik

// One list's rows in the height it is given on the setup's card: when they are more than fit,
// they scroll, their last 12 points fade into the card, and the scroll bar shows once as the
// list comes on screen so the person sees there is more.
ScrollView {
    id: bounded
    default property alias rows: column.data
    readonly property bool overflows: column.implicitHeight > height + 0.5
    clip: true
    contentWidth: availableWidth

    Column {
        id: column
        x: 16
        width: bounded.availableWidth - 32
    }
    Rectangle {
        objectName: "fade"
        parent: bounded
        z: 1
        visible: bounded.overflows
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        // Inside the card's hairline border.
        anchors.leftMargin: 1
        anchors.rightMargin: 1
        height: 12
        gradient: Gradient {
            GradientStop { position: 0; color: Style.alpha(Style.setupCard, 0) }
            GradientStop { position: 1; color: Style.setupCard }
        }
    }
    function flash() {
        if (!overflows || !ScrollBar.vertical) return
        ScrollBar.vertical.active = true
        flashEnd.restart()
    }
    Timer {
        id: flashEnd
        interval: Style.duration(900)
        onTriggered: if (bounded.ScrollBar.vertical) bounded.ScrollBar.vertical.active = false
    }
    Component.onCompleted: flash()
    onOverflowsChanged: if (overflows && visible) flash()
}
