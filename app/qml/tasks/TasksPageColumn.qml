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
            visible: column.guidance !== null && column.guidance.notice.sentence !== undefined
            height: visible ? implicitHeight + column.noticeGap : 0
            sentence: visible ? column.guidance.notice.sentence : ""
            buttonTitle: visible ? column.guidance.notice.buttonTitle : ""
            onFix: column.guidance.fix()
        }
        LoginReminderCard {
            objectName: "loginReminderCard"
            width: parent.width
            visible: column.guidance !== null && column.guidance.reminderCard.moment !== undefined
            height: visible ? implicitHeight + column.noticeGap : 0
            moment: visible ? column.guidance.reminderCard.moment : "listFilled"
            isOn: column.guidance !== null && column.guidance.launchesAtLogin
            onSwitched: function (on) { column.guidance.switchLaunchAtLogin(on) }
            onClosed: column.guidance.closeReminderCard()
        }
    }
    Loader {
        anchors.top: notices.bottom
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        sourceComponent: column.kind === "firstRunHome" && column.guidance ? firstRunHome
                         : column.kind === "home" || column.kind === "firstRunHome" ? homePage
                         : column.kind === "trackClosed" ? trackClosed : sectionPage
    }
    Component { id: homePage; HomePage { tasks: column.tasks } }
    Component {
        id: firstRunHome
        Flickable {
            id: firstRunScroll
            objectName: "firstRunHome"
            clip: true
            contentHeight: firstRunPage.implicitHeight
            boundsBehavior: Flickable.StopAtBounds
            FirstRunHomePage {
                id: firstRunPage
                width: firstRunScroll.width
                content: column.guidance.firstRunPage
                addFocusRequest: column.tasks ? column.tasks.addFocusRequest : 0
                addHandler: function (text) { return column.tasks.addTask(text) }
                onToggleExamples: column.guidance.toggleExamples()
            }
        }
    }
    Component { id: trackClosed; TrackClosedPage { tasks: column.tasks; lines: column.tasks ? column.tasks.pageLines : null } }
    Component { id: sectionPage; TaskPageView { tasks: column.tasks; lines: column.tasks ? column.tasks.pageLines : null } }
}
