import QtQuick
import QtQuick.Controls
import Tarvik

// A page of sections: a track page with its header, the waiting or kept-for-later rows across
// tracks, or the logbook. Scrolls vertically; 16 points at the sides, 14 above, 20 below.
Item {
    id: page
    property var tasks: null
    property var lines: null
    readonly property var header: tasks ? tasks.header : ({})
    readonly property bool hasHeader: header !== undefined && header.title !== undefined
    readonly property string shownKey: tasks ? tasks.selectionKey : ""

    // A page opens at its top. One list served the next page opened from one of these pages and
    // kept its place while the head above the rows grew, so a track page opened from Waiting
    // showed its title, situation and progress above the view: each page gets a list of its own.
    // Made once the change is through: the rows that go report their hover and editors ending,
    // which publishes the page again.
    onShownKeyChanged: Qt.callLater(renew)
    function renew() {
        pageLoader.active = false
        pageLoader.active = true
    }
    Loader {
        id: pageLoader
        anchors.fill: parent
        sourceComponent: pageListComponent
    }
    Component {
        id: pageListComponent
        ListView {
            id: list
            objectName: "pageList"
            clip: true
            // The 6 points between lines are each line's own, above it: a settled row after
            // another lies against it. A line drawn above its own place, to take the list's
            // spacing back, made the list make its lines over and over at its end.
            spacing: 0
            model: page.lines
            topMargin: 14
            bottomMargin: 20
            boundsBehavior: Flickable.StopAtBounds
            ScrollBar.vertical: ScrollBar {}
            header: Item {
                width: list.width
                // The header's 4 points below, then the page's 6 between children.
                height: page.hasHeader ? headerColumn.implicitHeight + 4 + 6 : 0
                visible: page.hasHeader
                Column {
                    id: headerColumn
                    objectName: "trackHeader"
                    x: 16 + 2
                    width: parent.width - 32 - 4
                    spacing: 8
                    Text {
                        objectName: "trackTitle"
                        width: parent.width
                        text: page.hasHeader ? page.header.title : ""
                        wrapMode: Text.Wrap
                        font: Style.font(19, Font.DemiBold)
                        color: Style.primaryText
                        Accessible.role: Accessible.Heading
                        Accessible.name: text
                    }
                    Text {
                        width: parent.width
                        visible: text !== ""
                        text: page.hasHeader ? page.header.situation : ""
                        wrapMode: Text.Wrap
                        font: Style.font(13.5)
                        color: Style.secondaryText
                        Accessible.role: Accessible.StaticText
                        Accessible.name: text
                    }
                    Row {
                        spacing: 10
                        TaskDot {
                            anchors.verticalCenter: parent.verticalCenter
                            diameter: 8
                            color: Style.tintColor(page.hasHeader ? page.header.tint : "neutral")
                        }
                        Text {
                            text: page.hasHeader ? page.header.progress : ""
                            font: Style.font(12)
                            color: Style.secondaryText
                            Accessible.role: Accessible.StaticText
                            Accessible.name: text
                        }
                    }
                }
            }
            delegate: Item {
                id: holder
                required property var model
                required property int index
                width: list.width
                readonly property real gapAbove: index === 0 || taskLine.joinsLineAbove ? 0 : 6
                implicitHeight: taskLine.implicitHeight + gapAbove
                height: implicitHeight
                TaskLine {
                    id: taskLine
                    x: 16
                    y: holder.gapAbove
                    width: holder.width - 32
                    model: holder.model
                    tasks: page.tasks
                }
            }
        }
    }
}
