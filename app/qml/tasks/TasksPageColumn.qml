import QtQuick
import Tarvik

// The page column: the screen-reading paused line when a pause runs, the assistant notice while
// the assistant cannot think, the open-at-login card while it is up, then the page the list
// shows (the first-run home page while the guide is on).
Item {
    id: column
    property var tasks: null
    property var guidance: null
    readonly property string kind: tasks ? tasks.pageKind : ""
    readonly property bool homeShowsColumns: kind === "home"
    readonly property real noticeGap: homeShowsColumns ? 6 : 0
    // The guidance announces itself at every change of the state: each of its cards is read (and
    // made anew) once for the bindings that show it, not once for each.
    readonly property var notice: guidance ? guidance.notice : ({})
    readonly property var reminderCard: guidance ? guidance.reminderCard : ({})

    Column {
        id: notices
        width: parent.width
        ScreenReadingPauseLine {
            objectName: "pauseLine"
            width: parent.width
            visible: column.tasks && column.tasks.pauseLine !== ""
            height: visible ? implicitHeight + column.noticeGap : 0
            sentence: column.tasks ? column.tasks.pauseLine : ""
            onResume: column.tasks.resume()
        }
        AssistantNoticeLine {
            objectName: "assistantNotice"
            width: parent.width
            visible: column.notice.sentence !== undefined
            height: visible ? implicitHeight + column.noticeGap : 0
            sentence: visible ? column.notice.sentence : ""
            buttonTitle: visible ? column.notice.buttonTitle : ""
            onFix: column.guidance.fix()
        }
        LoginReminderCard {
            objectName: "loginReminderCard"
            width: parent.width
            visible: column.reminderCard.moment !== undefined
            height: visible ? implicitHeight + column.noticeGap : 0
            moment: visible ? column.reminderCard.moment : "listFilled"
            isOn: column.guidance !== null && column.guidance.launchesAtLogin
            onSwitched: function (on) { column.guidance.switchLaunchAtLogin(on) }
            onClosed: column.guidance.closeReminderCard()
        }
    }
    Loader {
        id: page
        objectName: "pageLoader"
        anchors.top: notices.bottom
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        // The pages other than the home page are loaded by their address when first shown: inline
        // components would load their views, and all of the first-run guide's, with every window.
        readonly property string view: column.kind === "firstRunHome" && column.guidance ? "FirstRunHomeScroll.qml"
                                       : column.kind === "home" || column.kind === "firstRunHome" ? ""
                                       : column.kind === "trackClosed" ? "TrackClosedPage.qml" : "TaskPageView.qml"
        readonly property bool guide: view === "FirstRunHomeScroll.qml"
        onViewChanged: follow()
        Component.onCompleted: follow()
        function follow() {
            // The page shown already stays as it is.
            if (view === "" ? sourceComponent === homePage : source === Qt.resolvedUrl(view)) return
            if (view === "") {
                sourceComponent = homePage
            } else if (guide) {
                setSource(Qt.resolvedUrl(view), { tasks: column.tasks, guidance: column.guidance })
            } else {
                setSource(Qt.resolvedUrl(view), { tasks: column.tasks, lines: column.tasks ? column.tasks.pageLines : null })
            }
        }
        // Given at first as values, followed from then on.
        onLoaded: {
            if (view === "") return
            item.tasks = Qt.binding(() => column.tasks)
            if (guide) item.guidance = Qt.binding(() => column.guidance)
            else item.lines = Qt.binding(() => column.tasks ? column.tasks.pageLines : null)
        }
    }
    Component { id: homePage; HomePage { tasks: column.tasks } }
}
