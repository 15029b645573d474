import QtQuick
import QtQuick.Controls
import Tarvik

// Everything inside the task window: the tool bar over a split view of the task list (sidebar
// and page column) and the chat column.
Item {
    id: content
    property var controller: null
    readonly property var tasks: controller ? controller.tasks : null
    property alias chatSlot: chatSlot
    property bool sidebarShown: true
    // The sidebar's width as the person dragged its edge, between its narrowest and widest.
    property real sidebarWidth: 252
    // Its menus, tooltips and pop-ups take the window's light or dark colours, as the settings'
    // do: the toolkit's own are a light desktop's.
    palette: Style.controls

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
        readonly property real dividerWidth: 1
        handle: Rectangle {
            implicitWidth: split.dividerWidth
            color: Style.separator
        }

        Item {
            id: tasksColumn
            SplitView.fillWidth: true
            // At the window's narrowest with the column open (1060 = 760 + 300) the divider's
            // point comes out of the list, so the column is whole.
            SplitView.minimumWidth: chatSlot.animating ? 0 : 760 - (chatSlot.visible ? split.dividerWidth : 0)

            TasksSidebar {
                id: sidebar
                width: content.sidebarShown ? Math.max(232, Math.min(320, content.sidebarWidth)) : 0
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
                z: 1
                MouseArea {
                    objectName: "sidebarResizer"
                    property real pressX: 0
                    property real pressWidth: 0
                    visible: content.sidebarShown
                    anchors.horizontalCenter: parent.horizontalCenter
                    width: 7
                    height: parent.height
                    cursorShape: Qt.SizeHorCursor
                    onPressed: function (mouse) {
                        pressX = mapToItem(tasksColumn, mouse.x, 0).x
                        pressWidth = sidebar.width
                    }
                    onPositionChanged: function (mouse) {
                        const moved = mapToItem(tasksColumn, mouse.x, 0).x - pressX
                        content.sidebarWidth = Math.max(232, Math.min(320, pressWidth + moved))
                    }
                }
            }
            TasksPageColumn {
                anchors.left: sidebarEdge.right
                anchors.right: parent.right
                height: parent.height
                tasks: content.tasks
                guidance: content.controller ? content.controller.guidance : null
            }
        }
        Item {
            id: chatSlot
            objectName: "chatColumnSlot"
            readonly property bool open: content.controller !== null && content.controller.chatColumn.isOpen
            readonly property bool animating: content.controller !== null && content.controller.animatingColumn
            readonly property real columnWidth: content.controller ? content.controller.chatColumnWidth : 340
            // The task list's width when the column began to move: the list keeps it while the
            // window's edge carries the column in or out.
            property real heldTasksWidth: 0
            visible: open || animating
            clip: true
            SplitView.preferredWidth: columnWidth
            SplitView.minimumWidth: animating ? 0 : 300
            // The list keeps its minimum when the window narrows: the column gives way down to
            // its own minimum, and takes its remembered width back when the window widens.
            SplitView.maximumWidth: animating ? columnWidth
                                              : Math.max(300, Math.min(480, split.width - 760 - split.dividerWidth))

            function follow() {
                if (animating) chatSlot.SplitView.preferredWidth = Math.max(0, split.width - heldTasksWidth - 1)
            }
            onAnimatingChanged: {
                if (animating) {
                    heldTasksWidth = tasksColumn.width
                    follow()
                } else {
                    // A drag of the divider replaced the binding; the settled width is the
                    // remembered one.
                    chatSlot.SplitView.preferredWidth = columnWidth
                }
            }
            Connections {
                target: split
                function onWidthChanged() { chatSlot.follow() }
            }
            // Only the person's drag of the divider changes the remembered width.
            onWidthChanged: if (open && !animating && split.resizing && content.controller) content.controller.chatColumnResized(width)

            Loader {
                id: chatLoader
                objectName: "chatLoader"
                // Laid out at the column's own width while it slides, so nothing reflows.
                width: chatSlot.animating ? chatSlot.columnWidth : chatSlot.width
                height: chatSlot.height
                // By its address rather than an inline component, which would load the chat's
                // views with every window.
                readonly property bool wanted: content.controller !== null && content.controller.chat !== null
                onWantedChanged: follow()
                Component.onCompleted: follow()
                function follow() {
                    if (wanted) setSource(Qt.resolvedUrl("TasksChatColumn.qml"), { controller: content.controller })
                    else source = ""
                }
            }
        }
    }

    // The one-time contact ask, while the guidance holds one. Made by its address the first
    // time it is due: most windows never show it, and one made with every window loaded the
    // sheet's views.
    readonly property var guidance: controller ? controller.guidance : null
    // Held here: the guidance announces itself at every change of the state, and the ask and
    // its sheet then read it again only when it differs.
    readonly property string contactVariant: guidance !== null ? guidance.contactVariant : ""
    readonly property bool asksContact: contactVariant !== ""
    property var contactAsk: null
    onAsksContactChanged: makeContactAsk()
    Component.onCompleted: makeContactAsk()
    function makeContactAsk() {
        if (!asksContact || contactAsk !== null) return
        const dialog = Qt.createComponent("../home/ContactAskDialog.qml").createObject(content, {
            objectName: "contactAsk",
            parent: content,
            variant: guidance.contactVariant,
            appVersion: guidance.appVersion,
            visible: true
        })
        dialog.visible = Qt.binding(() => content.asksContact)
        dialog.variant = Qt.binding(() => content.asksContact ? content.contactVariant : "setup")
        dialog.appVersion = Qt.binding(() => content.guidance ? content.guidance.appVersion : "")
        dialog.send.connect((name, email, use, wantsUpdates) => content.guidance.sendContact(name, email, use, wantsUpdates))
        dialog.notNow.connect(() => content.guidance.contactNotNow())
        dialog.decline.connect(() => content.guidance.declineContact())
        contactAsk = dialog
    }

    // The key equivalents: a new task, and copying the row under the pointer unless text is
    // selected. Ctrl+C with Caps Lock on is left to the standard copy, which has nothing
    // selected to copy here.
    Shortcut {
        sequence: "Ctrl+N"
        enabled: content.tasks !== null && !content.tasks.samplesShown
        onActivated: content.tasks.requestAddTask()
    }
    Shortcut {
        sequences: [StandardKey.Copy]
        enabled: content.tasks !== null && content.tasks.hoveredRowId !== "" && !content.hasTextSelection()
        onActivated: if (!KeyboardLocks.capsLockOn()) content.tasks.copyHoveredRow()
    }
    function hasTextSelection() {
        const focused = Window.activeFocusItem
        return focused !== null && focused.selectedText !== undefined && focused.selectedText !== ""
    }
}
