import QtQuick
import QtQuick.Controls
import QtQml.Models
import Tarvik

// The home page: the person's To-do list (add field, rows that can be dragged into a new order,
// the "Recently closed" disclosure) beside Recents, in two columns of equal width; over both,
// the lifted copy of a row being dragged.
Item {
    id: home
    property var tasks: null
    // The rows past each list's edges are made once the task window has drawn its first frame,
    // which then shows sooner; elsewhere (a test's window, a picture) at once.
    readonly property var windowController: Window.window ? Window.window.controller : undefined
    readonly property bool rowsAhead: !windowController || windowController.painted

    function frameOf(item) {
        const frame = item.mapToItem(null, 0, 0, item.width, item.height)
        return Qt.rect(frame.x, frame.y, frame.width, frame.height)
    }
    // The geometry the drop index and the landing are computed from, current at every move.
    // A list view places its rows for a change of the list only at its next frame, while their
    // indexes follow at once: it is made to place them now, so the frames match the order the
    // drop index walks. Rows are reported afresh each time and a row no longer made loses its
    // frame, whether it scrolled away or left the list.
    property var reportedRows: ({})
    function reportFrames() {
        if (!tasks) return
        todoRows.forceLayout()
        if (!todoRows.headerItem || !todoRows.footerItem) return
        const head = frameOf(todoRows.headerItem)
        const end = frameOf(todoRows.footerItem.endStrip)
        tasks.reportTodoList(Qt.rect(head.x, head.y, head.width, end.y + end.height - head.y))
        const reported = {}
        for (let i = 0; i < todoRows.count; ++i) {
            const holder = todoRows.itemAtIndex(i)
            if (!holder || holder.line.kind !== "row") continue
            tasks.reportTodoRow(holder.line.rowId, frameOf(holder.line))
            reported[holder.line.rowId] = true
        }
        for (const id in reportedRows) if (!reported[id]) tasks.forgetTodoRow(id)
        reportedRows = reported
        tasks.reportTodoEnd(frameOf(todoRows.count === 0 ? todoRows.headerItem.emptyLine : todoRows.footerItem.endStrip))
    }
    Component.onDestruction: if (tasks) for (const id in reportedRows) tasks.forgetTodoRow(id)

    Row {
        anchors.fill: parent
        // The To-do list makes only the rows in view (and a margin): a long list opens as fast as
        // a short one. Only made rows report frames; a row that goes takes its frame along.
        ListView {
            id: todoRows
            objectName: "todoColumn"
            width: (home.width - 1) / 2
            height: parent.height
            clip: true
            spacing: 6
            topMargin: 14
            bottomMargin: 20
            // A row past each edge, so a pointer below the last row in view still finds the next.
            cacheBuffer: home.rowsAhead ? 400 : 0
            // A row that joins or leaves moves one view past the cache's edge and needs one there:
            // a view put aside is given to the next row instead of being made anew (see TaskLine).
            reuseItems: true
            boundsBehavior: Flickable.StopAtBounds
            // No current row: a list view gives its current row the keyboard focus as rows come,
            // which took it from the add field in the header at each added task. The rows take
            // the keys through their own controls, not through the list.
            currentIndex: -1
            keyNavigationEnabled: false
            // A list given another model makes its first row current again: the window's list is
            // made afresh each time it shows, and the add field then lost the keys at the first
            // task added, and the second task typed with them.
            onModelChanged: currentIndex = -1
            ScrollBar.vertical: ScrollBar {}
            onContentYChanged: if (home.tasks && home.tasks.dragRowId !== "") home.reportFrames()
            model: home.tasks ? home.tasks.todoLines : null
            header: Item {
                readonly property Item emptyLine: emptyText
                width: todoRows.width
                // Under the heading the section's 6 points; the add field keeps 4 below it.
                height: todoHead.implicitHeight + (emptyText.visible ? 6 : 0)
                Column {
                    id: todoHead
                    x: 16
                    width: parent.width - 32
                    Text {
                        topPadding: 6
                        bottomPadding: 2
                        leftPadding: 2
                        text: qsTr("To-do list · %1").arg(home.tasks ? home.tasks.todoCount : 0)
                        font: Style.font(11.5, Font.DemiBold)
                        color: Style.secondaryText
                        Accessible.role: Accessible.Heading
                        Accessible.name: text
                    }
                    Item { width: 1; height: 6 }
                    AddTaskField {
                        id: addField
                        objectName: "addTaskBox"
                        width: parent.width
                        visible: home.tasks && !home.tasks.samplesShown
                        focusRequest: home.tasks ? home.tasks.addFocusRequest : 0
                        addHandler: function (text) { return home.tasks.addTask(text) }
                    }
                    Item { width: 1; height: 4; visible: addField.visible }
                    Text {
                        id: emptyText
                        width: parent.width
                        visible: todoRows.count === 0
                        topPadding: 6
                        bottomPadding: 6
                        text: qsTr("Nothing on your list. Click a row's list icon or drag it here.")
                        wrapMode: Text.Wrap
                        font: Style.font(13)
                        color: Style.secondaryText
                        Accessible.role: Accessible.StaticText
                        Accessible.name: text
                    }
                }
            }
            delegate: Item {
                id: todoHolder
                required property var model
                required property int index
                readonly property Item line: todoLine
                width: todoRows.width
                implicitHeight: todoLine.implicitHeight
                height: implicitHeight
                // The dragged row outlives scrolling out of the list: its drag ends the gesture.
                DelegateModel.inPersistedItems: home.tasks !== null && home.tasks.dragRowId !== "" && home.tasks.dragRowId === todoLine.rowId
                ListView.onPooled: todoLine.park()
                ListView.onReused: todoLine.unpark()
                TaskLine {
                    id: todoLine
                    x: 16
                    width: todoHolder.width - 32
                    model: todoHolder.model
                    tasks: home.tasks
                    todo: true
                    draggable: true
                    onDragStarted: home.reportFrames()
                    onDragMoved: home.reportFrames()
                }
            }
            footer: Item {
                readonly property Item endStrip: strip
                width: todoRows.width
                height: todoFoot.implicitHeight + 6
                Column {
                    id: todoFoot
                    x: 16
                    y: 6
                    width: parent.width - 32
                    spacing: 6
                    Item {
                        id: strip
                        width: parent.width
                        height: 8
                        Rectangle {
                            width: parent.width
                            height: 2
                            color: Style.blue
                            visible: home.tasks && home.tasks.todoInsertionIndex === home.tasks.todoCount && todoRows.count > 0
                        }
                        Rectangle {
                            width: parent.width
                            height: 2
                            color: Style.blue
                            y: todoRows.headerItem ? -(todoRows.headerItem.emptyLine.height + 6) : 0
                            visible: home.tasks && home.tasks.todoInsertionIndex === 0 && todoRows.count === 0
                        }
                    }
                    Item {
                        id: disclosure
                        width: parent.width
                        height: disclosureRow.implicitHeight + 12
                        Accessible.role: Accessible.Button
                        Accessible.name: qsTr("Recently closed")
                        Accessible.onPressAction: home.tasks.showsRecentlyClosed = !home.tasks.showsRecentlyClosed
                        Row {
                            id: disclosureRow
                            y: 12
                            spacing: 6
                            SymbolIcon {
                                anchors.verticalCenter: parent.verticalCenter
                                symbol: home.tasks && home.tasks.showsRecentlyClosed ? "chevron.down" : "chevron.right"
                                size: 10
                                color: Style.secondaryText
                            }
                            Text {
                                text: qsTr("Recently closed")
                                font: Style.font(11.5, Font.DemiBold)
                                color: Style.secondaryText
                            }
                            SidebarCount {
                                anchors.verticalCenter: parent.verticalCenter
                                count: home.tasks ? home.tasks.closedTodoCount : 0
                            }
                        }
                        TapHandler { onTapped: home.tasks.showsRecentlyClosed = !home.tasks.showsRecentlyClosed }
                    }
                    Repeater {
                        model: home.tasks && home.tasks.showsRecentlyClosed ? home.tasks.recentlyClosedLines : null
                        delegate: TaskLine { width: todoFoot.width; tasks: home.tasks }
                    }
                }
            }
        }
        Rectangle { width: 1; height: parent.height; color: Style.separator }
        // Recents can hold hundreds of rows: only those in view are made.
        ListView {
            id: recentRows
            objectName: "recentsColumn"
            width: (home.width - 1) / 2
            height: parent.height
            clip: true
            spacing: 6
            topMargin: 14
            bottomMargin: 20
            boundsBehavior: Flickable.StopAtBounds
            // Qt's own default, once the window is drawn.
            cacheBuffer: home.rowsAhead ? 320 : 0
            reuseItems: true
            ScrollBar.vertical: ScrollBar {}
            model: home.tasks ? home.tasks.recentLines : null
            header: Item {
                width: recentRows.width
                height: recentsHead.implicitHeight + 6
                Column {
                    id: recentsHead
                    x: 16
                    width: parent.width - 32
                    spacing: 6
                    Text {
                        topPadding: 6
                        bottomPadding: 2
                        leftPadding: 2
                        text: qsTr("Recents")
                        font: Style.font(11.5, Font.DemiBold)
                        color: Style.secondaryText
                        Accessible.role: Accessible.Heading
                        Accessible.name: text
                    }
                    Text {
                        width: parent.width
                        visible: recentRows.count === 0 && home.tasks && home.tasks.recentsEmptyLine !== ""
                        topPadding: 6
                        bottomPadding: 6
                        text: home.tasks ? home.tasks.recentsEmptyLine : ""
                        wrapMode: Text.Wrap
                        font: Style.font(13)
                        color: Style.secondaryText
                        Accessible.role: Accessible.StaticText
                        Accessible.name: text
                    }
                }
            }
            delegate: Item {
                id: recentHolder
                required property var model
                required property int index
                DelegateModel.inPersistedItems: home.tasks !== null && home.tasks.dragRowId !== "" && home.tasks.dragRowId === recentLine.rowId
                ListView.onPooled: recentLine.park()
                ListView.onReused: recentLine.unpark()
                width: recentRows.width
                implicitHeight: recentLine.implicitHeight
                height: implicitHeight
                TaskLine {
                    id: recentLine
                    x: 16
                    width: recentHolder.width - 32
                    model: recentHolder.model
                    tasks: home.tasks
                    draggable: true
                    onDragStarted: home.reportFrames()
                    onDragMoved: home.reportFrames()
                }
            }
        }
    }

    // The lifted copy of the dragged row: it follows the pointer and, on release, glides to
    // where the row lands.
    Item {
        id: ghostLayer
        anchors.fill: parent
        enabled: false
        Repeater {
            model: home.tasks ? home.tasks.dragGhost : null
            delegate: TodoDragGhost {
                required property var model
                required property int index
                objectName: "dragGhost"
                tasks: home.tasks
                rowModel: model
                width: home.tasks.dragSource.width
                // The drag's frames are the window's: mapped into the layer at each move, as the
                // page is placed beside the sidebar and under the toolbar only after it is made.
                motion: ({
                    place: ghostLayer.mapFromItem(null, home.tasks.dragSource.x + home.tasks.dragTranslation.x,
                                                  home.tasks.dragSource.y + home.tasks.dragTranslation.y),
                    landing: home.tasks.dragLanding
                })
                isLanding: home.tasks.dragLanding
            }
        }
    }
    // Escape puts a dragged row back.
    Shortcut {
        sequence: "Escape"
        enabled: home.tasks !== null && home.tasks.dragRowId !== "" && !home.tasks.dragLanding
        onActivated: home.tasks.cancelTodoDrag()
    }
}
