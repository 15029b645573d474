import QtQuick
import Tarvik

// The To-do list symbol: three list lines and a mark ("plus", "check" or "minus") by the last,
// drawn on a 16-unit grid scaled by the width alone, stroked in `color`.
VectorPath {
    id: icon
    property string mark: "plus"
    property color color: "black"
    readonly property real unit: width / 16

    Accessible.ignored: true

    function line(points) {
        let text = ""
        for (let i = 0; i < points.length; ++i)
            text += (i === 0 ? "M " : " L ") + points[i][0] * unit + " " + points[i][1] * unit
        return text
    }
    readonly property var markLines: mark === "check" ? [[[9.8, 12.2], [11.4, 13.8], [14.4, 10.5]]]
                                   : mark === "minus" ? [[[9.5, 12], [14.5, 12]]]
                                   : [[[12, 9.5], [12, 14.5]], [[9.5, 12], [14.5, 12]]]

    strokeColor: icon.color
    strokeWidth: 1.5 * icon.unit
    capStyle: Qt.RoundCap
    joinStyle: Qt.RoundJoin
    path: [icon.line([[2.5, 4], [9.5, 4]]), icon.line([[2.5, 8], [9.5, 8]]), icon.line([[2.5, 12], [7, 12]])]
          .concat(icon.markLines.map(points => icon.line(points))).join(" ")
}
