import QtQuick
import Tarvik

// A sketched application window: a title bar with the application's icon and a few text lines,
// lifted off the page by its shadow.
Item {
    id: sketch
    property string appName
    property string bundleIdentifier
    property var lines: []
    width: 132
    height: 90
    SoftShadow { anchors.fill: parent; radius: 7; blur: 8; offsetY: 6; strength: 0.12 }
    Rectangle {
        anchors.fill: parent
        radius: 7
        color: Style.setupCard
        border.width: 0.5
        border.color: Style.setupCardStroke
        clip: true
        Rectangle {
            x: 0.5; y: 0.5
            width: parent.width - 1; height: 16
            radius: 6.5
            color: Style.sketchBar
            Rectangle { anchors.bottom: parent.bottom; width: parent.width; height: 8; color: Style.sketchBar }
            OnboardingAppIcon { x: 6; anchors.verticalCenter: parent.verticalCenter; bundleIdentifier: sketch.bundleIdentifier; appName: sketch.appName; size: 10 }
        }
        Column {
            x: 9; y: 16 + 7
            spacing: 7
            Repeater {
                model: sketch.lines
                Rectangle { required property real modelData; width: modelData * 114; height: 5; radius: 2.5; color: Style.sketchLine }
            }
        }
    }
}
