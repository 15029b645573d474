import QtQuick
import QtQuick.Controls
import Tarvik

// The home page: the person's To-do list (add field, rows that can be dragged into a new order,
// the "Recently closed" disclosure) beside Recents, in two columns of equal width; over both,
// the lifted copy of a row being dragged.
Item {
    id: home
    property var tasks: null

    function frameOf(item) {
        const frame = item.mapToItem(null, 0, 0, item.width, item.height)
        return Qt.rect(frame.x, frame.y, frame.width, frame.height)
    }
    // The geometry the drop index and the landing are computed from, current at every move.
    function reportFrames() {
        if (!tasks) return
        tasks.reportTodoList(frameOf(todoSection))
        for (let i = 0; i < todoRows.count; ++i) {
            const item = todoRows.itemAt(i)
            if (item && item.kind === "row") tasks.reportTodoRow(item.rowId, frameOf(item))
        }
        tasks.reportTodoEnd(frameOf(todoRows.count === 0 ? emptyLine : endStrip))
    }

    Row {
        anchors.fill: parent
        Flickable {
            id: todoScroll
            objectName: "todoColumn"
            width: (home.width - 1) / 2
            height: parent.height
            clip: true
            contentHeight: todoContent.implicitHeight + 34
            boundsBehavior: Flickable.StopAtBounds
            ScrollBar.vertical: ScrollBar {}
            onContentYChanged: if (home.tasks && home.tasks.dragRowId !== "") home.reportFrames()

            Column {
                id: todoContent
                x: 16
                y: 14
                width: todoScroll.width - 32
                spacing: 6
                Column {
                    id: todoSection
                    width: parent.width
                    spacing: 6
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
                    AddTaskField {
                        width: parent.width
                        visible: home.tasks && !home.tasks.samplesShown
                        focusRequest: home.tasks ? home.tasks.addFocusRequest : 0
                        addHandler: function (text) { return home.tasks.addTask(text) }
                    }
                    Text {
                        id: emptyLine
                        width: parent.width
                        visible: todoRows.count === 0
                        topPadding: 6
                        bottomPadding: 6
                        text: qsTr("Nothing on your list. Click a row's list icon or drag it here.")
                        wrapMode: Text.Wrap
                        font: Style.font(13)
                        color: Style.secondaryText
                    }
                    Repeater {
                        id: todoRows
                        model: home.tasks ? home.tasks.todoLines : null
                        delegate: TaskLine {
                            width: todoSection.width
                            tasks: home.tasks
                            todo: true
                            draggable: true
                            onDragStarted: home.reportFrames()
                            onDragMoved: home.reportFrames()
                        }
                    }
                    Item {
                        id: endStrip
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
                            y: -emptyLine.height
                            visible: home.tasks && home.tasks.todoInsertionIndex === 0 && todoRows.count === 0
                        }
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
                    delegate: TaskLine { width: todoContent.width; tasks: home.tasks }
                }
            }
        }
        Rectangle { width: 1; height: parent.height; color: Style.separator }
        Flickable {
            id: recentsScroll
            objectName: "recentsColumn"
            width: (home.width - 1) / 2
            height: parent.height
            clip: true
            contentHeight: recentsContent.implicitHeight + 34
            boundsBehavior: Flickable.StopAtBounds
            ScrollBar.vertical: ScrollBar {}
            Column {
                id: recentsContent
                x: 16
                y: 14
                width: recentsScroll.width - 32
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
                }
                Repeater {
                    id: recentRows
                    model: home.tasks ? home.tasks.recentLines : null
                    delegate: TaskLine {
                        width: recentsContent.width
                        tasks: home.tasks
                        draggable: true
                        onDragStarted: home.reportFrames()
                        onDragMoved: home.reportFrames()
                    }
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
        readonly property point origin: home.mapToItem(null, 0, 0)
        Repeater {
            model: home.tasks ? home.tasks.dragGhost : null
            delegate: TodoDragGhost {
                required property var model
                required property int index
                objectName: "dragGhost"
                tasks: home.tasks
                rowModel: model
                width: home.tasks.dragSource.width
                x: home.tasks.dragSource.x + home.tasks.dragTranslation.x - ghostLayer.origin.x
                y: home.tasks.dragSource.y + home.tasks.dragTranslation.y - ghostLayer.origin.y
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
