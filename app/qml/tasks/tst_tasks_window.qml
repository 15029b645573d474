import QtQuick
import QtTest
import Tarvik

TestCase {
    id: test
    name: "TasksWindow"
    width: 1100
    height: 700
    when: windowShown
    readonly property Item stage: parent

    Component {
        id: contentComponent
        TasksWindowContent {
            width: 1100
            height: 700
        }
    }

    function makeWindow(state, page) {
        const rig = rigs.make(state, page)
        const content = createTemporaryObject(contentComponent, stage, { controller: rig })
        verify(content !== null)
        waitForRendering(content)
        return { rig: rig, content: content, tasks: rig.tasks }
    }
    function item(content, name) {
        const found = findChild(content, name)
        verify(found !== null, "no item " + name)
        return found
    }
    function center(target) { return target.mapToItem(null, target.width / 2, target.height / 2) }

    function test_eachSidebarLineShowsItsPage() {
        const w = makeWindow("welcome", "home")
        const list = item(w.content, "sidebarList")
        const expected = { "home": "home", "waiting": "waiting", "later": "later", "logbook": "logbook" }
        let tracks = 0
        for (let i = 0; i < list.count; ++i) {
            list.positionViewAtIndex(i, ListView.Contain)
            const line = list.itemAtIndex(i)
            if (!line || !line.selectable) continue
            mouseClick(line, 30, line.height / 2)
            compare(w.tasks.selectionKey, line.selectionKey)
            if (line.kind === "track") {
                ++tracks
                compare(w.tasks.pageKind, "track")
                verify(w.tasks.header.title !== undefined)
            } else {
                compare(w.tasks.pageKind, expected[line.selectionKey])
            }
        }
        verify(tracks >= 4, "tracks: " + tracks)
        // An area's other track and the first area are listed.
        verify(findChild(w.content, "sidebar:area:a1") !== null)
    }

    function test_renamingAnAreaInPlace() {
        const w = makeWindow("welcome", "home")
        const header = item(w.content, "sidebar:area:a1")
        // A double-click opens the editor with the whole name selected.
        mouseDoubleClickSequence(header, 60, header.height / 2)
        compare(w.tasks.renaming, "area:a1")
        const field = item(header, "sidebarNameField")
        tryCompare(field, "activeFocus", true)
        compare(field.selectedText, "Product")
        // Escape leaves the name as it was.
        keyClick(Qt.Key_Escape)
        compare(w.tasks.renaming, "")
        compare(w.rig.areaName("a1"), "Product")
        // Return saves.
        mouseDoubleClickSequence(header, 60, header.height / 2)
        tryCompare(field, "activeFocus", true)
        keySequence("ctrl+a")
        keyClick(Qt.Key_P); keyClick(Qt.Key_L); keyClick(Qt.Key_A); keyClick(Qt.Key_N)
        keyClick(Qt.Key_Return)
        compare(w.rig.areaName("a1"), "plan")
        compare(w.tasks.renaming, "")
        // A click elsewhere saves too.
        mouseDoubleClickSequence(header, 60, header.height / 2)
        tryCompare(field, "activeFocus", true)
        keyClick(Qt.Key_End); keyClick(Qt.Key_S)
        mouseClick(item(w.content, "sidebar:home"), 40, 10)
        compare(w.rig.areaName("a1"), "plans")
        compare(w.tasks.renaming, "")
    }

    function test_renamingATrackInPlace() {
        const w = makeWindow("welcome", "home")
        const list = item(w.content, "sidebarList")
        let line = null
        for (let i = 0; i < list.count; ++i) {
            const candidate = list.itemAtIndex(i)
            if (candidate && candidate.renameKey === "track:e1") line = candidate
        }
        verify(line !== null)
        const before = w.rig.workstreamName("e1")
        // The pencil shows on hover; a click on it opens the editor.
        mouseMove(line, line.width - 25, line.height / 2)
        const pencil = item(line, "renameButton")
        tryCompare(pencil, "visible", true)
        mouseClick(pencil)
        compare(w.tasks.renaming, "track:e1")
        const field = item(line, "sidebarNameField")
        tryCompare(field, "activeFocus", true)
        keySequence("ctrl+a")
        for (const key of [Qt.Key_R, Qt.Key_E, Qt.Key_L, Qt.Key_E, Qt.Key_A, Qt.Key_S, Qt.Key_E]) keyClick(key)
        keyClick(Qt.Key_Return)
        compare(w.tasks.renaming, "")
        compare(w.rig.workstreamName("e1"), "release")
        // Emptying the name gives Tarvik's name back.
        w.tasks.renaming = "track:e1"
        tryCompare(field, "activeFocus", true)
        keySequence("ctrl+a")
        keyClick(Qt.Key_Delete)
        keyClick(Qt.Key_Return)
        compare(w.rig.workstreamName("e1"), before)
    }

    // The line whose name can be renamed under that key.
    function renamable(w, key) {
        const list = item(w.content, "sidebarList")
        for (let i = 0; i < list.count; ++i) {
            const candidate = list.itemAtIndex(i)
            if (candidate && candidate.renameKey === key) return candidate
        }
        verify(false, "no line " + key)
    }

    // Focus leaving the name editor (here moved on by Tab) saves the typed name and closes the
    // editor.
    function test_focusLeavingANameSavesIt_data() {
        return [
            { tag: "area", key: "area:a1" },
            { tag: "track", key: "track:e1" },
        ]
    }
    function test_focusLeavingANameSavesIt(data) {
        const w = makeWindow("welcome", "home")
        w.tasks.renaming = data.key
        const field = item(renamable(w, data.key), "sidebarNameField")
        tryCompare(field, "activeFocus", true)
        keySequence("ctrl+a")
        for (const key of [Qt.Key_D, Qt.Key_O, Qt.Key_C, Qt.Key_S]) keyClick(key)
        keyClick(Qt.Key_Tab)
        tryCompare(field, "activeFocus", false)
        const id = data.key.substring(data.key.indexOf(":") + 1)
        compare(data.key.indexOf("area:") === 0 ? w.rig.areaName(id) : w.rig.workstreamName(id), "docs")
        compare(w.tasks.renaming, "")
    }

    // Drags a row by the pointer from its middle to `target`, in window coordinates.
    function dragRow(row, targetX, targetY, cancel) {
        const start = center(row)
        mousePress(stage, start.x, start.y)
        for (let step = 1; step <= 8; ++step) {
            mouseMove(stage, start.x + (targetX - start.x) * step / 8, start.y + (targetY - start.y) * step / 8, -1, Qt.LeftButton)
            wait(5)
        }
        if (cancel) keyClick(Qt.Key_Escape)
        mouseRelease(stage, targetX, targetY)
    }
    // A row where the window draws it: a list view places its rows for a change of the list only
    // at its next frame, so a row is looked at once the list has caught up.
    function todoRow(w, title) {
        const list = item(w.content, "todoColumn")
        tryVerify(function () { return !isPolishScheduled(list) }, 2000, "the To-do list never placed its rows")
        return item(w.content, "row:" + w.rig.rowId(title))
    }

    function test_draggingReordersTheTodoList() {
        const w = makeWindow("welcome", "home")
        const titles = w.rig.todoTitles()
        compare(titles.length, 4)
        // Down: the first row dropped below the middle of the third lands at index 2.
        let first = todoRow(w, titles[0])
        let third = todoRow(w, titles[2])
        let target = third.mapToItem(null, 0, third.height * 0.75)
        dragRow(first, center(first).x, target.y)
        compare(w.rig.todoTitles(), [titles[1], titles[2], titles[0], titles[3]])
        tryCompare(w.tasks, "dragRowId", "")
        // Up: the last row dropped over the top half of the first goes to the top.
        const now = w.rig.todoTitles()
        const last = todoRow(w, now[3])
        const top = todoRow(w, now[0])
        dragRow(last, center(last).x, top.mapToItem(null, 0, 4).y)
        compare(w.rig.todoTitles(), [now[3], now[0], now[1], now[2]])
        tryCompare(w.tasks, "dragRowId", "")
        // To the end: below the last row, inside the list.
        const again = w.rig.todoTitles()
        const head = todoRow(w, again[0])
        const tail = todoRow(w, again[3])
        dragRow(head, center(head).x, tail.mapToItem(null, 0, tail.height + 3).y)
        compare(w.rig.todoTitles(), [again[1], again[2], again[3], again[0]])
    }

    // A long list makes only the rows near its view. A row dragged and then scrolled far out of
    // sight still carries its drag: dropped below the last row, it goes to the end.
    function test_aRowScrolledOutOfSightStillDrops() {
        const w = makeWindow("welcome", "home")
        for (let i = 0; i < 30; ++i) verify(w.tasks.addTask("Errand " + i))
        const titles = w.rig.todoTitles()
        compare(titles.length, 34)
        const list = item(w.content, "todoColumn")
        const first = todoRow(w, titles[0])
        const start = center(first)
        mousePress(stage, start.x, start.y)
        for (let step = 1; step <= 4; ++step) {
            mouseMove(stage, start.x, start.y + step * 10, -1, Qt.LeftButton)
            wait(5)
        }
        compare(w.tasks.dragRowId, w.rig.rowId(titles[0]))
        // Scrolled to the end; the list sizes the rows it had not made as it goes.
        tryVerify(function () {
            list.positionViewAtEnd()
            return list.footerItem.y + list.footerItem.height <= list.contentY + list.height + 0.5
        }, 2000, "the list never reached its end")
        const tail = todoRow(w, titles[33])
        const target = tail.mapToItem(null, tail.width / 2, tail.height + 3)
        verify(target.y < list.mapToItem(null, 0, list.height).y, "the end strip is in view")
        mouseMove(stage, target.x, target.y, -1, Qt.LeftButton)
        compare(w.tasks.todoInsertionIndex, 34)
        mouseRelease(stage, target.x, target.y)
        compare(w.rig.todoTitles(), titles.slice(1).concat([titles[0]]))
        tryCompare(w.tasks, "dragRowId", "")
    }

    // A row that joins the list during a drag (added elsewhere, at the top) moves the rows down
    // before the window draws again: the drop index follows the rows where they now stand.
    function test_aRowJoiningDuringADragMovesTheDropIndex() {
        const w = makeWindow("welcome", "home")
        const titles = w.rig.todoTitles()
        const last = todoRow(w, titles[3])
        const first = todoRow(w, titles[0])
        const start = center(last)
        // Just below the first row's middle: above it once the new row has pushed it down.
        const target = first.mapToItem(null, first.width / 2, first.height / 2 + 12)
        mousePress(stage, start.x, start.y)
        mouseMove(stage, start.x, start.y - 20, -1, Qt.LeftButton)
        compare(w.tasks.dragRowId, w.rig.rowId(titles[3]))
        verify(w.tasks.addTask("Water the plants"))
        mouseMove(stage, target.x, target.y, -1, Qt.LeftButton)
        const order = w.rig.todoTitles()
        compare(order.length, 5)
        let expected = order.length
        for (let i = order.length - 1; i >= 0; --i) {
            if (center(todoRow(w, order[i])).y > target.y) expected = i
        }
        compare(w.tasks.todoInsertionIndex, expected)
        mouseRelease(stage, target.x, target.y)
        compare(w.rig.todoTitles().indexOf(titles[3]), expected)
        tryCompare(w.tasks, "dragRowId", "")
    }

    function test_aRecentsRowDroppedIntoTheList() {
        const w = makeWindow("welcome", "home")
        const titles = w.rig.todoTitles()
        const recents = item(w.content, "recentsColumn")
        // The Recents column keys its rows by id; take its first row.
        const lines = []
        function collect(node) {
            for (let i = 0; i < node.children.length; ++i) {
                const child = node.children[i]
                if (child.objectName && child.objectName.indexOf("row:") === 0) lines.push(child)
                collect(child)
            }
        }
        collect(recents)
        verify(lines.length > 0)
        const row = lines[0]
        const second = todoRow(w, titles[1])
        dragRow(row, center(second).x, second.mapToItem(null, 0, 3).y)
        const after = w.rig.todoTitles()
        compare(after.length, 5)
        compare(after[1], row.row.title)
    }

    function test_aCancelledDragLeavesTheOrder() {
        const w = makeWindow("welcome", "home")
        const titles = w.rig.todoTitles()
        const first = todoRow(w, titles[0])
        const last = todoRow(w, titles[3])
        dragRow(first, center(first).x, last.mapToItem(null, 0, last.height + 3).y, true)
        compare(w.rig.todoTitles(), titles)
        compare(w.tasks.dragRowId, "")
        compare(w.tasks.todoInsertionIndex, -1)
        // Released outside the list: nothing moves either.
        dragRow(first, center(first).x + 600, center(first).y + 40)
        compare(w.rig.todoTitles(), titles)
    }

    function test_ctrlNStartsANewTask() {
        const w = makeWindow("welcome", "waiting")
        compare(w.tasks.pageKind, "waiting")
        keySequence("ctrl+n")
        compare(w.tasks.selectionKey, "home")
        const field = item(w.content, "addTaskField")
        tryCompare(field, "activeFocus", true)
        keyClick(Qt.Key_T); keyClick(Qt.Key_E); keyClick(Qt.Key_A)
        keyClick(Qt.Key_Return)
        verify(w.rig.rowId("tea") !== "")
    }

    function test_ctrlCCopiesTheHoveredRow() {
        const w = makeWindow("welcome", "home")
        const title = w.rig.todoTitles()[1]
        const row = todoRow(w, title)
        mouseMove(row, row.width / 2, 10)
        tryCompare(w.tasks, "hoveredRowId", w.rig.rowId(title))
        keySequence("ctrl+c")
        compare(w.rig.copied.split("\n")[0], title)
        // The mark shows, then clears.
        tryCompare(row.row, "isCopied", true)
        tryCompare(row.row, "isCopied", false, 3000)
    }

    function test_pausedLineWithResume() {
        const w = makeWindow("paused", "home")
        const line = item(w.content, "pauseLine")
        verify(line.visible)
        verify(w.tasks.pauseLine.indexOf("Screen Reading paused until ") === 0, w.tasks.pauseLine)
        mouseClick(item(line, "resumeButton"))
        tryCompare(w.tasks, "pauseLine", "")
        tryCompare(line, "visible", false)
    }

    function test_theSidebarEdgeResizesItWithinItsBounds() {
        const w = makeWindow("welcome", "home")
        const edge = item(w.content, "sidebarResizer")
        // The handle is centred on the one-point edge that follows the sidebar.
        const sidebarWidth = () => edge.mapToItem(w.content, edge.width / 2, 0).x - 0.5
        compare(Math.round(sidebarWidth()), 252)
        const drag = (by) => {
            const from = edge.mapToItem(w.content, edge.width / 2, edge.height / 2)
            mousePress(w.content, from.x, from.y)
            mouseMove(w.content, from.x + by / 2, from.y)
            mouseMove(w.content, from.x + by, from.y)
            mouseRelease(w.content, from.x + by, from.y)
            waitForRendering(w.content)
        }
        drag(40)
        compare(Math.round(sidebarWidth()), 292)
        drag(200)
        compare(Math.round(sidebarWidth()), 320)
        drag(-300)
        compare(Math.round(sidebarWidth()), 232)
    }
}
