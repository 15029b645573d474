import QtQuick
import Tarvik

// One step of the guide's bar: node on its connecting line, name, status and, for steps that
// produce something, the sketch with its caption while the step is still ahead.
Item {
    id: column
    // {label, hint, progress, example}
    property var step: ({ label: "", hint: "", progress: "later", example: "" })
    property bool isLast: false
    readonly property bool isDone: step.progress === "done"
    readonly property bool hasExample: step.example !== ""
    readonly property string caption: hasExample && !isDone ? HomeGuidance.exampleCaption(step.example) : ""

    implicitHeight: stack.implicitHeight
    Accessible.role: Accessible.StaticText
    Accessible.name: [step.label, step.hint, hasExample ? HomeGuidance.exampleTag(step.example) : "", caption]
                     .filter(text => text !== "").join(", ")

    Column {
        id: stack
        // 10 points of trailing padding stay outside the column's content.
        width: column.width - 10
        Item {
            width: parent.width
            height: 16
            Rectangle {
                objectName: "connector"
                visible: !column.isLast
                x: 24
                // Runs to 4 before the content's trailing edge; the padding lies outside it.
                width: Math.max(0, stack.width - 4 - 24)
                height: 1
                anchors.verticalCenter: parent.verticalCenter
                color: column.isDone ? Style.accentSurfaceStroke : Style.separator
            }
            FirstRunStepNode { progress: column.step.progress }
        }
        Item { width: 1; height: 6 }
        Text {
            objectName: "label"
            width: parent.width
            text: column.step.label
            font: Style.font(12, Font.DemiBold)
            color: column.step.progress === "later" ? Style.secondaryText : Style.primaryText
            wrapMode: Text.Wrap
            maximumLineCount: 2
            elide: Text.ElideRight
        }
        EqualDigitsText {
            objectName: "hint"
            width: parent.width
            text: column.step.hint
            font: Style.font(11)
            color: column.step.progress === "current" ? Style.accentLabel : Style.secondaryText
            maximumLineCount: 2
            Accessible.ignored: true
        }
        Item { visible: column.hasExample; width: 1; height: 8 }
        Item {
            visible: column.hasExample
            width: parent.width
            height: 46
            FirstRunStepPicture {
                objectName: "picture"
                anchors.verticalCenter: parent.verticalCenter
                width: Math.min(implicitWidth, parent.width)
                example: column.hasExample ? column.step.example : "note"
                isDone: column.isDone
                opacity: column.isDone ? 1 : 0.75
            }
        }
        Item { visible: column.caption !== ""; width: 1; height: 4 }
        Text {
            objectName: "caption"
            visible: column.caption !== ""
            width: parent.width
            text: column.caption
            font: Style.font(11)
            color: Style.tertiaryText
            wrapMode: Text.Wrap
            maximumLineCount: 2
            elide: Text.ElideRight
        }
    }
}
