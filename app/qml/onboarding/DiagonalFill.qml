import QtQuick
import Tarvik

// A rounded rectangle filled with a gradient from its top-leading to its bottom-trailing corner.
VectorPath {
    id: fill
    property real radius: 0
    property color from
    property color to
    property real middleAt: 0.5
    property color middle: Qt.rgba((from.r + to.r) / 2, (from.g + to.g) / 2, (from.b + to.b) / 2, (from.a + to.a) / 2)
    Accessible.ignored: true
    strokeWidth: -1
    fillStops: [{ position: 0, color: fill.from }, { position: fill.middleAt, color: fill.middle },
                { position: 1, color: fill.to }]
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
