import QtQuick
import Tarvik

// An indeterminate progress indicator of the small control size: a three-quarter ring that
// turns, visible at 16 points where Fusion's busy indicator shrinks to a speck. With less motion
// asked for it stands still.
Item {
    id: spinner
    property real size: 16
    property bool running: visible
    implicitWidth: size
    implicitHeight: size
    Accessible.role: Accessible.Animation
    Accessible.name: qsTr("In progress")
    VectorPath {
        id: ring
        anchors.fill: parent
        strokeColor: Style.secondaryText
        strokeWidth: Math.max(1.5, spinner.size / 9)
        capStyle: Qt.RoundCap
        arcRadius: spinner.size / 2 - 1.5
        arcSweep: 270
        RotationAnimator on rotation {
            from: 0; to: 360
            duration: 900
            loops: Animation.Infinite
            running: spinner.running && !Style.reducedMotion
        }
    }
}
