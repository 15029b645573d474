import QtQuick
import QtQuick.Shapes

// A rounded rectangle filled with a gradient from its top-leading to its bottom-trailing corner.
Shape {
    id: fill
    property real radius: 0
    property color from
    property color to
    property real middleAt: 0.5
    property color middle: Qt.rgba((from.r + to.r) / 2, (from.g + to.g) / 2, (from.b + to.b) / 2, (from.a + to.a) / 2)
    Accessible.ignored: true
    ShapePath {
        strokeWidth: -1
        fillGradient: LinearGradient {
            x1: 0; y1: 0
            x2: fill.width; y2: fill.height
            GradientStop { position: 0; color: fill.from }
            GradientStop { position: fill.middleAt; color: fill.middle }
            GradientStop { position: 1; color: fill.to }
        }
        PathSvg {
            path: {
                const r = fill.width, b = fill.height
                const k = Math.max(0, Math.min(fill.radius, r / 2, b / 2))
                return "M " + k + " 0 L " + (r - k) + " 0"
                     + " A " + k + " " + k + " 0 0 1 " + r + " " + k
                     + " L " + r + " " + (b - k)
                     + " A " + k + " " + k + " 0 0 1 " + (r - k) + " " + b
                     + " L " + k + " " + b
                     + " A " + k + " " + k + " 0 0 1 0 " + (b - k)
                     + " L 0 " + k
                     + " A " + k + " " + k + " 0 0 1 " + k + " 0 Z"
            }
        }
    }
}
