import QtQuick
import QtQuick.Layouts
import Tarvik

// The home page while the first-run guide is on: the step bar, the To-do and Recents columns
// holding one example row each (or their empty lines), the examples link and the facts. It
// follows what it is given and keeps no state of its own.
Item {
    id: page
    // What the page shows, as the home guidance adapter gives it: {steps, line,
    // todoSectionTitle, showsExamples, todoEmptyLine, recentsLine ("" for none), linkTitle}.
    property var content: ({ steps: [], line: "", todoSectionTitle: "", showsExamples: false,
                             todoEmptyLine: "", recentsLine: "", linkTitle: "" })
    property int addFocusRequest: 0
    // Adds a typed task; answers whether it was added.
    property var addHandler: function (text) { return false }
    signal toggleExamples()

    implicitHeight: stack.implicitHeight

    component Divider: Rectangle { color: Style.separator }
    // As the home page titles its sections; the 6 points under a title there are its spacing.
    component SectionTitle: Text {
        topPadding: 6
        bottomPadding: 2 + 6
        leftPadding: 2
        font: Style.font(11.5, Font.DemiBold)
        color: Style.secondaryText
        Accessible.role: Accessible.Heading
        Accessible.name: text
    }
    component EmptyLine: Text {
        font: Style.font(13)
        color: Style.secondaryText
        wrapMode: Text.Wrap
        topPadding: 6
        bottomPadding: 6
        Accessible.role: Accessible.StaticText
        Accessible.name: text
    }

    ColumnLayout {
        id: stack
        width: page.width
        spacing: 0
        FirstRunStepBar {
            objectName: "stepBar"
            Layout.fillWidth: true
            steps: page.content.steps
            line: page.content.line
        }
        Divider { Layout.fillWidth: true; implicitHeight: 1 }
        Row {
            id: columns
            Layout.fillWidth: true
            // The two columns share the width equally on either side of the divider.
            readonly property real columnWidth: (page.width - 1) / 2
            Item {
                width: columns.columnWidth
                implicitHeight: todo.implicitHeight + 32
                height: Math.max(implicitHeight, recentsBox.implicitHeight)
                ColumnLayout {
                    id: todo
                    objectName: "todoColumn"
                    x: 16
                    y: 14
                    width: parent.width - 32
                    spacing: 0
                    SectionTitle { objectName: "todoTitle"; text: page.content.todoSectionTitle }
                    AddTaskField {
                        objectName: "addTaskField"
                        Layout.fillWidth: true
                        Layout.bottomMargin: 4
                        focusRequest: page.addFocusRequest
                        addHandler: page.addHandler
                    }
                    FirstRunExampleRow {
                        objectName: "todoExample"
                        visible: page.content.showsExamples
                        Layout.fillWidth: true
                        example: HomeGuidance.todoExample()
                    }
                    EmptyLine {
                        objectName: "todoEmptyLine"
                        visible: !page.content.showsExamples
                        Layout.fillWidth: true
                        text: page.content.todoEmptyLine
                    }
                }
            }
            Divider { width: 1; height: parent.height }
            Item {
                id: recentsBox
                width: columns.columnWidth
                implicitHeight: recents.implicitHeight + 32
                height: Math.max(implicitHeight, todo.implicitHeight + 32)
                ColumnLayout {
                    id: recents
                    objectName: "recentsColumn"
                    x: 16
                    y: 14
                    width: parent.width - 32
                    spacing: 0
                    SectionTitle { text: "Recents" }
                    FirstRunExampleRow {
                        objectName: "recentsExample"
                        visible: page.content.showsExamples
                        Layout.fillWidth: true
                        example: HomeGuidance.recentsExample()
                    }
                    EmptyLine {
                        objectName: "recentsLine"
                        visible: page.content.recentsLine !== ""
                        Layout.fillWidth: true
                        text: page.content.recentsLine
                    }
                }
                FirstRunLink {
                    objectName: "examplesLink"
                    anchors.top: parent.top
                    anchors.right: parent.right
                    anchors.topMargin: 6
                    anchors.rightMargin: 2
                    text: page.content.linkTitle
                    onClicked: page.toggleExamples()
                }
            }
        }
        Divider { Layout.fillWidth: true; implicitHeight: 1 }
        FirstRunFacts { objectName: "facts"; Layout.fillWidth: true }
    }
}
