import QtQuick
import QtQuick.Controls
import QtQuick.Window
import QtTest
import Tarvik

TestCase {
    id: test
    name: "ConnectionsTab"
    width: 700
    height: 1100
    when: windowShown
    readonly property Item stage: parent

    // A script error in the tab or its sheets (a selection set again without end ran out of stack
    // while the pointer dragged) fails the case that set it off.
    function init() { failOnWarning(/RangeError|TypeError|ReferenceError/) }

    function row(identity, name, text, warning) {
        return { identity: identity, displayName: name, icon: "", line: { text: text, isWarning: warning } }
    }
    function pane(changes) {
        const p = {
            identity: "node @anthropic-ai/claude-code", displayName: "Claude Code", catalogID: "claude-code", icon: "",
            headline: { text: "Set up", isWarning: false },
            setup: { mark: "ok", text: "Added to Claude Code", detail: "", button: "", isRepair: false,
                     use: { used: true, text: "Used in Claude Code", detail: "5 minutes ago" } },
            switches: { readTasks: true, changeTasks: false, readWorkLog: true, noAccess: false },
            activity: [
                { id: "A", sentence: "Claude Code added “Draft the release notes”", time: "14:05", canUndo: true, undone: false },
                { id: "B", sentence: "Claude Code read your tasks", time: "14:01", canUndo: false, undone: false },
                { id: "C", sentence: "Claude Code renamed “Ship it”", time: "13:40", canUndo: true, undone: true }
            ]
        }
        for (const key in changes) p[key] = changes[key]
        return p
    }
    readonly property var three: [
        row("node @anthropic-ai/claude-code", "Claude Code", "Read, work log", false),
        row("codex (/usr/lib/node_modules/@openai/codex)", "Codex", "Needs repair", true),
        row("code (/usr/share/code)", "VS Code", "Wants to change tasks", true)
    ]

    Component {
        id: tabComponent
        ConnectionsTab {
            width: 680
            height: 1080
            property var calls: []
            property var undoAnswer: true
            undoHandler: function (id) { calls.push("undo " + id); return undoAnswer }
            onChoose: identity => calls.push("choose " + identity)
            onOpenSheet: (kind, entry) => { calls.push("open " + kind + " " + entry); sheet = kind; sheetEntry = entry }
            onCloseSheet: { calls.push("close"); sheet = "" }
            onConnectEntry: (entry, change, read) => calls.push("connect " + entry + " " + change + " " + read)
            onRunCommand: (entry, repair) => calls.push("run " + entry + " " + repair)
            onSetChangeTasks: (identity, value) => calls.push("change " + value)
            onSetReadWorkLog: (identity, value) => calls.push("worklog " + value)
            onSetNoAccess: (identity, value) => calls.push("noaccess " + value)
            onRemoveConnection: identity => calls.push("remove " + identity)
        }
    }

    function makeTab(properties) {
        Appearance.reducedMotion = true
        const tab = createTemporaryObject(tabComponent, stage, properties)
        verify(tab)
        waitForRendering(tab)
        return tab
    }
    function clickItem(item) {
        verify(item)
        verify(item.visible)
        mouseClick(item)
    }

    function test_empty_state_until_an_app_is_connected() {
        const tab = makeTab({})
        verify(findChild(tab, "emptyState").visible)
        compare(findChild(tab, "list").visible, false)
        tab.connections = three
        tab.chosen = pane({})
        verify(findChild(tab, "list").visible)
        compare(findChild(tab, "emptyState").visible, false)
    }

    function test_the_list_shows_each_app_with_its_status_line() {
        const tab = makeTab({ connections: three, chosen: pane({}), selection: three[0].identity })
        const lines = []
        for (let i = 0; i < 3; ++i) lines.push(findChild(findChild(tab, "sidebar-" + i), "line").text)
        compare(lines, ["Read, work log", "Needs repair", "Wants to change tasks"])
        compare(String(findChild(findChild(tab, "sidebar-1"), "line").color), String(Style.warningLabel))
        mouseClick(findChild(tab, "sidebar-2"))
        compare(tab.calls, ["choose code (/usr/share/code)"])
    }

    // A sidebar row is its icon and two lines with 2 of padding above and below, no more.
    function test_a_sidebar_row_has_two_of_vertical_padding() {
        const tab = makeTab({ connections: three, chosen: pane({}), selection: three[0].identity })
        const row = findChild(tab, "sidebar-0")
        compare(row.contentItem.y, 2)
        compare(row.height, row.contentItem.implicitHeight + 4)
    }

    function test_each_switch_calls_the_view_model_and_shows_the_published_value() {
        const tab = makeTab({ connections: three, chosen: pane({}) })
        const accessPane = findChild(tab, "accessPane")
        const change = findChild(findChild(accessPane, "changeTasks"), "switch")
        const worklog = findChild(findChild(accessPane, "readWorkLog"), "switch")
        const noAccess = findChild(findChild(accessPane, "noAccess"), "switch")
        const read = findChild(findChild(accessPane, "readTasks"), "switch")
        compare(read.enabled, false)
        compare(read.checked, true)
        mouseClick(change)
        mouseClick(worklog)
        mouseClick(noAccess)
        compare(tab.calls, ["change true", "worklog false", "noaccess true"])
        // Until the state changes the switches show what it holds.
        compare(change.checked, false)
        compare(worklog.checked, true)
        tab.chosen = pane({ switches: { readTasks: false, changeTasks: false, readWorkLog: false, noAccess: true } })
        compare(read.checked, false)
        compare(worklog.checked, false)
        compare(noAccess.checked, true)
    }

    // "Read tasks" cannot be switched, yet on or off, light or dark, its outline reads at 3:1
    // on its section, as a control's edge must.
    function test_the_locked_read_tasks_switch_stays_visible_data() {
        return [{ tag: "light, on", dark: false, on: true }, { tag: "light, off", dark: false, on: false },
                { tag: "dark, on", dark: true, on: true }, { tag: "dark, off", dark: true, on: false }]
    }
    function test_the_locked_read_tasks_switch_stays_visible(data) {
        Appearance.dark = data.dark
        try {
            const tab = makeTab({ connections: three, chosen: pane({
                switches: { readTasks: data.on, changeTasks: false, readWorkLog: false, noAccess: !data.on } }) })
            const row = findChild(findChild(tab, "accessPane"), "readTasks")
            const control = findChild(row, "switch")
            compare(control.enabled, false)
            compare(control.checked, data.on)
            // The section's rounded group under the row, over the window.
            const group = row.parent.parent
            const ground = Style.over(group.color, Style.windowBackground)
            const track = findChild(control, "track")
            const outline = Style.over(track.border.color, ground)
            verify(track.border.width >= 1)
            verify(Style.contrast(outline, ground) >= 3, "the outline reads at " + Style.contrast(outline, ground))
        } finally {
            Appearance.dark = false
        }
    }

    function test_the_elapsed_time_of_the_last_use_sits_at_the_trailing_edge() {
        const tab = makeTab({ connections: three, chosen: pane({}) })
        const accessPane = findChild(tab, "accessPane")
        const row = findChild(accessPane, "useRow")
        const elapsed = findChild(row, "useElapsed")
        tryVerify(() => elapsed.visible && Math.abs(elapsed.mapToItem(row, 0, 0).x + elapsed.width - row.width) < 1, 1000,
                  "the elapsed time ends at the row's end")
        verify(row.width > accessPane.width - 40)
    }

    function test_an_activity_undo_and_its_failure() {
        const tab = makeTab({ connections: three, chosen: pane({}) })
        const accessPane = findChild(tab, "accessPane")
        const rowA = findChild(accessPane, "activity-A")
        const rowB = findChild(accessPane, "activity-B")
        const rowC = findChild(accessPane, "activity-C")
        compare(findChild(rowB, "undo").visible, false, "a read has no undo")
        compare(findChild(rowC, "undo").visible, false, "an undone change shows Undone")
        tab.undoAnswer = false
        clickItem(findChild(rowA, "undo"))
        const problem = findChild(accessPane, "undoProblem")
        verify(problem.visible)
        compare(problem.text, "Tarvik could not undo that. The task changed since.")
        tab.undoAnswer = true
        clickItem(findChild(rowA, "undo"))
        compare(problem.visible, false)
        compare(tab.calls, ["undo A", "undo A"])
    }

    // The removal asks first, in the settings' own confirmation: a card over the dimmed window.
    function test_removal_asks_first() {
        const tab = makeTab({ connections: three, chosen: pane({}) })
        const accessPane = findChild(tab, "accessPane")
        const alert = findChild(accessPane, "removeAlert")
        clickItem(findChild(accessPane, "removeButton"))
        verify(accessPane.confirmsRemove)
        tryCompare(alert, "opened", true)
        verify(alert.modal && alert.dim)
        // The dimming layer lies over the whole window, under the card.
        const overlay = alert.background.parent.parent
        let dimmed = false
        for (let i = 0; i < overlay.children.length; ++i) {
            const layer = overlay.children[i]
            if (layer.visible && layer.color !== undefined && layer.color.a >= 0.2 && layer.width >= overlay.width) dimmed = true
        }
        verify(dimmed, "the window behind is dimmed")
        mouseClick(findChild(alert.contentItem, "cancelButton"))
        tryCompare(alert, "visible", false)
        compare(accessPane.confirmsRemove, false)
        compare(tab.calls, [], "cancel removes nothing")
        clickItem(findChild(accessPane, "removeButton"))
        tryCompare(alert, "opened", true)
        mouseClick(findChild(alert.contentItem, "confirmButton"))
        tryCompare(alert, "visible", false)
        compare(tab.calls, ["remove node @anthropic-ai/claude-code"])
    }

    function test_repair_of_an_old_helper_path_opens_the_repair_sheet() {
        const tab = makeTab({ connections: three, chosen: pane({
            headline: { text: "Needs repair", isWarning: true },
            setup: { mark: "warning", text: "Added, but with an old path", detail: "/opt/old/tarvik-mcp",
                     button: "Repair…", isRepair: true } }) })
        const accessPane = findChild(tab, "accessPane")
        compare(String(findChild(accessPane, "headline").color), String(Style.warningLabel))
        compare(findChild(accessPane, "useRow").visible, false)
        clickItem(findChild(accessPane, "setupButton"))
        compare(tab.calls, ["open repair claude-code"])
    }

    function test_the_connect_sheet_of_a_command_application_copies_runs_and_connects() {
        const tab = makeTab({ connections: three, chosen: pane({}), sheet: "app", sheetEntry: "claude-code", sheetModel: {
            title: "Connect Claude Code", explanation: "", asksRights: true, question: "What can Claude Code do with your tasks?",
            command: "claude mcp add --scope user tarvik -- /usr/lib/tarvik/tarvik-mcp; claude mcp get tarvik",
            canRun: true, note: "Then: Start a new Claude Code session.", mainButton: "Done" } })
        const sheet = findChild(tab, "connectSheet")
        tryVerify(() => sheet && sheet.visible)
        const box = findChild(sheet, "commandBox")
        box.copy()
        verify(box.copied)
        clickItem(findChild(sheet, "runButton"))
        tab.runOutput = "Added stdio MCP server tarvik"
        compare(findChild(sheet, "runOutput").text, "Added stdio MCP server tarvik")
        // A screen reader reads the sheet's title and what the command printed.
        compare(findChild(sheet, "title").Accessible.name, "Connect Claude Code")
        compare(findChild(sheet, "runOutput").Accessible.name, "Added stdio MCP server tarvik")
        mouseClick(findChild(findChild(sheet, "changeTasks"), "switch"))
        clickItem(findChild(sheet, "mainButton"))
        compare(tab.calls, ["run claude-code false", "connect claude-code true false"])
    }

    function test_the_connect_sheet_of_an_install_link_application_has_no_command() {
        const tab = makeTab({ connections: [], sheet: "app", sheetEntry: "cursor", sheetModel: {
            title: "Connect Cursor", asksRights: false, explanation: "Cursor is already in the list. Choose it there to change what it can do.",
            command: "", canRun: false, note: "", mainButton: "Open in Cursor" } })
        const sheet = findChild(tab, "connectSheet")
        tryVerify(() => sheet && sheet.visible)
        compare(findChild(sheet, "commandBlock").visible, false)
        compare(findChild(sheet, "rights").visible, false)
        compare(findChild(sheet, "mainButton").text, "Open in Cursor")
        clickItem(findChild(sheet, "mainButton"))
        compare(tab.calls, ["connect cursor false false"])
        clickItem(findChild(sheet, "cancelButton"))
        compare(tab.calls, ["connect cursor false false", "close"])
    }

    function test_the_other_app_sheet_shows_the_snippets_of_the_kind_chosen() {
        const tab = makeTab({ connections: [], sheet: "other",
                              otherApps: [{ id: "codingAgent", name: "Coding agent (any)" }, { id: "zed", name: "Zed" },
                                          { id: "somethingElse", name: "Something else" }],
                              snippetsFor: function (app) {
                                  return app === "zed" ? [{ lead: "Add this to Zed's settings:", text: "{\"context_servers\":{}}" }]
                                                       : [{ lead: "Give it this command:", text: "/usr/lib/tarvik/tarvik-mcp" }]
                              } })
        const sheet = findChild(tab, "otherSheet")
        tryVerify(() => sheet && sheet.visible)
        compare(sheet.snippets.length, 1)
        compare(sheet.snippets[0].lead, "Give it this command:")
        findChild(sheet, "appPicker").activated(1)
        compare(sheet.app, "zed")
        compare(sheet.snippets[0].lead, "Add this to Zed's settings:")
        clickItem(findChild(sheet, "doneButton"))
        compare(tab.calls, ["close"])
    }

    function test_the_app_picker_is_drawn_in_the_sheet_style_with_a_visible_divider() {
        const apps = [{ id: "codingAgent", name: "Coding agent (any)" }, { id: "zed", name: "Zed" },
                      { id: "somethingElse", name: "Something else" }]
        for (const dark of [false, true]) {
            Appearance.dark = dark
            const tab = makeTab({ connections: [], sheet: "other", otherApps: apps })
            const sheet = findChild(tab, "otherSheet")
            tryVerify(() => sheet && sheet.visible)
            const picker = findChild(sheet, "appPicker")
            // The box and its list take the window's colours, not the toolkit's light defaults.
            compare(String(picker.palette.button), String(Style.pick("#ffffff", "#4a4a4a")), "dark " + dark)
            compare(String(picker.palette.buttonText), String(Style.primaryText))
            compare(String(picker.palette.window), String(Style.windowBackground))
            picker.popup.open()
            tryVerify(() => picker.popup.opened)
            const list = picker.popup.contentItem
            tryVerify(() => list.count === 3 && list.itemAtIndex(2) !== null)
            const last = list.itemAtIndex(2)
            const divider = findChild(last, "divider")
            verify(divider, "the last choice has the divider")
            verify(divider.visible)
            verify(divider.color.a >= 0.2, "a divider that shows: alpha " + divider.color.a)
            // It has a gap of its own, above the row's text.
            verify(divider.y + divider.height <= last.topPadding - 2)
            compare(findChild(list.itemAtIndex(1), "divider").visible, false)
            picker.popup.close()
        }
        Appearance.dark = false
    }

    readonly property var catalogueMenu: [{ entryID: "claude-code", title: "Claude Code", icon: "", isChecked: false },
                                          { entryID: "codex", title: "Codex", icon: "", isChecked: false },
                                          { entryID: "gemini-cli", title: "Gemini CLI", icon: "", isChecked: false }]
    function withChecked(entryID) {
        return catalogueMenu.map(e => ({ entryID: e.entryID, title: e.title, icon: e.icon, isChecked: e.entryID === entryID }))
    }
    // The open menu's entries, top to bottom: titles, and "-" for the separator.
    function menuEntries(popup) {
        const entries = []
        for (let i = 0; i < popup.count; ++i) {
            const item = popup.itemAt(i)
            entries.push(item instanceof MenuSeparator ? "-" : item.text)
        }
        return entries
    }

    function test_only_connected_apps_carry_a_mark_in_the_connect_menu() {
        const tab = makeTab({ connections: three, chosen: pane({}), menu: withChecked("claude-code") })
        const popup = findChild(tab, "connectPopup")
        popup.open()
        tryVerify(() => popup.opened)
        const connected = popup.itemAt(0)
        const other = popup.itemAt(1)
        compare(connected.text, "Claude Code")
        verify(findChild(connected, "checkMark").visible)
        compare(connected.Accessible.checked, true)
        compare(other.text, "Codex")
        compare(findChild(other, "checkMark").visible, false, "no mark beside an app not connected")
        // The mark has a column of its own: every name starts at the same place.
        const left = item => findChild(item, "label").mapToItem(popup.contentItem, 0, 0).x
        compare(left(connected), left(other))
        compare(left(connected), left(findChild(popup, "otherApp")))
        other.triggered()
        compare(tab.calls, ["open app codex"])
        popup.close()
    }

    function test_the_connect_menu_keeps_its_order_when_the_list_changes_while_shown() {
        // The tab is on screen before the catalogue is read, and a connection added or removed
        // rebuilds the entries: each time they come before the separator and "Other MCP App…".
        const tab = makeTab({ connections: three, chosen: pane({}) })
        const popup = findChild(tab, "connectPopup")
        compare(menuEntries(popup), ["-", "Other MCP App\u2026"])
        tab.menu = catalogueMenu
        compare(menuEntries(popup), ["Claude Code", "Codex", "Gemini CLI", "-", "Other MCP App\u2026"])
        tab.menu = withChecked("codex")
        compare(menuEntries(popup), ["Claude Code", "Codex", "Gemini CLI", "-", "Other MCP App\u2026"])
        tab.menu = catalogueMenu.slice(0, 2)
        compare(menuEntries(popup), ["Claude Code", "Codex", "-", "Other MCP App\u2026"])
        popup.open()
        tryVerify(() => popup.opened)
        verify(findChild(popup.itemAt(1), "checkMark").visible === false)
        popup.itemAt(1).triggered()
        compare(tab.calls, ["open app codex"])
        popup.close()
    }

    // Chosen with the pointer, an entry closes the menu as a pull-down does, also while its sheet
    // opens and after it closes; the host republishes the whole menu with every change, as the
    // settings window's does.
    function test_the_connect_menu_closes_once_an_entry_is_chosen() {
        const tab = makeTab({ connections: three, chosen: pane({}), menu: catalogueMenu, sheetModel: commandSheet })
        const republish = () => { tab.menu = catalogueMenu.slice() }
        tab.openSheet.connect(republish)
        tab.closeSheet.connect(republish)
        const popup = findChild(tab, "connectPopup")
        for (const [entry, closing] of [["entry-codex", "cancelButton"], ["otherApp", "doneButton"]]) {
            popup.open()
            tryVerify(() => popup.opened)
            mouseClick(findChild(popup, entry))
            const sheet = findChild(tab, "sheet")
            tryVerify(() => sheet.opened, 1000, entry + ": its sheet opens")
            tryVerify(() => !popup.visible, 1000, entry + ": the menu closes once chosen")
            mouseClick(findChild(sheet.contentItem, closing))
            tryVerify(() => !sheet.visible, 1000, entry + ": the sheet closes")
            wait(50)
            compare(popup.visible, false, entry + ": the menu stays closed after the sheet")
        }
    }

    // With connections listed the button sits at the foot of the list: the menu opens where it
    // leaves its button clear, inside the window, and a second press on the button closes it
    // without choosing anything.
    function test_a_second_press_of_the_connect_button_in_list_mode_closes_its_menu() {
        const tab = makeTab({ connections: three, chosen: pane({}), menu: catalogueMenu })
        const button = findChild(findChild(tab, "list"), "connectMenu")
        const popup = findChild(tab, "connectPopup")
        clickItem(button)
        tryVerify(() => popup.opened)
        waitForRendering(popup.contentItem)
        const face = button.mapToItem(null, 0, 0, button.width, button.height)
        const menu = popup.contentItem.mapToItem(null, 0, 0, popup.contentItem.width, popup.contentItem.height)
        verify(menu.y >= face.y + face.height || menu.y + menu.height <= face.y,
               "the menu " + JSON.stringify(menu) + " covers its button " + JSON.stringify(face))
        verify(menu.y > 0 && menu.y + menu.height < tab.Window.height, "the menu stands clear of the window's edges")
        clickItem(button)
        tryVerify(() => !popup.visible, 1000, "the second press closes the menu")
        compare(tab.calls, [], "nothing chosen")
    }

    // Once the "App" picker was used, Return is still the sheet's "Done".
    function test_return_presses_done_after_the_app_picker_was_used() {
        const tab = makeTab({ connections: [], sheet: "other", otherApps: [{ id: "codingAgent", name: "Coding agent (any)" }, { id: "zed", name: "Zed" }] })
        const other = findChild(tab, "otherSheet")
        tryVerify(() => other && other.activeFocus)
        const picker = findChild(other, "appPicker")
        clickItem(picker)
        tryVerify(() => picker.popup.opened)
        const list = picker.popup.contentItem
        tryVerify(() => list.count === 2 && list.itemAtIndex(1) !== null)
        waitForRendering(list)
        mouseClick(list.itemAtIndex(1))
        tryVerify(() => !picker.popup.visible)
        compare(other.app, "zed")
        keyClick(Qt.Key_Return)
        compare(tab.calls, ["close"], "Return pressed Done, not the picker")
    }

    function test_the_chosen_connection_is_highlighted_from_the_start() {
        // Nothing picked yet: the first connection is the chosen one, and shows so.
        const tab = makeTab({ connections: three, chosen: pane({}) })
        const highlighted = []
        for (let i = 0; i < 3; ++i) highlighted.push(findChild(tab, "sidebar-" + i).highlighted)
        compare(highlighted, [true, false, false])
    }

    function test_another_connection_gets_a_fresh_pane() {
        const tab = makeTab({ connections: three, chosen: pane({}) })
        const accessPane = findChild(tab, "accessPane")
        tab.undoAnswer = false
        clickItem(findChild(findChild(accessPane, "activity-A"), "undo"))
        accessPane.confirmsRemove = true
        // The same connection published again keeps what the pane shows.
        tab.chosen = pane({ headline: { text: "Set up", isWarning: false } })
        verify(findChild(accessPane, "undoProblem").visible)
        verify(accessPane.confirmsRemove)
        tab.chosen = pane({ identity: "code (/usr/share/code)", displayName: "VS Code", catalogID: "vscode" })
        compare(findChild(accessPane, "undoProblem").visible, false)
        compare(accessPane.problem, "")
        compare(accessPane.confirmsRemove, false)
    }

    function test_return_is_the_main_button_of_either_sheet() {
        let tab = makeTab({ connections: three, chosen: pane({}), sheet: "app", sheetEntry: "claude-code", sheetModel: {
            title: "Connect Claude Code", explanation: "", asksRights: true, question: "What can Claude Code do with your tasks?",
            command: "claude mcp add --scope user tarvik -- /usr/lib/tarvik/tarvik-mcp", canRun: false,
            note: "Then: Start a new Claude Code session.", mainButton: "Done" } })
        const sheet = findChild(tab, "connectSheet")
        tryVerify(() => sheet && sheet.activeFocus)
        keyClick(Qt.Key_Return)
        compare(tab.calls, ["connect claude-code false false"])

        tab = makeTab({ connections: [], sheet: "other", otherApps: [{ id: "codingAgent", name: "Coding agent (any)" }] })
        const other = findChild(tab, "otherSheet")
        tryVerify(() => other && other.activeFocus)
        keyClick(Qt.Key_Return)
        compare(tab.calls, ["close"])
    }

    // The settings window around the tab: its tab bar above and its help row below.
    Component {
        id: settingsWindowComponent
        Window {
            id: settingsWindow
            width: 620
            height: 520
            visible: true
            color: Style.windowBackground
            property alias tab: windowTab
            ConnectionsTab {
                id: windowTab
                y: 70
                width: settingsWindow.width
                height: settingsWindow.height - 70 - 41
                connections: test.three
                chosen: test.pane({})
                onCloseSheet: sheet = ""
            }
        }
    }
    readonly property var commandSheet: ({
        title: "Connect Claude Code", asksRights: true, question: "What can Claude Code do with your tasks?",
        command: "claude mcp add --scope user tarvik -- /usr/lib/tarvik/tarvik-mcp", canRun: true,
        note: "Then: Start a new Claude Code session.", mainButton: "Done" })

    // Wholly inside the sheet and the window, without scrolling.
    function verifyInView(popup, item, what) {
        const inSheet = item.mapToItem(popup.contentItem, 0, 0)
        verify(inSheet.y >= 0 && inSheet.y + item.height <= popup.contentItem.height, what + " at " + inSheet.y + " in " + popup.contentItem.height)
        const inWindow = item.mapToItem(null, 0, 0)
        verify(inWindow.y >= 0 && inWindow.y + item.height <= item.Window.height, what + " at " + inWindow.y + " in the window")
    }

    function test_the_connect_sheet_is_as_tall_as_its_content_with_its_buttons_in_view() {
        Appearance.reducedMotion = true
        const window = createTemporaryObject(settingsWindowComponent, test)
        verify(window)
        window.tab.sheetModel = commandSheet
        window.tab.sheet = "app"
        const popup = findChild(window.tab, "sheet")
        tryVerify(() => popup.opened)
        // Taller than the tab in the window's first size: it follows its content, not the tab.
        verify(popup.implicitHeight > window.tab.height)
        compare(popup.height, popup.implicitHeight)
        verify(popup.y >= 0 && popup.y + popup.height <= window.height)
        const sheet = findChild(popup.contentItem, "connectSheet")
        compare(findChild(sheet, "sheetBody").contentY, 0)
        verifyInView(popup, findChild(sheet, "mainButton"), "Done")
        verifyInView(popup, findChild(sheet, "cancelButton"), "Cancel")

        // A window too short for it: the content scrolls, the buttons stay in view, and what a
        // run printed is shown.
        window.height = 380
        tryVerify(() => popup.height < popup.implicitHeight)
        verifyInView(popup, findChild(sheet, "mainButton"), "Done")
        verifyInView(popup, findChild(sheet, "cancelButton"), "Cancel")
        window.tab.runOutput = "Added stdio MCP server tarvik to user config\nThen restart Claude Code."
        const output = findChild(sheet, "runOutput")
        const body = findChild(sheet, "sheetBody")
        tryVerify(() => {
            const place = output.mapToItem(body, 0, 0)
            return place.y >= 0 && place.y + output.height <= body.height
        })
        verifyInView(popup, findChild(sheet, "mainButton"), "Done")
    }

    function test_the_other_app_sheet_keeps_done_in_view() {
        Appearance.reducedMotion = true
        const window = createTemporaryObject(settingsWindowComponent, test, { height: 420 })
        verify(window)
        window.tab.otherApps = [{ id: "codingAgent", name: "Coding agent (any)" }]
        window.tab.snippetsFor = function (app) {
            return [{ lead: "Give it this command:", text: "/usr/lib/tarvik/tarvik-mcp" },
                    { lead: "Or this configuration:", text: "{\"mcpServers\":{\"tarvik\":{\"command\":\"/usr/lib/tarvik/tarvik-mcp\"}}}" },
                    { lead: "Or, in a project:", text: "{\"servers\":{\"tarvik\":{\"type\":\"stdio\",\"command\":\"/usr/lib/tarvik/tarvik-mcp\"}}}" }]
        }
        window.tab.sheet = "other"
        const popup = findChild(window.tab, "sheet")
        tryVerify(() => popup.opened)
        verifyInView(popup, findChild(popup.contentItem, "doneButton"), "Done")
    }

    Component {
        id: codeBoxComponent
        AgentCodeBox { width: 190 }
    }

    // The text items that draw the box's lines, top to bottom.
    function lineItems(box) {
        const column = findChild(box, "snippet").children[0]
        const items = []
        for (let i = 0; i < column.children.length; ++i)
            if (column.children[i].text !== undefined) items.push(column.children[i])
        return items.sort((a, b) => a.y - b.y)
    }
    function lineTexts(box) { return lineItems(box).map(item => item.text) }

    function test_a_code_box_wraps_at_spaces_and_path_separators() {
        // At each of these widths some line ends inside "tarvik-mcp" or "--scope"; none may end
        // at their hyphens, and every line draws the command's own characters.
        const text = "claude mcp add --scope user tarvik -- /usr/lib/tarvik/tarvik-mcp"
        for (const width of [150, 170, 190, 210, 230, 250, 270, 300, 330, 360]) {
            const box = createTemporaryObject(codeBoxComponent, stage, { text: text, width: width })
            waitForRendering(box)
            verify(box.lineCount > 1, "width " + width)
            const drawn = lineTexts(box)
            compare(drawn.length, box.lineCount)
            compare(drawn.join(""), text, "width " + width)
            for (const line of drawn.slice(0, -1)) {
                const before = line[line.length - 1]
                verify(before === " " || before === "/", "width " + width + ": a line breaks after \"" + before + "\"")
            }
            // The lines stay inside the box, clear of the copy button.
            const snippet = findChild(box, "snippet")
            for (const item of lineItems(box))
                verify(item.contentWidth <= snippet.width + 0.5, "width " + width + ": \"" + item.text + "\" runs past the box")
            verify(box.height >= snippet.height + 20)
        }
    }

    Component {
        id: pasteTarget
        TextEdit {}
    }

    function test_a_selection_copied_from_a_code_box_is_the_command_itself() {
        const box = createTemporaryObject(codeBoxComponent, stage, { text: "claude mcp add --scope user tarvik -- /usr/lib/tarvik/tarvik-mcp" })
        waitForRendering(box)
        box.forceActiveFocus()
        box.select(box.text.indexOf("/usr"), box.text.length)
        keySequence(StandardKey.Copy)
        const target = createTemporaryObject(pasteTarget, stage)
        target.paste()
        compare(target.text, "/usr/lib/tarvik/tarvik-mcp")
        box.copy()
        target.text = ""
        target.paste()
        compare(target.text, box.text)
    }

    // Selected with the mouse across its lines, by a drag or a double click, the box holds the
    // command as written: that is what a middle click pastes and Ctrl+C copies.
    function test_a_code_box_selected_with_the_mouse_holds_the_command_itself() {
        const text = "claude mcp add --scope user tarvik -- /usr/lib/tarvik/tarvik-mcp"
        const box = createTemporaryObject(codeBoxComponent, stage, { text: text, width: 190 })
        waitForRendering(box)
        verify(box.lineCount > 2)
        const snippet = findChild(box, "snippet")
        const lines = lineItems(box)
        const last = lines[lines.length - 1]
        mousePress(snippet, 1, lines[0].height / 2)
        mouseMove(snippet, snippet.width / 2, snippet.height / 2)
        mouseMove(snippet, snippet.width - 1, last.y + last.height / 2)
        mouseRelease(snippet, snippet.width - 1, last.y + last.height / 2)
        compare(box.selectedText, text)
        // Each line shows its own part of the selection.
        compare(lines.map(line => line.selectedText).join(""), text)

        mouseDoubleClickSequence(snippet, 4, last.y + last.height / 2)
        compare(box.selectedText, "/usr/lib/tarvik/tarvik-mcp")
        keySequence(StandardKey.Copy)
        const target = createTemporaryObject(pasteTarget, stage)
        target.paste()
        compare(target.text, "/usr/lib/tarvik/tarvik-mcp")
    }
}
