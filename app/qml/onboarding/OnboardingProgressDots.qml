import QtQuick
import Tarvik

// One dot per step: the current one wide in the accent, passed ones faint accent, the rest grey.
Row {
    id: dots
    property int current: 0
    property int total: 0
    spacing: 6
    Accessible.role: Accessible.StaticText
    Accessible.name: qsTr("Step %1 of %2").arg(current).arg(total)
    Repeater {
        model: Math.max(0, dots.total)
        Rectangle {
            required property int index
            readonly property bool isCurrent: index + 1 === dots.current
            readonly property bool isPassed: index + 1 < dots.current
            objectName: "dot" + index
            width: isCurrent ? 18 : 6
            height: 6
            radius: 3
            color: isCurrent ? Style.accentLabel : isPassed ? Style.alpha(Style.accentLabel, 0.42) : Style.quaternaryText
            Accessible.ignored: true
        }
    }
}
