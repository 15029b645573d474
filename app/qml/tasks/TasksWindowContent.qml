import QtQuick
import QtQuick.Controls
import Tarvik

// Everything inside the task window: the tool bar over a split view of the task list (sidebar
// and page column) and the chat column, which the chat fills.
Item {
    id: content
    property var controller: null
    readonly property var tasks: controller ? controller.tasks : null
    // The chat column's slot: the chat view goes here.
    property alias chatSlot: chatSlot
    property bool sidebarShown: true

    TasksToolbar {
        id: toolbar
        width: parent.width
        controller: content.controller
        sidebarShown: content.sidebarShown
        onToggleSidebar: content.sidebarShown = !content.sidebarShown
    }

    SplitView {
        id: split
        objectName: "tasksSplit"
        anchors.top: toolbar.bottom
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        orientation: Qt.Horizontal
        handle: Rectangle {
            implicitWidth: 1
            color: Style.separator
        }

        Item {
            id: tasksColumn
            SplitView.fillWidth: true
            SplitView.minimumWidth: content.controller && content.controller.animatingColumn ? 0 : 760

            TasksSidebar {
                id: sidebar
                width: content.sidebarShown ? Math.max(232, Math.min(320, 252)) : 0
                visible: content.sidebarShown
                height: parent.height
                tasks: content.tasks
            }
            Rectangle {
                id: sidebarEdge
                anchors.left: sidebar.right
                width: content.sidebarShown ? 1 : 0
                height: parent.height
                color: Style.separator
            }
            TasksPageColumn {
                anchors.left: sidebarEdge.right
                anchors.right: parent.right
                height: parent.height
                tasks: content.tasks
            }
        }
        Item {
            id: chatSlot
            objectName: "chatColumnSlot"
            visible: content.controller && content.controller.chatColumn.isOpen
            SplitView.preferredWidth: content.controller ? content.controller.chatColumnWidth : 340
            SplitView.minimumWidth: 300
            SplitView.maximumWidth: 480
            onWidthChanged: if (visible && content.controller) content.controller.chatColumnResized(width)
            Rectangle { anchors.fill: parent; color: Style.textBackground }
        }
    }

    // The key equivalents: a new task, and copying the row under the pointer unless text is
    // selected.
    Shortcut {
        sequence: "Ctrl+N"
        enabled: content.tasks !== null && !content.tasks.samplesShown
        onActivated: content.tasks.requestAddTask()
    }
    Shortcut {
        sequences: [StandardKey.Copy]
        enabled: content.tasks !== null && content.tasks.hoveredRowId !== "" && !content.hasTextSelection()
        onActivated: content.tasks.copyHoveredRow()
    }
    function hasTextSelection() {
        const focused = Window.activeFocusItem
        return focused !== null && focused.selectedText !== undefined && focused.selectedText !== ""
    }
}
