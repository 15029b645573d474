import QtQuick
import QtTest
import Tarvik

TestCase {
    id: test
    name: "TaskRow"
    width: 600
    height: 400
    when: windowShown
    // A test case is not drawn itself; what the tests click is placed on the window.
    readonly property Item stage: parent

    Component {
        id: rowComponent
        TaskRow {
            width: 560
            title: "Review the pull request"
            summary: "Three comments left on the retry logic."
            ageText: "5m"
            property int expands: 0
            property int opens: 0
            property int todos: 0
            property var renames: []
            property bool acceptRename: true
            renameHandler: function (text) { renames.push(text); return acceptRename }
            onExpand: expands += 1
            onOpen: opens += 1
            onToggleTodo: todos += 1
        }
    }
    Component {
        id: closedRowComponent
        ClosedRowView {
            width: 560
            title: "Call the dentist"
            outcome: "done"
            reversal: "closedElsewhere"
            closer: "Claude"
            property int putBacks: 0
            property int undos: 0
            onPutBack: putBacks += 1
            onUndo: undos += 1
        }
    }
    Component {
        id: descriptionComponent
        TaskDescriptionEditor { width: 400; text: "" }
    }

    function makeRow(properties) {
        Appearance.reducedMotion = true
        const row = createTemporaryObject(rowComponent, stage, properties)
        verify(row)
        waitForRendering(row)
        return row
    }
    function titleOf(row) { return findChild(row, "title") }

    function test_hover_shows_quick_actions() {
        const row = makeRow({})
        const actions = findChild(row, "quickActions")
        mouseMove(stage, stage.width - 1, stage.height - 1)
        tryCompare(row, "isHovering", false)
        compare(actions.visible, false)
        mouseMove(row, 100, 10)
        tryCompare(row, "isHovering", true)
        tryCompare(actions, "visible", true)
        verify(row.showsQuickActions)
        // Opening the row under the pointer gives the place back to the age.
        row.toggle()
        tryCompare(actions, "visible", false)
    }

    function test_single_click_opens_a_found_row() {
        const row = makeRow({})
        mouseClick(titleOf(row), 10, 5)
        tryCompare(row, "isExpanded", true)
        compare(row.expands, 1)
        compare(row.editingTitle, false)
    }

    function test_double_click_renames_a_typed_task_and_a_single_click_does_not() {
        const row = makeRow({ isTypedTask: true })
        mouseClick(titleOf(row), 10, 5)
        tryCompare(row, "isExpanded", true)
        compare(row.editingTitle, false)
        row.toggle()
        tryCompare(row, "isExpanded", false)
        mouseDoubleClickSequence(titleOf(row), 10, 5)
        tryCompare(row, "editingTitle", true)
        wait(Qt.styleHints.mouseDoubleClickInterval + 50)
        compare(row.isExpanded, false, "the double click did not also toggle the row")
    }

    function test_double_click_on_a_found_or_example_title_never_renames() {
        for (const properties of [{ isTypedTask: false }, { isTypedTask: true, isSample: true }]) {
            const row = makeRow(properties)
            mouseDoubleClickSequence(titleOf(row), 10, 5)
            wait(Qt.styleHints.mouseDoubleClickInterval + 50)
            compare(row.editingTitle, false, JSON.stringify(properties))
            row.renameRequest += 1
            compare(row.editingTitle, false, "rename request ignored: " + JSON.stringify(properties))
        }
    }

    function test_refused_rename_keeps_the_editor_and_escape_cancels() {
        const row = makeRow({ isTypedTask: true, acceptRename: false })
        row.renameRequest += 1
        compare(row.editingTitle, true)
        const field = findChild(row, "titleField")
        tryVerify(() => field && field.activeFocus)
        keyClick(Qt.Key_A)
        keyClick(Qt.Key_Return)
        compare(row.renames.length, 1)
        compare(row.editingTitle, true, "a refused title keeps the editor")
        keyClick(Qt.Key_Escape)
        compare(row.editingTitle, false)
        compare(row.renames.length, 1, "cancel saves nothing")
        compare(row.title, "Review the pull request")
    }

    function test_accepted_rename_closes_the_editor_once() {
        const row = makeRow({ isTypedTask: true })
        row.renameRequest += 1
        const field = findChild(row, "titleField")
        tryVerify(() => field && field.activeFocus)
        keyClick(Qt.Key_End)
        keyClick(Qt.Key_S)
        keyClick(Qt.Key_Return)
        compare(row.editingTitle, false)
        compare(row.renames, ["Review the pull requests"])
    }

    function test_example_row_is_grey_inert_and_says_example() {
        const row = makeRow({ isSample: true, isTypedTask: true })
        const label = findChild(row, "exampleLabel")
        verify(label.visible)
        compare(label.text, "EXAMPLE")
        compare(titleOf(row).color, Style.gray)
        compare(findChild(row, "trail").visible, false)
        mouseMove(row, 100, 10)
        tryCompare(row, "isHovering", true)
        compare(findChild(row, "quickActions").visible, false)
    }

    function test_closed_row_put_back_calls_its_action() {
        const closed = createTemporaryObject(closedRowComponent, stage)
        waitForRendering(closed)
        const action = findChild(closed, "closedRowAction")
        compare(action.text, "Put back")
        mouseClick(action)
        compare(closed.putBacks, 1)
        compare(closed.undos, 0)
        compare(closed.closerSentence, "Claude marked Call the dentist done")
    }

    function test_evidence_popover_open_calls_open_and_closes_it() {
        const row = makeRow({ hasOpenCapability: true, evidenceFacts: [{ label: "Seen in", value: "Firefox" }] })
        mouseClick(findChild(row, "whereSeen"))
        compare(row.showsEvidence, true)
        const popup = row.evidencePopup
        tryCompare(popup, "opened", true)
        const open = findChild(popup.contentItem, "evidenceOpen")
        verify(open)
        mouseClick(open)
        compare(row.opens, 1)
        compare(row.showsEvidence, false)
        tryCompare(popup, "visible", false)
    }

    function test_right_click_shows_the_row_menu() {
        const row = makeRow({ menuItems: [{ text: "Copy", action: "copy" }, { divider: true },
                                          { text: "Open", action: "open", enabled: false },
                                          { text: "Stop Tracking", action: "stop", destructive: true }] })
        let chosen = ""
        row.menuChosen.connect(action => chosen = action)
        mouseClick(row, 200, 10, Qt.RightButton)
        const menu = row.rowMenu
        tryCompare(menu, "opened", true)
        compare(menu.count, 4)
        compare(menu.itemAt(2).enabled, false, "an item given as disabled")
        menu.itemAt(0).triggered()
        // Told once the menu has closed, so a choice that changes the row's items finds it shut.
        tryCompare(menu, "visible", false)
        tryVerify(() => chosen === "copy")
    }

    function test_row_menu_keeps_its_items_through_a_garbage_collection() {
        // The menu's items are made in script and held by the menu alone once it has been shown:
        // the collector must not take them while the row stays.
        const row = makeRow({ menuItems: [{ text: "Copy", action: "copy" }, { divider: true },
                                          { text: "Mark Done", action: "done" }] })
        let chosen = ""
        row.menuChosen.connect(action => chosen = action)
        mouseClick(row, 200, 10, Qt.RightButton)
        const menu = row.rowMenu
        tryCompare(menu, "opened", true)
        wait(50)
        menu.close()
        tryCompare(menu, "visible", false)
        wait(50)
        gc()
        wait(50)
        compare(menu.count, 3)
        mouseClick(row, 200, 10, Qt.RightButton)
        tryCompare(menu, "opened", true)
        compare(menu.itemAt(2).text, "Mark Done")
        menu.itemAt(2).triggered()
        tryVerify(() => chosen === "done")
    }

    function test_description_editor_keeps_500_characters() {
        const editor = createTemporaryObject(descriptionComponent, stage)
        const area = findChild(editor, "descriptionArea")
        tryVerify(() => area.activeFocus)
        area.insert(0, "é".repeat(501))
        compare(TextLimit.count(area.text), 500)
        const emoji = "\u{1F600}".repeat(501)
        area.text = emoji
        compare(TextLimit.count(area.text), 500)
        compare(area.text, "\u{1F600}".repeat(500))
    }
}
