import QtQuick
import QtQuick.Layouts
import Tarvik

// A made-up row drawn the way a task row looks, dimmed and framed by a dashed border. It takes
// no clicks or hovering, and a screen reader hears only "Example: " and its title: the row is one
// element, none of its parts a child of it.
Item {
    id: row
    // {track, tint, title, summary, appName, bundleIdentifier, age, isOnTodoList}
    property var example: ({})
    readonly property color tint: Style.tintColor(example.tint)

    implicitHeight: content.implicitHeight + 16
    Accessible.role: Accessible.StaticText
    Accessible.name: "Example: " + (example.title || "")

    RowLayout {
        id: content
        opacity: 0.6
        x: 8
        y: 8
        width: row.width - 8 - 10
        spacing: 8
        Item { Layout.alignment: Qt.AlignTop; implicitWidth: 14; implicitHeight: 17 }
        Item {
            Layout.alignment: Qt.AlignTop
            implicitWidth: 15
            implicitHeight: 17
            Rectangle { anchors.centerIn: parent; width: 8; height: 8; radius: 4; color: row.tint }
        }
        ColumnLayout {
            Layout.alignment: Qt.AlignTop
            Layout.fillWidth: true
            spacing: 0
            RowLayout {
                spacing: 6
                Layout.bottomMargin: 2
                Layout.fillWidth: true
                Rectangle {
                    objectName: "badge"
                    implicitWidth: badgeText.implicitWidth + 8
                    implicitHeight: badgeText.implicitHeight + 2
                    Layout.minimumWidth: implicitWidth
                    color: "transparent"
                    radius: 3
                    border.width: 1
                    border.color: Style.tertiaryText
                    Text {
                        id: badgeText
                        anchors.centerIn: parent
                        text: "EXAMPLE"
                        font: Style.fontOf({ family: Style.fontFamily, pointSize: Style.points(9), weight: Font.DemiBold, letterSpacing: 0.5 })
                        color: Style.secondaryText
                        Accessible.ignored: true
                    }
                }
                Text {
                    Layout.fillWidth: true
                    text: (row.example.track || "").toUpperCase()
                    font: Style.fontOf({ family: Style.fontFamily, pointSize: Style.breadcrumbFont.pointSize,
                                    weight: Style.breadcrumbFont.weight, letterSpacing: 0.6 })
                    color: Style.trackLabelColor(row.example.tint)
                    elide: Text.ElideRight
                    maximumLineCount: 1
                    Accessible.ignored: true
                }
            }
            Text {
                objectName: "title"
                Layout.fillWidth: true
                text: row.example.title || ""
                font: Style.fontOf({ family: Style.fontFamily, pointSize: Style.titleFont.pointSize,
                                weight: Style.titleFont.weight, letterSpacing: -0.14 })
                color: Style.primaryText
                wrapMode: Text.Wrap
                maximumLineCount: 2
                elide: Text.ElideRight
                Accessible.ignored: true
            }
            Text {
                objectName: "summary"
                Layout.fillWidth: true
                Layout.topMargin: 2
                text: row.example.summary || ""
                font: Style.summaryFont
                color: Style.secondaryText
                wrapMode: Text.Wrap
                maximumLineCount: 2
                elide: Text.ElideRight
                Accessible.ignored: true
            }
        }
        RowLayout {
            Layout.alignment: Qt.AlignTop
            Layout.preferredHeight: 17
            spacing: 8
            Item {
                implicitWidth: 22
                implicitHeight: 20
                TodoListIcon {
                    objectName: "todoIcon"
                    anchors.centerIn: parent
                    width: 14; height: 14
                    mark: row.example.isOnTodoList ? "check" : "plus"
                    color: row.example.isOnTodoList ? Style.blue : Style.secondaryText
                }
            }
            SourceAppIcon {
                bundleIdentifier: row.example.bundleIdentifier || ""
                appName: row.example.appName || ""
                size: 16
                Accessible.ignored: true
            }
            EqualDigitsText {
                objectName: "age"
                Layout.minimumWidth: 30
                horizontalAlignment: Text.AlignRight
                text: row.example.age || ""
                font: Style.font(11)
                color: Style.secondaryText
                Accessible.ignored: true
            }
        }
    }
    DashedOutline {
        anchors.fill: parent
        radius: 8
        color: Style.tertiaryText
    }
    // Swallows every press and hover so nothing under the row reacts either.
    MouseArea {
        anchors.fill: parent
        hoverEnabled: true
        acceptedButtons: Qt.AllButtons
        preventStealing: true
    }
}
