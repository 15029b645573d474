import QtQuick
import Tarvik

// The page column: the screen-reading paused line when a pause runs, then the page the list
// shows.
Item {
    id: column
    property var tasks: null
    readonly property string kind: tasks ? tasks.pageKind : ""
    readonly property bool homeShowsColumns: kind === "home"

    Column {
        id: notices
        width: parent.width
        ScreenReadingPauseLine {
            objectName: "pauseLine"
            width: parent.width
            visible: column.tasks && column.tasks.pauseLine !== ""
            height: visible ? implicitHeight + (column.homeShowsColumns ? 6 : 0) : 0
            sentence: column.tasks ? column.tasks.pauseLine : ""
            onResume: column.tasks.resume()
        }
    }
    Loader {
        anchors.top: notices.bottom
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        sourceComponent: column.kind === "home" || column.kind === "firstRunHome" ? homePage
                         : column.kind === "trackClosed" ? trackClosed : sectionPage
    }
    Component { id: homePage; HomePage { tasks: column.tasks } }
    Component { id: trackClosed; TrackClosedPage {} }
    Component { id: sectionPage; TaskPageView { tasks: column.tasks; lines: column.tasks ? column.tasks.pageLines : null } }
}
