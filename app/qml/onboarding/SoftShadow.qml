import QtQuick
import Tarvik

// A soft shadow under a rounded shape, drawn as rings of falling strength: place it where the
// shape is, before it. Stronger in the dark appearance, where black on a dark page would vanish;
// the shape keeps its own light edge.
Item {
    id: shadow
    property real radius: 10
    property real blur: 14
    property real offsetY: 10
    property real strength: 0.12
    property color color: "black"
    readonly property int steps: 7
    Accessible.ignored: true
    Repeater {
        model: shadow.steps
        Rectangle {
            required property int index
            readonly property real spread: (index + 1) * shadow.blur / shadow.steps / 2
            x: -spread
            y: shadow.offsetY - spread
            width: shadow.width + spread * 2
            height: shadow.height + spread * 2
            radius: shadow.radius + spread
            color: shadow.color
            opacity: (Style.dark ? 2.2 : 1) * shadow.strength / shadow.steps
        }
    }
}
