import QtQuick
import QtQuick.Controls
import QtTest
import Tarvik

TestCase {
    id: test
    name: "HomeGuidance"
    width: 900
    height: 700
    when: windowShown
    readonly property Item stage: parent

    Component { id: barComponent; FirstRunStepBar { width: 820; line: "Nothing to do. Keep working, and rows come here." } }
    Component {
        id: cardComponent
        LoginReminderCard {
            width: 640
            property var switches: []
            property int closes: 0
            onSwitched: on => switches.push(on)
            onClosed: closes += 1
        }
    }
    Component {
        id: sheetComponent
        ContactAskSheet {
            property var sent: []
            property int notNows: 0
            property int declines: 0
            onSend: (name, email, use, wantsUpdates) => sent.push([name, email, use, wantsUpdates])
            onNotNow: notNows += 1
            onDecline: declines += 1
        }
    }
    Component {
        id: noticeComponent
        AssistantNoticeLine {
            width: 640
            property int fixes: 0
            onFix: fixes += 1
        }
    }
    Component {
        id: pageComponent
        FirstRunHomePage {
            width: 820
            property int toggles: 0
            onToggleExamples: toggles += 1
        }
    }

    function make(component, properties) {
        Appearance.reducedMotion = true
        const item = createTemporaryObject(component, stage, properties || {})
        verify(item)
        waitForRendering(item)
        return item
    }
    // Colours as drawn: a text's colour keeps 8 bits a channel.
    function sameColor(a, b) { return String(a) === String(b) }
    function columnsOf(bar) {
        const repeater = findChild(bar, "columns")
        const columns = []
        for (let i = 0; i < repeater.count; ++i) columns.push(repeater.itemAt(i))
        return columns
    }

    function test_step_bar_for_each_stage_data() {
        return [
            { tag: "guide just started", worked: false, note: false,
              hints: ["Done", "Starting", "In about 10 min", "Usually within an hour", "After a few days"],
              progress: ["done", "current", "later", "later", "later"] },
            { tag: "assistant has worked", worked: true, note: false,
              hints: ["Done", "Started", "In about 10 min", "Usually within an hour", "After a few days"],
              progress: ["done", "done", "current", "later", "later"] },
            { tag: "first note written", worked: true, note: true,
              hints: ["Done", "Started", "Written", "Usually within an hour", "After a few days"],
              progress: ["done", "done", "done", "current", "later"] },
        ]
    }
    function test_step_bar_for_each_stage(data) {
        const bar = make(barComponent, { steps: HomeGuidance.steps(data.worked, data.note) })
        const columns = columnsOf(bar)
        compare(columns.length, 5)
        for (let i = 0; i < 5; ++i) {
            const column = columns[i]
            compare(findChild(column, "label").text, ["Set up", "Reading", "First note", "First row", "Tracks"][i])
            compare(findChild(column, "hint").text, data.hints[i])
            compare(column.step.progress, data.progress[i])
            const connector = findChild(column, "connector")
            compare(connector.visible, i < 4, "only the last column has no connector")
            // A connector turns to the accent stroke exactly when its own step is done.
            compare(sameColor(connector.color, Style.accentSurfaceStroke), data.progress[i] === "done")
            // From 24 after the column's leading edge to 4 before its content's end, the column's
            // 10 points of trailing padding outside it.
            compare(connector.x, 24)
            compare(connector.x + connector.width, column.width - 10 - 4)
            compare(sameColor(findChild(column, "hint").color, Style.accentLabel), data.progress[i] === "current")
        }
        // The note step's card: dashed and captioned until the note is written.
        const note = columns[2]
        compare(findChild(note, "caption").visible, !data.note)
        compare(findChild(note, "noteOutline").dashed, !data.note)
        compare(findChild(note, "picture").opacity, data.note ? 1 : 0.75)
        // Steps without a sketch show only node, label and hint.
        verify(!findChild(columns[0], "picture").parent.visible)
        compare(findChild(columns[3], "caption").text, "Promises you'd forget")
        compare(findChild(bar, "line").text, "Nothing to do. Keep working, and rows come here.")
    }

    function test_a_bar_of_one_step_has_no_line() {
        const bar = make(barComponent, { steps: [HomeGuidance.steps(false, false)[0]] })
        const columns = columnsOf(bar)
        compare(columns.length, 1)
        verify(!findChild(columns[0], "connector").visible)
    }

    function test_reminder_card_switch_and_close() {
        const card = make(cardComponent, { moment: "newLoginSession" })
        compare(findChild(card, "subtitle").text, "It did not start with your computer today. Keep it always on for a complete list.")
        compare(findChild(card, "pet").mood, "content")
        const toggle = findChild(card, "loginSwitch")
        compare(toggle.Accessible.name, "Tarvik can't notice tasks while it is closed")
        mouseClick(toggle)
        compare(card.switches, [true])
        // The switch shows what it is given, not what was clicked.
        verify(!toggle.checked)
        card.isOn = true
        verify(toggle.checked)
        compare(findChild(card, "subtitle").text, "Tarvik will open when you log in.")
        compare(findChild(card, "pet").mood, "celebrating")
        mouseClick(toggle)
        compare(card.switches, [true, false])

        const close = findChild(card, "closeButton")
        compare(close.Accessible.name, "Not Now")
        compare(close.tooltip, "Not Now")
        mouseClick(close)
        compare(card.closes, 1)
    }

    function test_reminder_card_list_filled() {
        const card = make(cardComponent, { moment: "listFilled" })
        compare(findChild(card, "subtitle").text, "Keep it always on for a complete list.")
    }

    // At the task window's narrowest the bar is about 508 wide: each sketch keeps to its column
    // (at most 112 or 124 wide, narrower when the column is), and draws nothing past it.
    function test_sketches_keep_to_their_columns_data() {
        return [
            { tag: "narrowest window", width: 508, widths: [-1, -1, -1] },
            { tag: "default", width: 820, widths: [112, 124, 112] },
        ]
    }
    function test_sketches_keep_to_their_columns(data) {
        const bar = make(barComponent, { width: data.width, steps: HomeGuidance.steps(true, false) })
        const columns = columnsOf(bar)
        for (let i = 2; i < 5; ++i) {
            const column = columns[i]
            const picture = findChild(column, "picture")
            const drawn = picture.children[0].item
            verify(drawn.width <= picture.width + 0.5, "sketch " + i + " draws " + drawn.width + " in " + picture.width)
            verify(picture.mapToItem(bar, picture.width, 0).x <= column.mapToItem(bar, column.width - 10, 0).x + 0.5,
                   "sketch " + i + " ends inside its column")
            if (data.widths[i - 2] > 0) compare(picture.width, data.widths[i - 2])
            else verify(picture.width < 112)
            // The hint's digits take cells of one width.
            verify(findChild(column, "hint").digitWidth > 0)
        }
        // The tracks sketch cuts its names inside its box.
        const tracks = findChild(columns[4], "picture").children[0].item
        const names = []
        const collect = node => {
            for (let i = 0; i < node.children.length; ++i) {
                const child = node.children[i]
                if (child.objectName === "sketchTrackName") names.push(child)
                collect(child)
            }
        }
        collect(tracks)
        verify(names.length >= 3)
        for (const name of names) verify(name.mapToItem(tracks, name.width, 0).x <= tracks.width + 0.5, name.text)
    }

    // The updates box draws its own tick, in the middle of the box.
    function test_the_updates_tick_is_centred() {
        const sheet = make(sheetComponent, { variant: "setup" })
        const box = findChild(sheet, "updatesBoxIndicator")
        const tick = findChild(sheet, "updatesBoxTick")
        verify(box && tick && tick.visible)
        const middle = tick.mapToItem(box, tick.width / 2, tick.height / 2)
        compare(middle.x, box.width / 2)
        compare(middle.y, box.height / 2)
        tryCompare(tick, "status", Image.Ready)
        waitForRendering(box)
        // The inked part of the tick, light on the box's fill, is centred within a pixel and a half.
        const picture = grabImage(box)
        let left = box.width, right = -1, top = box.height, bottom = -1
        for (let y = 0; y < box.height; ++y) {
            for (let x = 0; x < box.width; ++x) {
                const p = picture.pixel(x, y)
                if (p.r > 0.8 && p.g > 0.8 && p.b > 0.8) {
                    left = Math.min(left, x); right = Math.max(right, x)
                    top = Math.min(top, y); bottom = Math.max(bottom, y)
                }
            }
        }
        verify(right >= left, "the tick is drawn")
        verify(Math.abs((left + right + 1) / 2 - box.width / 2) <= 1.5, "across " + left + "-" + right)
        verify(Math.abs((top + bottom + 1) / 2 - box.height / 2) <= 1.5, "down " + top + "-" + bottom)
        mouseClick(findChild(sheet, "updatesBox"))
        compare(tick.visible, false)
    }

    function test_contact_send_follows_the_form_data() {
        return [
            { tag: "fresh sheet", name: "", email: "", use: "", wants: true, canSend: false },
            { tag: "name only, updates wanted", name: "Rhea", email: "", use: "", wants: true, canSend: false },
            { tag: "name only, no updates", name: "Rhea", email: "", use: "", wants: false, canSend: true },
            { tag: "good e-mail", name: "", email: "rhea@example.org", use: "", wants: true, canSend: true },
            { tag: "no dot after the at", name: "Rhea", email: "rhea@example", use: "", wants: false, canSend: false },
            { tag: "only white space", name: "  ", email: " ", use: " \n ", wants: false, canSend: false },
        ]
    }
    function test_contact_send_follows_the_form(data) {
        const sheet = make(sheetComponent, { variant: "setup" })
        verify(sheet.wantsUpdates, "the checkbox starts checked")
        sheet.name = data.name
        sheet.email = data.email
        sheet.use = data.use
        if (!data.wants) mouseClick(findChild(sheet, "updatesBox"))
        compare(sheet.wantsUpdates, data.wants)
        compare(findChild(sheet, "sendButton").enabled, data.canSend)
        // Return is Send, and does nothing while Send is disabled.
        findChild(sheet, "nameField").forceActiveFocus()
        keyClick(Qt.Key_Return)
        compare(sheet.sent.length, data.canSend ? 1 : 0)
        if (data.canSend) compare(sheet.sent[0], [data.name, data.email, data.use, data.wants])
    }

    // The sheet stands over the window dimmed behind it, on a card with a whole-point edge, as
    // the settings' sheets do, light and dark.
    Component { id: contactDialogComponent; ContactAskDialog { variant: "setup" } }
    function test_contact_sheet_dims_the_window_data() {
        return [{ tag: "light", dark: false }, { tag: "dark", dark: true }]
    }
    function test_contact_sheet_dims_the_window(data) {
        Appearance.dark = data.dark
        try {
            const dialog = createTemporaryObject(contactDialogComponent, stage)
            dialog.open()
            tryCompare(dialog, "opened", true)
            verify(dialog.modal)
            const dim = dialog.Overlay.modal.createObject(stage)
            verify(dim.color.a >= 0.2, "the window behind is dimmed: " + dim.color)
            dim.destroy()
            const card = dialog.background.children[dialog.background.children.length - 1]
            verify(card.border.width >= 1, "the card's edge is " + card.border.width)
            verify(findChild(dialog.contentItem, "nameField") !== null, "the form shows")
            dialog.close()
        } finally {
            Appearance.dark = false
        }
    }

    function test_contact_kinds_and_cancel() {
        const setup = make(sheetComponent, { variant: "setup" })
        compare(setup.width, 380)
        verify(findChild(setup, "icon").visible)
        verify(!findChild(setup, "declineButton").visible)
        compare(findChild(setup, "useField").placeholderText, "For example: client work, study, running a team")
        findChild(setup, "nameField").forceActiveFocus()
        keyClick(Qt.Key_Escape)
        compare(setup.notNows, 1)
        mouseClick(findChild(setup, "notNowButton"))
        compare(setup.notNows, 2)

        const update = make(sheetComponent, { variant: "update", appVersion: "1.4" })
        compare(update.width, 420)
        compare(findChild(update, "title").text, "Tarvik is updated to 1.4")
        verify(!findChild(update, "icon").visible)
        compare(findChild(update, "useField").Accessible.name, "How is Tarvik working for you?")
        compare(findChild(update, "useField").placeholderText, "")
        // Side by side: the e-mail field sits to the right of the name field, on its line.
        const nameField = findChild(update, "nameField")
        const emailField = findChild(update, "emailField")
        verify(emailField.mapToItem(update, 0, 0).x > nameField.mapToItem(update, 0, 0).x)
        compare(emailField.mapToItem(update, 0, 0).y, nameField.mapToItem(update, 0, 0).y)
        const decline = findChild(update, "declineButton")
        verify(decline.visible)
        verify(decline.mapToItem(update, 0, 0).x < findChild(update, "notNowButton").mapToItem(update, 0, 0).x)
        mouseClick(decline)
        compare(update.declines, 1)
        compare(update.sent.length, 0)
    }

    function test_a_long_answer_does_not_grow_the_sheet() {
        const sheet = make(sheetComponent, { variant: "setup" })
        const before = sheet.implicitHeight
        sheet.use = "one\ntwo\nthree\nfour\nfive\nsix\nseven"
        waitForRendering(sheet)
        compare(sheet.implicitHeight, before)
    }

    function test_notice_line_for_each_key_problem_data() {
        return [
            { tag: "samples", health: "ready", samples: true,
              sentence: "These rows are samples. Tarvik reads nothing until you add a key.", button: "Add Key…" },
            { tag: "missing", health: "keyMissing", samples: false,
              sentence: "Tarvik has stopped thinking. No key is added.", button: "Fix…" },
            { tag: "refused", health: "keyRejected", samples: false,
              sentence: "Tarvik has stopped thinking. The key does not work.", button: "Fix…" },
            { tag: "no credit", health: "keyNoCredit", samples: false,
              sentence: "Tarvik has stopped thinking. The key has no credit left.", button: "Fix…" },
            { tag: "blocked model", health: "blocked:luna", samples: false,
              sentence: "Tarvik has stopped thinking. OpenRouter blocks GPT-6 Luna for this key. Pick Claude Haiku 5.5.",
              button: "Fix…" },
        ]
    }
    function test_notice_line_for_each_key_problem(data) {
        const notice = HomeGuidance.notice("key", data.health, data.samples)
        const line = make(noticeComponent, { sentence: notice.sentence, buttonTitle: notice.buttonTitle })
        compare(findChild(line, "sentence").text, data.sentence)
        const button = findChild(line, "fixButton")
        compare(button.text, data.button)
        mouseClick(button)
        compare(line.fixes, 1)
    }

    function test_no_notice_for_chatgpt() {
        compare(Object.keys(HomeGuidance.notice("chatgpt", "signedOut", true)).length, 0)
        compare(Object.keys(HomeGuidance.notice("key", "ready", false)).length, 0)
    }

    function test_first_run_page_examples_switch() {
        const page = make(pageComponent, { content: HomeGuidance.firstRunPage(false, false, false, 2) })
        compare(findChild(page, "todoTitle").text, "To-do list · 2")
        verify(findChild(page, "todoExample").visible)
        verify(!findChild(page, "todoEmptyLine").visible)
        verify(findChild(page, "recentsExample").visible)
        verify(!findChild(page, "recentsLine").visible)
        verify(findChild(page, "addTaskField").visible)
        const link = findChild(page, "examplesLink")
        compare(link.text, "Hide examples")
        mouseClick(link)
        compare(page.toggles, 1)

        page.content = HomeGuidance.firstRunPage(false, true, true, 0)
        waitForRendering(page)
        verify(!findChild(page, "todoExample").visible)
        compare(findChild(page, "todoEmptyLine").text, "Nothing on your list. Click a row's list icon or drag it here.")
        verify(findChild(page, "todoEmptyLine").visible)
        verify(!findChild(page, "recentsExample").visible)
        compare(findChild(page, "recentsLine").text, "Still reading. Nothing to list yet.")
        compare(link.text, "Show examples")
        verify(findChild(page, "addTaskField").visible)
    }

    function test_example_rows_are_inert() {
        const page = make(pageComponent, { content: HomeGuidance.firstRunPage(false, false, false, 0) })
        const todo = findChild(page, "todoExample")
        compare(todo.Accessible.name, "Example: Book a passport renewal appointment")
        compare(findChild(todo, "todoIcon").mark, "check")
        verify(sameColor(findChild(todo, "todoIcon").color, Style.blue))
        const recent = findChild(page, "recentsExample")
        compare(findChild(recent, "todoIcon").mark, "plus")
        // A click anywhere on the row changes nothing and reaches nothing under it.
        mouseClick(findChild(recent, "todoIcon"))
        mouseClick(todo)
        compare(page.toggles, 0)
        compare(findChild(recent, "todoIcon").mark, "plus")
    }

    // A screen reader meets each example row as one element: its title, badge, age and
    // application icon are not children of it. Its age keeps digits of equal width.
    function test_an_example_row_is_one_accessible_element() {
        const page = make(pageComponent, { content: HomeGuidance.firstRunPage(false, false, false, 0) })
        for (const name of ["todoExample", "recentsExample"]) {
            const row = findChild(page, name)
            verify(row.Accessible.name.indexOf("Example: ") === 0, row.Accessible.name)
            compare(accessibility.childCount(row), 0, name)
            verify(findChild(row, "age").digitWidth > 0)
        }
    }
}
