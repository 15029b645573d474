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

    // A page built while the one it replaces reports its rows' hover and editors ending re-entered
    // the page's bindings; no case may set that off.
    function init() { failOnWarning(/Binding loop/) }

    function makeWindow(state, page, width, height) {
        const rig = rigs.make(state, page)
        const content = createTemporaryObject(contentComponent, stage, width ? { controller: rig, width: width, height: height || 520 }
                                                                            : { controller: rig })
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

    // The keys of the sidebar lines drawn highlighted, of those the list has made.
    function highlightedLines(list) {
        const keys = []
        for (let i = 0; i < list.count; ++i) {
            const line = list.itemAtIndex(i)
            if (line && line.selected) keys.push(line.selectionKey)
        }
        return JSON.stringify(keys)
    }
    // Each line shows its page, and only the line of the page shown is highlighted, however it
    // was chosen: a click, the arrow keys, an agent, and not lost when a count changes.
    function test_eachSidebarLineShowsItsPage() {
        const w = makeWindow("welcome", "home")
        const list = item(w.content, "sidebarList")
        compare(highlightedLines(list), JSON.stringify(["home"]))
        const expected = { "home": "home", "waiting": "waiting", "later": "later", "logbook": "logbook" }
        let tracks = 0
        for (let i = 0; i < list.count; ++i) {
            list.positionViewAtIndex(i, ListView.Contain)
            const line = list.itemAtIndex(i)
            if (!line || !line.selectable) continue
            mouseClick(line, 30, line.height / 2)
            compare(w.tasks.selectionKey, line.selectionKey)
            compare(highlightedLines(list), JSON.stringify([line.selectionKey]), "clicked")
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

        w.tasks.select("home")
        compare(highlightedLines(list), JSON.stringify(["home"]), "chosen by an agent")
        list.positionViewAtBeginning()
        list.forceActiveFocus()
        keyClick(Qt.Key_Down)
        const below = w.tasks.selectionKey
        verify(below !== "home", "Down left Home")
        compare(highlightedLines(list), JSON.stringify([below]), "Down")
        keyClick(Qt.Key_Down)
        verify(w.tasks.selectionKey !== below, "a second Down moved on from " + below)
        compare(highlightedLines(list), JSON.stringify([w.tasks.selectionKey]), "Down again")
        keyClick(Qt.Key_Up)
        compare(w.tasks.selectionKey, below)
        compare(highlightedLines(list), JSON.stringify([below]), "Up")
        w.tasks.select("logbook")
        compare(highlightedLines(list), JSON.stringify(["logbook"]), "chosen by an agent")
        w.tasks.select("home")
        verify(w.tasks.addTask("Errand"))
        wait(50)
        compare(highlightedLines(list), JSON.stringify(["home"]), "after Home's count changed")
    }

    // The tracks in no area are set apart from the last area's, as a section of their own, and a
    // track's name stands 9 from its dot.
    function test_theTracksInNoAreaAreSetApartFromTheLastArea() {
        const w = makeWindow("welcome", "home", 900, 700)
        const list = item(w.content, "sidebarList")
        const lines = []
        for (let i = 0; i < list.count; ++i) {
            list.positionViewAtIndex(i, ListView.Contain)
            const line = list.itemAtIndex(i)
            lines.push({ kind: line.kind, key: line.lineKey, title: line.title, top: line.y, bottom: line.y + line.height })
            if (line.kind === "track") {
                const dot = item(line, "dot")
                const name = item(line, "name")
                compare(name.x - (dot.mapToItem(line, 0, 0).x + dot.width), 9, line.title)
            }
        }
        const gap = lines.findIndex(line => line.key === "section:tracks")
        verify(gap > 0, "an untitled section header: " + JSON.stringify(lines))
        compare(lines[gap].title, "")
        compare(lines[gap - 1].kind, "track", "after the area's last track")
        compare(lines[gap + 1].kind, "track", "before the first track in no area")
        verify(lines[gap + 1].top - lines[gap - 1].bottom >= 12)
        verify(lines.slice(1, gap).some(line => line.kind === "areaHeader"))
    }

    // A track page opens at its top, its title, situation and progress in view, from whichever
    // page it is opened; the page it is opened from was scrolled to its end.
    function test_aTrackPageOpensAtItsTop_data() {
        return ["home", "waiting", "later", "logbook", "track"].map(from => ({ tag: from, from: from }))
    }
    function test_aTrackPageOpensAtItsTop(data) {
        const w = makeWindow("welcome", "home", 900, 400)
        const sidebar = item(w.content, "sidebarList")
        const tracks = []
        for (let i = 0; i < sidebar.count; ++i) {
            sidebar.positionViewAtIndex(i, ListView.Contain)
            const line = sidebar.itemAtIndex(i)
            if (line && line.selectable && line.kind === "track") tracks.push({ key: line.selectionKey, index: i })
        }
        // The longest track page, and another to come from.
        let longest = null, rows = -1
        for (const track of tracks) {
            w.tasks.select(track.key)
            waitForRendering(w.content)
            const count = item(w.content, "pageList").count
            if (count > rows) { longest = track; rows = count }
        }
        const from = data.from === "track" ? tracks.find(track => track !== longest).key : data.from
        w.tasks.select(from)
        waitForRendering(w.content)
        if (data.from !== "home") {
            item(w.content, "pageList").positionViewAtEnd()
            waitForRendering(w.content)
        }
        sidebar.positionViewAtIndex(longest.index, ListView.Contain)
        const line = sidebar.itemAtIndex(longest.index)
        mouseClick(line, 30, line.height / 2)
        compare(w.tasks.selectionKey, longest.key)
        waitForRendering(w.content)
        const list = item(w.content, "pageList")
        verify(list.contentHeight > list.height, "a page longer than its view: " + rows + " rows")
        const title = item(list, "trackTitle")
        const top = title.mapToItem(list, 0, 0).y
        verify(top >= 0 && top < list.height, "the title stands at " + top + " in the view")
        verify(list.atYBeginning, "the page is at its top")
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

    // The lifted copy starts over the row where the drag began and follows the pointer, wherever
    // the page stands in the window (beside the sidebar, under the toolbar); released, it glides
    // to the row's new place without passing it by more than the spring does.
    function test_theLiftedCopyFollowsThePointer() {
        const w = makeWindow("welcome", "home")
        const titles = w.rig.todoTitles()
        const row = todoRow(w, titles[0])
        const third = todoRow(w, titles[2])
        const start = center(row)
        const origin = row.mapToItem(null, 0, 0)
        mousePress(stage, start.x, start.y)
        for (const [dx, dy] of [[6, 8], [20, 20], [45, 70]]) {
            mouseMove(stage, start.x + dx, start.y + dy, -1, Qt.LeftButton)
            wait(5)
            if (dx < 10 && dy < 10) continue
            const ghost = findChild(w.content, "dragGhost")
            verify(ghost !== null, "no lifted copy after " + dx + "," + dy)
            // Its place before its lift (it grows by 2 % about its middle).
            const place = ghost.parent.mapToItem(null, ghost.x, ghost.y)
            fuzzyCompare(place.x, origin.x + dx, 1, "the copy's left after " + dx + "," + dy)
            fuzzyCompare(place.y, origin.y + dy, 1, "the copy's top after " + dx + "," + dy)
        }
        const ghost = findChild(w.content, "dragGhost")
        const target = third.mapToItem(null, 0, third.height * 0.75)
        mouseMove(stage, start.x, target.y, -1, Qt.LeftButton)
        const from = ghost.y
        const motion = Appearance.reducedMotion
        Appearance.reducedMotion = false
        try {
            mouseRelease(stage, start.x, target.y)
            verify(w.tasks.dragLanding)
            const to = ghost.motion.place.y
            verify(Math.abs(to - from) > 10, "the copy glides from " + from + " to " + to)
            let farthest = 0
            while (w.tasks.dragLanding) {
                farthest = Math.max(farthest, (ghost.y - from) / (to - from))
                wait(5)
            }
            verify(farthest > 0.9, "the copy glided only " + farthest + " of the way")
            verify(farthest < 1.01, "the copy passes its place by " + (farthest - 1) + " of the way")
        } finally {
            Appearance.reducedMotion = motion
        }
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
        // The line is drawn above the row now at that place, and above no other.
        for (let i = 0; i < order.length; ++i) compare(todoRow(w, order[i]).showsInsertion, i === expected, order[i])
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

    // Ctrl+N, or a click in the field, then one task after another: after each Return the
    // field is empty and keeps the keys for the next.
    function test_ctrlNStartsANewTask_data() {
        return [{ tag: "Ctrl+N", page: "waiting" }, { tag: "a click", page: "home" }]
    }
    function test_ctrlNStartsANewTask(data) {
        const w = makeWindow("welcome", data.page)
        compare(w.tasks.pageKind, data.page)
        if (data.tag === "Ctrl+N") {
            keySequence("ctrl+n")
            compare(w.tasks.selectionKey, "home")
        }
        const field = item(w.content, "addTaskField")
        if (data.tag === "a click") mouseClick(field)
        tryCompare(field, "activeFocus", true)
        typeText("tea")
        keyClick(Qt.Key_Return)
        verify(w.rig.rowId("tea") !== "")
        compare(field.text, "")
        wait(50)
        typeText("cake")
        compare(field.text, "cake", "the next keys go to the field")
        keyClick(Qt.Key_Return)
        verify(w.rig.rowId("cake") !== "")
        compare(field.text, "")
        verify(field.activeFocus)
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

    // With Caps Lock on, Ctrl+C is the standard copy's: the hovered row is not copied.
    function test_ctrlCWithCapsLockLeavesTheRow() {
        const w = makeWindow("welcome", "home")
        const title = w.rig.todoTitles()[1]
        const row = todoRow(w, title)
        mouseMove(row, row.width / 2, 10)
        tryCompare(w.tasks, "hoveredRowId", w.rig.rowId(title))
        KeyboardLocks.fixCapsLock(true)
        try {
            keySequence("ctrl+c")
            wait(50)
            compare(w.rig.copied, "")
            verify(!row.row.isCopied)
        } finally {
            KeyboardLocks.fixCapsLock(false)
        }
    }

    // Another window takes the focus: the task window stops being the key window.
    Component {
        id: otherWindowComponent
        Window { width: 120; height: 80; visible: true }
    }
    function focusAnotherWindow() {
        const other = createTemporaryObject(otherWindowComponent, null)
        other.show()
        other.requestActivate()
        tryVerify(() => other.active && !stage.Window.window.active, 3000, "the task window kept the focus")
    }
    function typeText(text) {
        for (const character of text) keyClick(character)
    }
    // A click on the first row of Recents, the To-do list's heading, or another window.
    function leaveEditor(w, how) {
        if (how === "anotherRow") {
            const recents = item(w.content, "recentsColumn")
            tryVerify(() => !isPolishScheduled(recents))
            let line = null
            for (let i = 0; i < recents.count && !line; ++i) {
                const candidate = recents.itemAtIndex(i) ? recents.itemAtIndex(i).children[0] : null
                if (candidate && candidate.kind === "row" && candidate.row.title !== "Call the bank") line = candidate
            }
            verify(line !== null, "Recents lists another row")
            mouseClick(findChild(line.row, "title"), 10, 5)
        } else if (how === "plainArea") {
            mouseClick(item(w.content, "todoColumn").headerItem, 40, 10)
        } else {
            focusAnotherWindow()
        }
    }

    // Nothing typed into a row is lost by clicking elsewhere or leaving the window: the add
    // field adds, the title and description editors save.
    function test_leavingAnEditorCommitsIt_data() {
        const rows = []
        for (const editor of ["add", "title", "description"]) {
            for (const how of ["plainArea", "anotherRow", "anotherWindow"]) rows.push({ tag: editor + " " + how, editor: editor, how: how })
        }
        return rows
    }
    function test_leavingAnEditorCommitsIt(data) {
        Appearance.reducedMotion = true
        const w = makeWindow("welcome", "home")
        stage.Window.window.requestActivate()
        tryVerify(() => stage.Window.window.active)
        if (data.editor === "add") {
            const field = item(w.content, "addTaskField")
            mouseClick(field, 10, field.height / 2)
            tryCompare(field, "activeFocus", true)
            typeText("stamps")
        } else {
            verify(w.tasks.addTask("Call the bank"))
            const row = todoRow(w, "Call the bank").row
            // The add field asks for the focus once on the next turn; the editor takes it after.
            wait(20)
            if (data.editor === "title") {
                row.editingTitle = true
                const titleField = findChild(row, "titleField")
                tryCompare(titleField, "activeFocus", true)
                keyClick(Qt.Key_End)
                typeText("er")
            } else {
                row.toggle()
                tryCompare(row, "revealed", 1)
                row.editingDescription = true
                const area = findChild(row, "descriptionArea")
                tryCompare(area, "activeFocus", true)
                typeText("ticket")
            }
        }
        leaveEditor(w, data.how)
        if (data.editor === "add") verify(w.rig.rowId("stamps") !== "", "the task was added")
        else if (data.editor === "title") verify(w.rig.rowId("Call the banker") !== "", "the title was saved")
        else compare(w.rig.rowDescription("Call the bank"), "ticket")
        stage.Window.window.requestActivate()
        tryVerify(() => stage.Window.window.active)
    }

    // A page change that takes the row down, with no click to commit first (a key, the window's
    // own choice), still keeps what was typed.
    function test_anEditorTakenDownWithItsRowKeepsTheText_data() {
        return [{ tag: "title", editor: "title" }, { tag: "description", editor: "description" }]
    }
    function test_anEditorTakenDownWithItsRowKeepsTheText(data) {
        Appearance.reducedMotion = true
        const w = makeWindow("welcome", "home")
        verify(w.tasks.addTask("Call the bank"))
        const row = todoRow(w, "Call the bank").row
        wait(20)
        if (data.editor === "title") {
            row.editingTitle = true
            const titleField = findChild(row, "titleField")
            tryCompare(titleField, "activeFocus", true)
            keyClick(Qt.Key_End)
            typeText("er")
        } else {
            row.toggle()
            tryCompare(row, "revealed", 1)
            row.editingDescription = true
            const area = findChild(row, "descriptionArea")
            tryCompare(area, "activeFocus", true)
            typeText("ticket")
        }
        w.tasks.select("waiting")
        compare(w.tasks.pageKind, "waiting")
        if (data.editor === "title") tryVerify(() => w.rig.rowId("Call the banker") !== "", 2000, "the title was kept")
        else tryVerify(() => w.rig.rowDescription("Call the bank") === "ticket", 2000, "the description was kept")
    }

    // A list gives the view of a row scrolled out of reach to another row: what was typed in the
    // row's editor is saved for that row, and the view shows nothing of it to the other row: no
    // editor, not open, not hovered, and no rename started by the other row's own count.
    // As a person scrolls: a view that goes out of reach is kept for the next row that comes.
    function scrollStepwise(list, down) {
        while (down ? !list.atYEnd : !list.atYBeginning) {
            list.contentY = down ? Math.min(list.contentY + 30, list.contentHeight - list.height + list.originY + list.bottomMargin)
                                 : Math.max(list.contentY - 30, list.originY - list.topMargin)
            tryVerify(() => !isPolishScheduled(list))
        }
    }
    // The place in the list of the line whose view is `row`, which must be one.
    function placeShownBy(list, row) {
        for (let i = 0; i < list.count; ++i) {
            const holder = list.itemAtIndex(i)
            if (holder && holder.line.row === row) return i
        }
        fail("the row's view was given to no row")
    }
    function test_aReusedRowViewCarriesNothingOfItsRow_data() {
        return [{ tag: "title", editor: "title" }, { tag: "description", editor: "description" }]
    }
    function test_aReusedRowViewCarriesNothingOfItsRow(data) {
        Appearance.reducedMotion = true
        const w = makeWindow("welcome", "home", 1100, 400)
        for (let n = 1; n <= 30; ++n) verify(w.tasks.addTask("Errand " + n))
        wait(20)
        const list = item(w.content, "todoColumn")
        // A rename asked and cancelled leaves the row's count raised.
        const asked = todoRow(w, "Errand 29").row
        w.tasks.rowAction(w.rig.rowId("Errand 29"), "rename")
        tryCompare(asked, "editingTitle", true)
        keyClick(Qt.Key_Escape)
        compare(asked.editingTitle, false)

        const row = todoRow(w, "Errand 30").row
        const id = w.rig.rowId("Errand 30")
        mouseMove(row, row.width / 2, 10)
        tryCompare(w.tasks, "hoveredRowId", id)
        if (data.editor === "title") {
            row.editingTitle = true
            tryCompare(findChild(row, "titleField"), "activeFocus", true)
            keyClick(Qt.Key_End)
            typeText("er")
        } else {
            row.toggle()
            tryCompare(row, "revealed", 1)
            row.editingDescription = true
            tryCompare(findChild(row, "descriptionArea"), "activeFocus", true)
            typeText("ticket")
        }

        scrollStepwise(list, true)
        if (data.editor === "title") tryVerify(() => w.rig.rowId("Errand 30er") !== "", 2000, "the title was kept")
        else tryVerify(() => w.rig.rowDescription("Errand 30") === "ticket", 2000, "the description was kept")
        tryVerify(() => w.tasks.hoveredRowId !== id, 2000, "the row went and stayed hovered")
        const reused = list.itemAtIndex(placeShownBy(list, row)).line
        verify(reused.rowId !== id)
        compare(row.rowId, reused.rowId)
        compare(row.editingTitle, false)
        compare(row.editingDescription, false)
        compare(row.isExpanded, false)
        compare(row.revealed, 0)
        tryVerify(() => findChild(row, "titleField") === null && findChild(row, "descriptionArea") === null, 2000, "an editor stayed")

        scrollStepwise(list, false)
        for (let i = 0; i < list.count; ++i) {
            const holder = list.itemAtIndex(i)
            if (!holder || holder.line.kind !== "row") continue
            verify(!holder.line.row.isEditing, holder.line.row.title + " is being edited")
            compare(holder.line.row.isExpanded, false, holder.line.row.title)
        }
    }

    // A row's menu items and where-seen facts, as given to its view and as the menu and the card
    // draw them, divider by divider and label then value.
    function itemTexts(items) { return JSON.stringify((items || []).map(entry => entry.divider ? "-" : entry.text)) }
    function factTexts(facts) { return JSON.stringify((facts || []).map(fact => fact.label).concat((facts || []).map(fact => fact.value))) }
    function rightClickedMenu(row) {
        mouseClick(row, 200, 10, Qt.RightButton)
        tryVerify(() => row.rowMenu && row.rowMenu.opened, 2000, "the menu never opened")
        const drawn = []
        for (let i = 0; i < row.rowMenu.count; ++i) drawn.push(row.rowMenu.itemAt(i).text || "-")
        row.rowMenu.close()
        tryVerify(() => !row.rowMenu.visible)
        return JSON.stringify(drawn)
    }
    function shownCard(row) {
        mouseClick(findChild(row, "whereSeen"))
        tryVerify(() => row.evidencePopup && row.evidencePopup.opened, 2000, "the card never opened")
        let drawn = null
        function findFacts(node) {
            for (let i = 0; i < node.children.length && !drawn; ++i) {
                const child = node.children[i]
                if (child.columns !== 2) { findFacts(child); continue }
                drawn = []
                for (let j = 0; j < child.children.length; ++j)
                    if (child.children[j].text !== undefined) drawn.push(child.children[j].text)
            }
        }
        findFacts(row.evidencePopup.contentItem)
        verify(drawn !== null, "the card shows no facts")
        row.showsEvidence = false
        tryVerify(() => !row.evidencePopup.visible)
        return JSON.stringify(drawn)
    }
    // The view of a row that showed its menu, its card, both or neither, given to another row as
    // the list scrolls, shows that row's menu and card: those it holds at once, the next time
    // they are asked, and after the row is listed under another track.
    function test_aReusedRowViewShowsItsNewRowsMenuAndCard_data() {
        return [
            { tag: "menu", menu: true },
            { tag: "card", card: true },
            { tag: "both", menu: true, card: true },
            { tag: "neither" },
        ]
    }
    function test_aReusedRowViewShowsItsNewRowsMenuAndCard(data) {
        Appearance.reducedMotion = true
        const w = makeWindow("welcome", "home", 1100, 400)
        for (let n = 1; n <= 30; ++n) verify(w.tasks.addTask("Errand " + n))
        wait(20)
        const list = item(w.content, "todoColumn")
        tryVerify(() => !isPolishScheduled(list))
        // The last row, one of the welcome's; its view goes to an errand as the list scrolls back.
        scrollStepwise(list, true)
        const first = list.itemAtIndex(list.count - 1).line
        const row = first.row
        const firstMenu = itemTexts(first.model.menuItems)
        const firstFacts = factTexts(first.model.evidenceFacts)
        if (data.menu) compare(rightClickedMenu(row), firstMenu, "the first row's menu")
        if (data.card) compare(shownCard(row), firstFacts, "the first row's card")

        scrollStepwise(list, false)
        const place = placeShownBy(list, row)
        const reused = list.itemAtIndex(place).line
        list.positionViewAtIndex(place, ListView.Center)
        tryVerify(() => !isPolishScheduled(list))
        // Each differs from the first row's, or the view showing the first row's passes.
        verify(itemTexts(reused.model.menuItems) !== firstMenu, reused.model.title + " has the first row's menu")
        verify(factTexts(reused.model.evidenceFacts) !== firstFacts, reused.model.title + " has the first row's facts")
        if (row.menuAsked) compare(itemTexts(row.menuItems), itemTexts(reused.model.menuItems), "menu items held")
        if (row.evidencePopup) compare(factTexts(row.evidenceFacts), factTexts(reused.model.evidenceFacts), "facts held")
        compare(rightClickedMenu(row), itemTexts(reused.model.menuItems), "menu")
        compare(shownCard(row), factTexts(reused.model.evidenceFacts), "card")

        const menu = itemTexts(reused.model.menuItems)
        verify(w.rig.listUnder(reused.model.title, "Blog redesign"))
        tryVerify(() => itemTexts(reused.model.menuItems) !== menu, 2000, "the row's menu is unchanged under another track")
        compare(itemTexts(row.menuItems), itemTexts(reused.model.menuItems), "menu items held under another track")
        compare(rightClickedMenu(row), itemTexts(reused.model.menuItems), "menu under another track")
        compare(shownCard(row), factTexts(reused.model.evidenceFacts), "card under another track")
    }

    // A view the list puts aside keeps its place and is only no longer drawn: hidden too, or its
    // controls stay in the accessibility tree over the rows that came after it (a row marked done
    // and put back with Undo left its closed line's Undo there, in front of the row).
    function test_aViewPutAsideIsHidden() {
        const w = makeWindow("welcome", "home")
        const list = item(w.content, "todoColumn")
        const id = w.rig.rowId(w.rig.todoTitles()[0])
        w.tasks.rowAction(id, "markDone")
        tryVerify(() => findChild(w.content, "closed:closed:" + id) !== null, 2000, "the row closed in its place")
        w.tasks.undo(id)
        tryVerify(() => findChild(w.content, "row:" + id) !== null && !isPolishScheduled(list), 2000, "Undo put the row back")
        let putAside = 0
        for (let i = 0; i < list.contentItem.children.length; ++i) {
            const holder = list.contentItem.children[i]
            if (!holder.line || list.itemAtIndex(holder.index) === holder) continue
            putAside += 1
            verify(!holder.line.visible, holder.line.objectName + " was put aside and still shows")
        }
        verify(putAside > 0, "no view was put aside")
    }

    // A single click on a typed task's title waits the double-click time before it opens the
    // row: a view given to another row meanwhile opens neither row.
    function test_aClickWaitingOnAViewPutAsideOpensNoRow() {
        const w = makeWindow("welcome", "home", 1100, 400)
        for (let n = 1; n <= 30; ++n) verify(w.tasks.addTask("Errand " + n))
        wait(20)
        const list = item(w.content, "todoColumn")
        const row = todoRow(w, "Errand 30").row
        const id = w.rig.rowId("Errand 30")
        verify(row.isTypedTask)
        const title = findChild(row, "title")
        mouseClick(title, 5, title.height / 2)
        while (!list.atYEnd) {
            list.contentY = Math.min(list.contentY + 60, list.contentHeight - list.height + list.originY + list.bottomMargin)
            tryVerify(() => !isPolishScheduled(list))
        }
        let reused = null
        for (let i = 0; i < list.count && !reused; ++i) {
            const holder = list.itemAtIndex(i)
            if (holder && holder.line.row === row) reused = holder.line
        }
        verify(reused !== null, "the row's view was not given to another row")
        verify(reused.rowId !== id)
        wait(Qt.styleHints.mouseDoubleClickInterval + 200)
        compare(row.isExpanded, false, "the view's new row " + row.title + " opened by the click on Errand 30")
    }

    // A click inside an editor's own box commits nothing: the add field's hint, the description
    // editor's Cancel.
    function test_aClickInsideAnEditorCommitsNothing() {
        Appearance.reducedMotion = true
        const w = makeWindow("welcome", "home")
        const field = item(w.content, "addTaskField")
        mouseClick(field, 10, field.height / 2)
        tryCompare(field, "activeFocus", true)
        typeText("stamps")
        mouseClick(field.parent, field.parent.width - 12, field.parent.height / 2)
        compare(w.rig.rowId("stamps"), "")
        compare(field.text, "stamps")
        keyClick(Qt.Key_Escape)

        verify(w.tasks.addTask("Call the bank"))
        const row = todoRow(w, "Call the bank").row
        wait(20)
        row.toggle()
        tryCompare(row, "revealed", 1)
        row.editingDescription = true
        const area = findChild(row, "descriptionArea")
        tryCompare(area, "activeFocus", true)
        typeText("ticket")
        mouseClick(findChild(row, "descriptionCancel"))
        compare(row.editingDescription, false)
        compare(w.rig.rowDescription("Call the bank"), "")
    }

    // The area's only row outside a track, marked done on the area's page: the page says "Track
    // closed" and keeps the row closed in its place; its Undo brings the row and the page back.
    function test_aTrackThatGoesLeavesItsPageWithTheClosedRows() {
        const w = makeWindow("welcome", "track:area-a1")
        compare(w.tasks.pageKind, "track")
        const id = w.rig.rowId("Review PR #312: capture retry backoff")
        w.tasks.rowAction(id, "markDone")
        compare(w.tasks.pageKind, "trackClosed")
        compare(w.tasks.selectionKey, "track:area-a1")
        tryVerify(() => findChild(w.content, "trackClosedTitle") !== null && findChild(w.content, "trackClosedTitle").visible)
        let closed = null
        tryVerify(() => (closed = findChild(w.content, "closed:closed:" + id)) !== null, 2000, "the closed row stays")
        const undo = findChild(closed, "closedRowAction")
        compare(undo.text, "Undo")
        mouseClick(undo)
        tryCompare(w.tasks, "pageKind", "track")
    }

    // A track's title wraps onto further lines rather than running off a narrow page.
    function test_aLongTrackTitleWraps() {
        const w = makeWindow("welcome", "home")
        w.content.width = 760
        const longName = "Ship the notarized build of Tarvik with the release notes and feedback fixes"
        verify(w.tasks.endNameEdit("track:e1", w.rig.workstreamName("e1"), longName, false))
        w.tasks.select(w.rig.trackPage("Ship Tarvik 0.4"))
        compare(w.tasks.pageKind, "track")
        let title = null
        tryVerify(() => (title = findChild(w.content, "trackTitle")) !== null && title.text === longName)
        const page = item(w.content, "pageList")
        verify(title.lineCount > 1, "lines: " + title.lineCount)
        verify(title.mapToItem(page, title.width, 0).x <= page.width, "the title stays on the page")
    }

    // The rows under "Logged" lie one against the next, each after the first under a divider.
    function test_loggedRowsLieAgainstEachOther() {
        const w = makeWindow("welcome", "home")
        w.tasks.select(w.rig.trackPage("Ship Tarvik 0.4"))
        const list = item(w.content, "pageList")
        tryVerify(() => { list.forceLayout(); return list.count > 4 && list.itemAtIndex(list.count - 1) !== null }, 2000, "the page listed its lines")
        const lines = []
        for (let i = 0; i < list.count; ++i) lines.push(list.itemAtIndex(i).children[0])
        const logged = lines.findIndex(line => line.kind === "section" && line.model.lineText === "Logged")
        verify(logged >= 0)
        const settled = lines.filter(line => line.kind === "settled")
        compare(settled.length, 2)
        compare(settled[0].model.dividerAbove, false)
        compare(settled[1].model.dividerAbove, true)
        // What the lines draw: the settled rows themselves.
        const first = settled[0].row.mapToItem(list.contentItem, 0, 0).y
        const second = settled[1].row.mapToItem(list.contentItem, 0, 0).y
        compare(second, first + settled[0].row.height)
    }

    // With the chat column open, "Updates every 10 min" stays over the task list.
    function test_theUpdatesPillStaysOverTheList() {
        const w = makeWindow("chat", "home")
        const pill = item(w.content, "updatesCadence")
        verify(pill.visible)
        const right = pill.mapToItem(w.content, pill.width, 0).x
        verify(right <= w.content.width - w.rig.chatColumnWidth, "the pill ends at " + right)
    }

    // At the window's narrowest with the chat open the column gives way to its minimum, so the
    // whole composer, its send button included, stays inside the window; widened again, the
    // column takes its remembered width back.
    function test_theChatColumnIsWholeAtTheNarrowestWindow() {
        const w = makeWindow("chat", "home", 1060)
        const slot = item(w.content, "chatColumnSlot")
        const send = item(w.content, "sendButton")
        tryVerify(() => !isPolishScheduled(item(w.content, "tasksSplit")))
        const right = send.mapToItem(w.content, send.width, 0).x
        verify(right <= w.content.width, "the send button ends at " + right + " of " + w.content.width)
        compare(slot.mapToItem(w.content, slot.width, 0).x, w.content.width)
        compare(slot.width, 300)
        w.content.width = 1300
        tryCompare(slot, "width", w.rig.chatColumnWidth)
        compare(slot.mapToItem(w.content, slot.width, 0).x, w.content.width)
    }

    // The main menu's tooltip would lie over the open menu: it stays away while the menu is open
    // and comes back under the pointer once it has closed.
    function test_theMainMenusTooltipStaysAwayWhileItsMenuIsOpen() {
        AppCommands.hasTray = false
        try {
            const w = makeWindow("welcome", "home")
            const button = item(w.content, "applicationMenu")
            const menu = item(w.content, "applicationMenuPopup")
            mouseMove(button, button.width / 2, button.height / 2)
            tryVerify(() => button.showsHelp, 3000, "the tooltip shows under the pointer")
            mouseClick(button)
            tryCompare(menu, "visible", true)
            verify(!button.showsHelp)
            wait(800)
            verify(!button.showsHelp, "the tooltip came back over the open menu")
            menu.close()
            tryCompare(menu, "visible", false)
            mouseMove(button, button.width / 2 + 1, button.height / 2)
            tryVerify(() => button.showsHelp, 3000, "the tooltip shows again")
        } finally {
            AppCommands.hasTray = true
        }
    }

    // The tool bar's buttons that open a pop-up, and a choice of it where it has choices.
    Component { id: showsSpy; SignalSpy { signalName: "aboutToShow" } }
    function test_theSecondPressOfAToolbarButtonClosesWhatItOpened_data() {
        return [
            { tag: "updates pill", button: "updatesCadence", popup: "updatesCadencePopup", choice: "" },
            { tag: "main menu", button: "applicationMenu", popup: "applicationMenuPopup", choice: "Tarvik Help" }
        ]
    }
    // Pressed again, with the pointer or by a screen reader, the button closes it and it stays
    // closed; Escape, a press elsewhere and a choice still close it.
    function test_theSecondPressOfAToolbarButtonClosesWhatItOpened(data) {
        AppCommands.hasTray = false
        try {
            const w = makeWindow("welcome", "home")
            const button = item(w.content, data.button)
            const popup = item(w.content, data.popup)
            const shows = createTemporaryObject(showsSpy, test, { target: popup })
            const open = function () {
                mouseClick(button)
                tryCompare(popup, "opened", true)
            }
            open()
            mouseClick(button)
            tryCompare(popup, "visible", false)
            wait(100)
            compare(popup.visible, false, "it opened again")
            compare(shows.count, 1, "it opened again")

            button.Accessible.pressAction()
            tryCompare(popup, "opened", true)
            button.Accessible.pressAction()
            tryCompare(popup, "visible", false)

            open()
            keyClick(Qt.Key_Escape)
            tryCompare(popup, "visible", false)
            open()
            mouseClick(w.content, w.content.width / 2, w.content.height - 4)
            tryCompare(popup, "visible", false)
            if (data.choice !== "") {
                open()
                waitForRendering(popup.contentItem)
                let choice = null
                for (let i = 0; i < popup.count; ++i) if (popup.itemAt(i).text === data.choice) choice = popup.itemAt(i)
                verify(choice, data.choice)
                mouseClick(choice)
                tryCompare(popup, "visible", false)
            }
        } finally {
            AppCommands.hasTray = true
        }
    }

    // An area closes and opens with motion: the lines under it glide to their new places.
    Component {
        id: transitionSpy
        SignalSpy { signalName: "runningChanged" }
    }
    // Every place an item is put at, in order.
    Component {
        id: placesSeen
        Connections {
            property var places: []
            function onYChanged() { places.push(target.y) }
        }
    }
    function test_anAreaClosesAndOpensWithMotion() {
        Appearance.reducedMotion = false
        const w = makeWindow("welcome", "home")
        const list = item(w.content, "sidebarList")
        const waiting = () => findChild(w.content, "sidebar:waiting")
        const open = waiting().y
        // The lines below are carried by the list's transition through the places between, rather
        // than put in place at once. How far one frame carries them depends on how busy the
        // machine is, so what is waited for is the transition's end, then what it passed through.
        const moves = createTemporaryObject(transitionSpy, test, { target: list.displaced })
        const places = createTemporaryObject(placesSeen, test, { target: waiting() })
        const between = (from, to) => places.places.some(y => Math.min(from, to) < y && y < Math.max(from, to))
        // The closed area is remembered: the next test must find it open.
        try {
            w.tasks.setAreaOpen("a1", false)
            tryVerify(() => moves.count >= 2 && !list.displaced.running, 10000, "the lines below rose without a transition")
            const closed = waiting().y
            verify(closed < open - 28, "the line below stays at " + closed + " from " + open)
            verify(between(open, closed), "the line below jumped: " + JSON.stringify(places.places))
            moves.clear()
            places.places = []
            w.tasks.setAreaOpen("a1", true)
            tryVerify(() => moves.count >= 2 && !list.displaced.running, 10000, "the lines below fell without a transition")
            compare(waiting().y, open)
            verify(between(closed, open), "the line below jumped: " + JSON.stringify(places.places))
        } finally {
            w.tasks.setAreaOpen("a1", true)
        }
    }

    // The add field's counter keeps its digits of equal width.
    function test_theAddFieldsCounterHasEqualWidthDigits() {
        const w = makeWindow("welcome", "home")
        const field = item(w.content, "addTaskField")
        verify(item(w.content, "addTaskKeyCap").visible)
        field.forceActiveFocus()
        keyClick(Qt.Key_A)
        const counter = item(w.content, "addTaskCounter")
        tryVerify(() => counter.visible)
        verify(!item(w.content, "addTaskKeyCap").visible)
        compare(counter.text, "1/100")
        verify(counter.digitWidth > 0)
        keyClick(Qt.Key_Escape)
    }

    // The lines of a list whose objects are named for their rows, in list order.
    function rowLines(list) {
        tryVerify(() => !isPolishScheduled(list))
        const lines = []
        for (let i = 0; i < list.count; ++i) {
            list.positionViewAtIndex(i, ListView.Contain)
            const holder = list.itemAtIndex(i)
            const line = holder ? (holder.kind !== undefined ? holder : holder.children[0]) : null
            if (line && line.kind === "row") lines.push(line)
        }
        return lines
    }

    // A row listed under a second track stands in Recents once under each; the breadcrumb and
    // the menu's "Show" of the second line open the second track, not the first that holds it.
    function test_showTrackOpensTheListedTrack_data() {
        return [{ tag: "breadcrumb", how: "breadcrumb" }, { tag: "menu", how: "menu" }]
    }
    function test_showTrackOpensTheListedTrack(data) {
        const w = makeWindow("welcome", "home")
        const recents = item(w.content, "recentsColumn")
        const first = rowLines(recents).find(line => line.row.trackIsWorkstream)
        verify(first, "Recents shows a row of a track")
        const title = first.row.title
        const tracks = ["Ship Tarvik 0.4", "Renew passport", "Blog redesign", "September tax filing"]
        const other = tracks.find(track => track !== first.row.trackTitle)
        verify(w.rig.listUnder(title, other))
        let lines = []
        tryVerify(() => (lines = rowLines(recents).filter(line => line.row.title === title)).length === 2, 2000, "listed twice")
        const second = lines[1]
        verify(second.row.trackTitle !== lines[0].row.trackTitle)
        const expected = w.rig.trackPage(second.row.trackTitle)
        verify(expected !== "")
        if (data.how === "breadcrumb") {
            mouseClick(findChild(second.row, "crumbLabel"), 5, 3)
        } else {
            second.row.menuChosen("showTrack")
        }
        compare(w.tasks.selectionKey, expected)
    }

    // A hovered row that another application closes leaves the screen: it is no longer hovered,
    // and Ctrl+C copies nothing.
    function test_aRowClosedElsewhereIsNoLongerHovered() {
        const w = makeWindow("welcome", "home")
        const title = w.rig.todoTitles()[1]
        const row = todoRow(w, title)
        mouseMove(row, row.width / 2, 10)
        tryCompare(w.tasks, "hoveredRowId", w.rig.rowId(title))
        const id = w.rig.rowId(title)
        verify(w.rig.closeElsewhere(title, "Claude Code"))
        tryVerify(() => findChild(w.content, "closed:closed:" + id) !== null, 2000, "the closed row takes its place")
        tryCompare(w.tasks, "hoveredRowId", "")
        keySequence("ctrl+c")
        compare(w.rig.copied, "")
    }

    // Return or Escape in a row's title editor gives the keys back to the list holding the row.
    function test_theTitleEditorGivesTheKeysBackToTheList_data() {
        return [{ tag: "Return", key: Qt.Key_Return, title: "Call the banker" }, { tag: "Escape", key: Qt.Key_Escape, title: "Call the bank" }]
    }
    function test_theTitleEditorGivesTheKeysBackToTheList(data) {
        Appearance.reducedMotion = true
        const w = makeWindow("welcome", "home")
        verify(w.tasks.addTask("Call the bank"))
        const row = todoRow(w, "Call the bank").row
        wait(20)
        row.editingTitle = true
        const field = findChild(row, "titleField")
        tryCompare(field, "activeFocus", true)
        keyClick(Qt.Key_End)
        typeText("er")
        keyClick(data.key)
        compare(row.editingTitle, false)
        verify(w.rig.rowId(data.title) !== "")
        tryCompare(item(w.content, "todoColumn"), "activeFocus", true)
    }

    // The add-task field keeps 4 points between it and the first To-do row.
    function test_theAddFieldKeepsFourPointsBelowIt() {
        const w = makeWindow("welcome", "home")
        const box = item(w.content, "addTaskBox")
        const first = todoRow(w, w.rig.todoTitles()[0])
        compare(first.mapToItem(null, 0, 0).y - box.mapToItem(null, 0, box.height).y, 4)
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
