import QtQuick
import QtQuick.Controls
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

    Component { id: crumbComponent; TrackBreadcrumb { trackTitle: "Launch" } }
    Component {
        id: settledComponent
        SettledRow { width: 520; title: "Send the notes"; isCopied: true; isDone: false; ageText: "12d" }
    }
    Component {
        id: recentlyClosedComponent
        RecentlyClosedRow { width: 420; title: "Send the notes"; trackTitle: "Launch"; trackIsWorkstream: true; closedTime: "9:41 AM" }
    }

    // The contrast of two colours as the eye sees them: a translucent one laid over the opaque.
    function over(top, bottom) {
        return Qt.rgba(top.r * top.a + bottom.r * (1 - top.a), top.g * top.a + bottom.g * (1 - top.a), top.b * top.a + bottom.b * (1 - top.a), 1)
    }
    function contrast(a, b) {
        const lum = c => [c.r, c.g, c.b].map(v => v <= 0.04045 ? v / 12.92 : Math.pow((v + 0.055) / 1.055, 2.4))
                                        .reduce((sum, v, i) => sum + v * [0.2126, 0.7152, 0.0722][i], 0)
        const la = lum(a), lb = lum(b)
        return (Math.max(la, lb) + 0.05) / (Math.min(la, lb) + 0.05)
    }
    // The fills a row's breadcrumb sits on: at rest, hovered and open, over the window.
    function rowFills() {
        return [Style.greyFill, Style.greyHoverFill, Style.textBackground].map(fill => over(fill, Style.windowBackground))
    }

    function test_track_names_read_on_every_row_fill_data() {
        const rows = []
        for (const dark of [false, true])
            for (const tint of ["blue", "green", "teal", "indigo", "mint", "purple", "neutral"])
                rows.push({ tag: tint + (dark ? " dark" : " light"), tint: tint, dark: dark })
        return rows
    }
    function test_track_names_read_on_every_row_fill(data) {
        const wasDark = Appearance.dark
        Appearance.dark = data.dark
        const crumb = createTemporaryObject(crumbComponent, stage, { tint: data.tint })
        const label = findChild(crumb, "crumbLabel")
        for (const fill of rowFills())
            verify(contrast(over(label.color, fill), fill) >= 3, "contrast " + contrast(over(label.color, fill), fill))
        // The track keeps its own colour: only the lightness moved.
        const system = Style.tintColor(data.tint)
        if (data.tint !== "neutral") fuzzyCompare(label.color.hslHue, system.hslHue, 0.02, "hue")
        const entry = createTemporaryObject(recentlyClosedComponent, stage, { trackTint: data.tint })
        const faded = findChild(entry, "recentTrack")
        fuzzyCompare(faded.color.a, 0.8, 0.01, "drawn at 80 %")
        for (const fill of rowFills())
            verify(contrast(over(faded.color, fill), fill) >= 3, "recently closed: " + contrast(over(faded.color, fill), fill))
        Appearance.dark = wasDark
    }

    // A close made elsewhere says its sentence on one line with the title cut, in semibold, and
    // only where 48 points of title cannot fit says the whole sentence over up to three lines.
    function test_a_close_made_elsewhere_takes_one_line_data() {
        const title = "Send the signed contract and the onboarding checklist to the new contractor"
        return [
            { tag: "done at 420", width: 420, outcome: "done", reversal: "closedElsewhere", title: title, oneLine: true },
            { tag: "stopped at 420", width: 420, outcome: "stopped", reversal: "closedElsewhere", title: title, oneLine: true },
            { tag: "own close at 420", width: 420, outcome: "done", reversal: "thread", title: title, oneLine: true },
            { tag: "done at 200", width: 200, outcome: "done", reversal: "closedElsewhere", title: title, oneLine: false },
        ]
    }
    function test_a_close_made_elsewhere_takes_one_line(data) {
        const closed = createTemporaryObject(closedRowComponent, stage,
                                             { width: data.width, outcome: data.outcome, reversal: data.reversal, title: data.title, closer: "Claude Code" })
        waitForRendering(closed)
        const sentence = findChild(closed, "closedSentence")
        compare(sentence.oneLine, data.oneLine)
        if (data.oneLine) {
            const title = findChild(closed, "closedTitle")
            verify(title.visible)
            compare(title.font.weight, Font.DemiBold)
            verify(title.width >= 48, "title width " + title.width)
            verify(title.truncated, "a long title is cut")
            compare(title.lineCount, 1)
            verify(closed.height <= 32, "one line: " + closed.height)
            verify(sentence.x + sentence.width <= findChild(closed, "closedRowAction").mapToItem(sentence.parent, 0, 0).x - 8 + 0.5)
        } else {
            const plain = findChild(closed, "closedSentenceText")
            verify(plain.visible)
            compare(plain.text, closed.closerSentence)
            verify(plain.lineCount <= 3)
        }
        compare(sentence.Accessible.name, data.reversal === "closedElsewhere" ? closed.closerSentence : closed.ownSentence)
    }

    // The open row's head stands on a grey band rounded at the top, square at the bottom.
    function test_the_open_head_stands_on_its_band() {
        const row = makeRow({})
        const closedBand = findChild(row, "headBand")
        verify(!closedBand || !closedBand.visible)
        row.toggle()
        tryCompare(row, "isExpanded", true)
        const band = findChild(row, "headBand")
        verify(band.visible)
        verify(band.clip)
        const fill = band.children[0]
        compare(fill.color, Style.greyFill)
        compare(fill.radius, 8)
        compare(band.y, 0)
        compare(band.width, row.width)
        // The rounded shape runs on past the band's bottom, where the clip squares it.
        verify(fill.height >= band.height + fill.radius, "fill " + fill.height + " band " + band.height)
    }

    // Open, a found row still cuts its summary at two lines; its background keeps an 18.46-point
    // pitch on every line.
    function test_open_body_summary_and_background_pitch() {
        const longSummary = "The retry logic waits twice as long after each failure. ".repeat(6)
        const background = "First line of background.\nSecond line.\nThird line."
        const row = makeRow({ summary: longSummary, hasBackground: true, background: background })
        row.toggle()
        tryCompare(row, "revealed", 1)
        const summary = findChild(row, "openSummary")
        verify(summary.visible)
        compare(summary.lineCount, 2)
        verify(summary.truncated)
        compare(summary.height, 2 * 16.08)
        const text = findChild(row, "backgroundText")
        compare(text.lineCount, 3)
        fuzzyCompare(text.implicitHeight, 3 * 18.46, 1)
    }

    // A screen reader hears the resting description block's text as its value.
    function test_the_resting_description_reads_its_text_data() {
        return [
            { tag: "described", props: { hasDescription: true, descriptionText: "PR 312 and Dana" }, value: "PR 312 and Dana" },
            { tag: "placeholder", props: { hasDescription: false }, value: "Add details that help Tarvik spot this work: a PR or ticket number, a person, a file, a website." },
        ]
    }
    function test_the_resting_description_reads_its_text(data) {
        const props = Object.assign({ isTypedTask: true }, data.props)
        const row = makeRow(props)
        row.toggle()
        tryCompare(row, "revealed", 1)
        const resting = findChild(row, "restingDescription")
        verify(resting)
        compare(resting.Accessible.name, "Task description")
        compare(accessibility.value(resting), data.value)
    }

    // Ages and counters keep their digits in cells of one width.
    function test_ages_and_counters_have_equal_width_digits() {
        const row = makeRow({ isTypedTask: true })
        const age = findChild(row, "age")
        verify(age.digitWidth > 0)
        row.renameRequest += 1
        const counter = findChild(row, "titleCounter")
        verify(counter && counter.digitWidth > 0)
        compare(counter.text, "23/100")
    }

    // A settled row's trailing words and age stand on its title's first baseline, in a title
    // of one line or under a track line.
    function test_the_settled_line_stands_on_the_titles_baseline_data() {
        return [{ tag: "title alone", workstream: false }, { tag: "with its track", workstream: true }]
    }
    function test_the_settled_line_stands_on_the_titles_baseline(data) {
        const row = createTemporaryObject(settledComponent, stage, { trackTitle: "Launch", trackIsWorkstream: data.workstream })
        waitForRendering(row)
        const baseline = item => item.mapToItem(row, 0, item.baselineOffset).y
        const title = baseline(findChild(row, "settledTitle"))
        for (const name of ["copied", "outcome", "age", "settledStatus"]) fuzzyCompare(baseline(findChild(row, name)), title, 0.5, name)
    }

    // The breadcrumb's chevron stands on the name's baseline, as a symbol in its line.
    function test_the_breadcrumb_chevron_stands_on_the_names_baseline() {
        const crumb = createTemporaryObject(crumbComponent, stage, { tint: "blue" })
        waitForRendering(crumb)
        const label = findChild(crumb, "crumbLabel")
        const chevron = findChild(crumb, "crumbChevron")
        verify(chevron.baselineOffset > chevron.height / 2, "a symbol's baseline is below its middle")
        fuzzyCompare(chevron.y + chevron.baselineOffset, label.y + label.baselineOffset, 0.25)
    }

    // The disclosure chevron turns with the row as it opens and closes: on the expand and
    // collapse curves, in step with the body's reveal.
    function test_the_chevron_turns_with_the_rows_own_curves() {
        const row = makeRow({})
        Appearance.reducedMotion = false
        try {
            const chevron = findChild(row, "disclosureChevron")
            for (const opening of [true, false]) {
                row.toggle()
                let samples = 0
                tryVerify(() => {
                    if (row.revealed > 0.05 && row.revealed < 0.95) {
                        fuzzyCompare(chevron.rotation, 90 * row.revealed, 1.5)
                        ++samples
                    }
                    return opening ? row.revealed === 1 : row.revealed === 0
                }, 2000)
                verify(samples > 0, "no frame in the middle of the motion")
                compare(chevron.rotation, opening ? 90 : 0)
            }
        } finally {
            Appearance.reducedMotion = true
        }
    }

    function makeRow(properties) {
        Appearance.reducedMotion = true
        const row = createTemporaryObject(rowComponent, stage, properties)
        verify(row)
        waitForRendering(row)
        return row
    }
    function titleOf(row) { return findChild(row, "title") }

    // A head places its title again only when its width changes: each placing laid the title
    // out at a trial width and then at its own, and a row a list puts aside and takes back was
    // placed twice, as if its trail were gone and then with it. What is placed stays the same,
    // hidden or shown.
    function test_a_head_lays_out_its_title_only_for_a_new_width_data() {
        const longTitle = "Write the release notes for the quarterly planning thread and send them to the team"
        return [
            { tag: "put aside and shown again", most: 0, change: row => { row.visible = false; waitForRendering(stage); row.visible = true } },
            { tag: "a trail that grows", most: 1, change: row => { row.isCopied = true } },
            { tag: "a title changed while hidden", title: longTitle,
              change: row => { row.visible = false; waitForRendering(stage); row.title = longTitle; waitForRendering(stage); row.visible = true } },
            // A hidden head still follows its width: what it measures is what it shows.
            { tag: "a new width while hidden", title: longTitle, width: 220, staysHidden: true,
              change: row => { row.title = longTitle; row.isCopied = true; waitForRendering(stage); row.visible = false; waitForRendering(stage); row.width = 220 } },
        ]
    }
    function test_a_head_lays_out_its_title_only_for_a_new_width(data) {
        const row = makeRow({})
        const title = titleOf(row)
        let layouts = 0
        title.lineLaidOut.connect(() => { layouts += 1 })
        const trailX = findChild(row, "trail").mapToItem(row, 0, 0).x
        layouts = 0
        data.change(row)
        waitForRendering(stage)
        compare(row.visible, !data.staysHidden)
        if (data.most !== undefined) verify(layouts <= data.most * title.lineCount, layouts + " lines laid out")
        // Placed as a row made with what it now shows.
        const fresh = makeRow({ title: data.title ?? row.title, isCopied: row.isCopied, width: data.width ?? row.width, x: 0, y: 200 })
        compare(row.implicitHeight, fresh.implicitHeight)
        compare(title.width, titleOf(fresh).width)
        if (data.most === 0) compare(findChild(row, "trail").mapToItem(row, 0, 0).x, trailX)
    }

    // A list makes a row for the line it is given before it shows it, and sizes it by its height.
    function test_a_head_made_hidden_measures_as_shown() {
        Appearance.reducedMotion = true
        const holder = createTemporaryObject(hiddenHolderComponent, stage)
        const row = rowComponent.createObject(holder, { width: 220, isCopied: true })
        waitForRendering(stage)
        const fresh = makeRow({ width: 220, isCopied: true, y: 200 })
        const head = findChild(row, "trail").parent.parent
        compare(head.trailWraps, findChild(fresh, "trail").parent.parent.trailWraps)
        verify(head.trailWraps)
        compare(row.implicitHeight, fresh.implicitHeight)
    }
    Component { id: hiddenHolderComponent; Item { width: 600; height: 400; visible: false } }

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

    // The trail's rename, open and busy parts come and go with what the row offers.
    function test_trail_parts_follow_what_the_row_offers_data() {
        return [
            { tag: "found row", props: {}, shown: [] },
            { tag: "typed task", props: { isTypedTask: true }, shown: ["renameButton"] },
            { tag: "can open", props: { hasOpenCapability: true }, shown: ["openButton"] },
            { tag: "opening", props: { hasOpenCapability: true, isOpening: true }, shown: ["openButton", "openBusy"] },
        ]
    }
    function test_trail_parts_follow_what_the_row_offers(data) {
        const row = makeRow({})
        for (const key in data.props) row[key] = data.props[key]
        for (const name of ["renameButton", "openButton", "openBusy"]) {
            const part = findChild(row, name)
            if (data.shown.includes(name)) verify(part && part.visible, name + " shows")
            else verify(!part || !part.visible, name + " stays hidden")
        }
        // Taken back, the parts go with it.
        row.isTypedTask = false
        row.hasOpenCapability = false
        row.isOpening = false
        for (const name of ["renameButton", "openButton", "openBusy"]) {
            const part = findChild(row, name)
            verify(!part || !part.visible, name + " hidden again")
        }
    }

    // The parts a row shows only at times are made when it first shows them: each row of a list
    // made them all, shown or not.
    function test_parts_shown_at_times_are_made_when_shown_data() {
        return [
            { tag: "example label", name: "exampleLabel", show: row => { row.isSample = true; row.isTypedTask = true } },
            { tag: "breadcrumb", name: "crumbLabel",
              show: row => { row.showsTrack = true; row.trackIsWorkstream = true; row.trackTitle = "Launch" } },
            { tag: "failed open", name: "openErrorLine", show: row => { row.openError = "Tarvik couldn't open it. Try again." } },
            { tag: "copied", name: "copiedLabel", show: row => { row.isCopied = true } },
            { tag: "open head band", name: "headBand", show: row => row.toggle() },
            { tag: "button hover fill", name: "hoverFill", show: row => mouseMove(findChild(row, "whereSeen"), 10, 10) },
        ]
    }
    function test_parts_shown_at_times_are_made_when_shown(data) {
        const row = makeRow({})
        compare(findChild(row, data.name), null, data.name + " made before it shows")
        data.show(row)
        tryVerify(() => { const part = findChild(row, data.name); return part && part.visible }, 2000, data.name + " shows")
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
        // The button that opened it closes it again.
        mouseClick(findChild(row, "whereSeen"))
        tryCompare(popup, "opened", true)
        mouseClick(findChild(row, "whereSeen"))
        compare(row.showsEvidence, false)
        tryCompare(popup, "visible", false)
    }

    // The where-seen card takes the keys while open, so Escape closes it; its button shows no
    // tooltip over it.
    function test_escape_closes_the_where_seen_card_and_its_tooltip_keeps_away() {
        const row = makeRow({ evidenceFacts: [{ label: "Seen in", value: "Firefox" }] })
        const button = findChild(row, "whereSeen")
        mouseMove(button, button.width / 2, button.height / 2)
        tryVerify(() => button.hovered)
        tryVerify(() => button.ToolTip.visible, 2000, "the tooltip shows over a closed card's button")
        mouseClick(button)
        tryCompare(row.evidencePopup, "opened", true)
        // Past the tooltip's delay, with the pointer still on the button.
        wait(900)
        verify(button.hovered)
        verify(!button.ToolTip.visible, "no tooltip over the open card")
        keyClick(Qt.Key_Escape)
        compare(row.showsEvidence, false)
        tryCompare(row.evidencePopup, "visible", false)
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
