import QtQuick
import Tarvik

// The pet's face: content, or celebrating with a wide smile and sparks. Drawn on a 24-unit
// grid scaled to its width.
Item {
    id: pet
    property string mood: "content"
    readonly property bool celebrating: mood === "celebrating"
    readonly property real unit: width / 24

    implicitWidth: 24
    implicitHeight: 24
    Accessible.ignored: true

    Rectangle {
        anchors.fill: parent
        anchors.margins: 2 * pet.unit
        radius: width / 2
        color: Style.accentSolid
        Rectangle { x: 5 * pet.unit; y: 7 * pet.unit; width: 3 * pet.unit; height: (pet.celebrating ? 2 : 3) * pet.unit; radius: 1.5 * pet.unit; color: Style.white }
        Rectangle { x: 12 * pet.unit; y: 7 * pet.unit; width: 3 * pet.unit; height: (pet.celebrating ? 2 : 3) * pet.unit; radius: 1.5 * pet.unit; color: Style.white }
        Rectangle {
            anchors.horizontalCenter: parent.horizontalCenter
            y: 13 * pet.unit
            width: (pet.celebrating ? 9 : 6) * pet.unit
            height: (pet.celebrating ? 4 : 1.5) * pet.unit
            radius: height / 2
            color: Style.white
        }
    }
    Repeater {
        model: pet.celebrating ? [[0, 1], [20, 0], [21, 19]] : []
        Rectangle {
            required property var modelData
            x: modelData[0] * pet.unit; y: modelData[1] * pet.unit
            width: 3 * pet.unit; height: 3 * pet.unit; radius: 1.5 * pet.unit
            color: Style.warningLabel
        }
    }
}
