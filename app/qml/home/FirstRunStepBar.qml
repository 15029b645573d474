import QtQuick
import Tarvik

// The strip across the top of the first-run home page: one column per guide step, side by side
// in equal shares, and the caller's sentence under it. It only draws.
Item {
    id: bar
    // Steps as HomeGuidance.steps gives them.
    property var steps: []
    property string line

    implicitHeight: stack.implicitHeight + 12 + 10

    Column {
        id: stack
        x: 16
        y: 12
        width: bar.width - 32
        spacing: 8
        Row {
            width: parent.width
            Repeater {
                objectName: "columns"
                model: bar.steps
                FirstRunStepColumn {
                    required property var modelData
                    required property int index
                    width: stack.width / Math.max(1, bar.steps.length)
                    step: modelData
                    isLast: index + 1 === bar.steps.length
                }
            }
        }
        Text {
            objectName: "line"
            width: parent.width
            text: bar.line
            font: Style.font(11)
            color: Style.secondaryText
            wrapMode: Text.Wrap
            Accessible.role: Accessible.StaticText
            Accessible.name: text
        }
    }
}
