import QtQuick
import Tarvik

// A rounded rectangle's outline drawn inside its edge, dashed 3 on and 3 off or solid.
VectorPath {
    id: outline
    property real radius: 6
    property color color: "black"
    property bool dashed: true
    property real lineWidth: 1

    Accessible.ignored: true
    strokeColor: outline.color
    strokeWidth: outline.lineWidth
    // Dash lengths are in units of the line width.
    dashPattern: outline.dashed ? [3 / outline.lineWidth, 3 / outline.lineWidth] : []
    path: {
        const h = outline.lineWidth / 2
        const l = h, t = h, r = outline.width - h, b = outline.height - h
        const k = Math.max(0, Math.min(outline.radius - h, (r - l) / 2, (b - t) / 2))
        return "M " + (l + k) + " " + t + " L " + (r - k) + " " + t
             + " A " + k + " " + k + " 0 0 1 " + r + " " + (t + k)
             + " L " + r + " " + (b - k)
             + " A " + k + " " + k + " 0 0 1 " + (r - k) + " " + b
             + " L " + (l + k) + " " + b
             + " A " + k + " " + k + " 0 0 1 " + l + " " + (b - k)
             + " L " + l + " " + (t + k)
             + " A " + k + " " + k + " 0 0 1 " + (l + k) + " " + t + " Z"
    }
}
