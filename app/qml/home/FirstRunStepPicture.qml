import QtQuick
import QtQuick.Layouts
import Tarvik

// The small sketch under a guide step of what it will produce: a note card, a task row or a
// list of tracks. Only the note card's border follows `isDone`.
Item {
    id: picture
    property string example: "note"
    property bool isDone: false
    readonly property string tag: HomeGuidance.exampleTag(example).toUpperCase()

    implicitWidth: loader.implicitWidth
    implicitHeight: loader.implicitHeight
    // The sketch takes the width it is given, at most its own: a narrow column narrows it.
    Loader {
        id: loader
        anchors.fill: parent
        sourceComponent: picture.example === "note" ? note : picture.example === "row" ? row : tracks
    }

    component Tag: Text {
        font: Style.fontOf({ family: Style.fontFamily, pointSize: Style.points(8.5), weight: Font.DemiBold, letterSpacing: 0.34 })
        color: Style.secondaryText
        elide: Text.ElideRight
        maximumLineCount: 1
    }
    component Bar: Rectangle {
        implicitHeight: 4
        height: 4
        radius: 2
        color: Style.quaternaryText
    }

    Component {
        id: note
        Item {
            implicitWidth: 112
            implicitHeight: 44
            objectName: "noteCard"
            Column {
                x: 8; y: 5
                width: parent.width - 16
                spacing: 5
                Tag { width: parent.width; text: picture.tag }
                Bar { width: parent.width }
                Bar { width: Math.min(62, parent.width) }
            }
            DashedOutline {
                objectName: "noteOutline"
                anchors.fill: parent
                radius: 6
                dashed: !picture.isDone
                color: picture.isDone ? Style.separator : Style.tertiaryText
            }
        }
    }
    Component {
        id: row
        Item {
            implicitWidth: 124
            implicitHeight: 34
            RowLayout {
                anchors.fill: parent
                anchors.leftMargin: 7
                anchors.rightMargin: 6
                spacing: 6
                Rectangle { width: 5; height: 5; radius: 2.5; color: Style.quaternaryText }
                Column {
                    Layout.fillWidth: true
                    spacing: 4
                    Tag { width: parent.width; text: picture.tag }
                    Bar { width: Math.min(60, parent.width) }
                }
                TodoListIcon { width: 11; height: 11; mark: "plus"; color: Style.secondaryText }
            }
            DashedOutline {
                anchors.fill: parent
                radius: 6
                dashed: true
                color: Style.tertiaryText
            }
        }
    }
    Component {
        id: tracks
        Rectangle {
            implicitWidth: 112
            implicitHeight: column.implicitHeight + 8
            radius: 6
            color: Style.alpha(Style.primaryText, 0.05)
            Column {
                id: column
                x: 4; y: 4
                width: parent.width - 8
                spacing: 1
                Item {
                    width: parent.width
                    height: tagText.implicitHeight + 1
                    Tag { id: tagText; x: 4; width: parent.width - 8; text: picture.tag }
                }
                Repeater {
                    model: HomeGuidance.sketchTracks()
                    Row {
                        id: trackLine
                        required property var modelData
                        width: parent.width
                        height: 11
                        leftPadding: 4
                        rightPadding: 4
                        spacing: 5
                        Rectangle {
                            anchors.verticalCenter: parent.verticalCenter
                            width: 5; height: 5; radius: 2.5
                            color: Style.alpha(Style.tintColor(modelData.tint), 0.55)
                        }
                        Text {
                            objectName: "sketchTrackName"
                            anchors.verticalCenter: parent.verticalCenter
                            width: Math.max(0, trackLine.width - 8 - 5 - 5)
                            elide: Text.ElideRight
                            text: modelData.name
                            font: Style.font(9)
                            color: Style.tertiaryText
                        }
                    }
                }
            }
        }
    }
}
