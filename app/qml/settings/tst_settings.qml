import QtQuick
import QtQuick.Controls
import QtTest
import Tarvik

// The settings tabs over a stand-in for the window's model: each control calls its operation
// and shows what comes back published.
Item {
    id: stage
    width: 640
    height: 1400

    // Records every operation; the ones the tests answer publish their value back.
    Component { id: fakeSettings; SampleSettings {} }

    // Choosers that answer at once with a fixed file, or not at all when cancelled.
    Component {
        id: fakeChoosers
        QtObject {
            id: choosers
            property bool cancels: false
            property var asked: []
            function answer(kind, done, url) { choosers.asked = choosers.asked.concat([kind]); if (!choosers.cancels) done(url) }
            function chooseFolder(done) { answer("folder", done, "file:///home/ada/Backups") }
            function chooseBackup(done) { answer("backup", done, "file:///home/ada/old.tarvikbackup") }
            function chooseApplication(done) { answer("application", done, "file:///usr/share/applications/org.signal.Signal.desktop") }
        }
    }

    Component { id: generalTab; GeneralTab { width: 600; height: 1380 } }
    Component { id: healthTab; HealthTab { width: 600; height: 1380 } }
    Component { id: privacyTab; PrivacyTab { width: 600; height: 1380 } }
    Component { id: settingsTabs; SettingsTabs { width: 620; height: 520 } }
    Component { id: connectionsTab; ConnectionsTab { width: 600; height: 600; menu: [{ entryID: "codex", title: "Codex", icon: "", isChecked: false }] } }
    Component { id: showsSpy; SignalSpy { signalName: "aboutToShow" } }

    function make(component, test) {
        Appearance.reducedMotion = true
        const settings = fakeSettings.createObject(stage)
        const choosers = fakeChoosers.createObject(stage)
        const properties = { settings: settings }
        if (component !== healthTab) properties.choosers = choosers
        const view = test.createTemporaryObject(component, stage, properties)
        test.verify(view)
        test.waitForRendering(view)
        return { view: view, settings: settings, choosers: choosers }
    }
    // Clicks the visible item called `name` inside `root`.
    function click(test, root, name) {
        const item = test.findChild(root, name)
        test.verify(item, name)
        test.verify(item.visible, name + " is visible")
        test.mouseClick(item)
        return item
    }
    // The menu item with `text` in an open menu.
    function menuItem(test, menu, text) {
        test.tryCompare(menu, "opened", true)
        // The list places its items when it is next laid out.
        test.waitForRendering(menu.contentItem)
        for (let i = 0; i < menu.count; ++i) {
            const item = menu.itemAt(i)
            if (item && item.text === text) return item
        }
        test.fail("no menu item " + text)
    }

    TestCase {
        id: generalCase
        name: "GeneralTab"
        when: windowShown

        function test_login_switch_shows_what_the_model_publishes() {
            const t = make(generalTab, generalCase)
            compare(t.settings.called("refreshLoginItemStatus").length, 1)
            const control = findChild(t.view, "switch")
            click(generalCase, t.view, "switch")
            compare(t.settings.called("setLaunchAtLogin"), ["setLaunchAtLogin:true"])
            tryCompare(control, "checked", true)
            // A refused change springs back.
            t.settings.refusesLogin = true
            mouseClick(control)
            compare(t.settings.called("setLaunchAtLogin").length, 2)
            tryCompare(control, "checked", true)
            t.settings.publish("general", { launchesAtLogin: false, loginNotes: ["The desktop couldn't read Tarvik's autostart entry."] })
            tryCompare(control, "checked", false)
        }

        function test_a_copy_without_an_updater_shows_its_version_and_that_it_does_not_check() {
            const t = make(generalTab, generalCase)
            verify(findChild(t.view, "updatesSection").visible)
            const line = findChild(t.view, "versionLine")
            verify(line.visible)
            compare(line.text, "Version 1.4 (7)")
            const footnote = findChild(t.view, "updatesFootnote")
            verify(footnote.visible)
            compare(footnote.text, "This copy of Tarvik does not check for updates.")
            t.settings.publish("general", { versionLine: "Development build" })
            tryCompare(line, "text", "Development build")
        }

        function test_priorities_are_removed_at_once() {
            const t = make(generalTab, generalCase)
            compare(findChild(t.view, "remove"), null)
            t.settings.publish("general", {
                priorities: [{ id: "A1", text: "Ship the release", until: "Until 2026-12-20", removeLabel: "Remove Ship the release from what matters to you" }],
                prioritiesFootnote: "Tarvik keeps these in mind."
            })
            waitForRendering(t.view)
            const remove = click(generalCase, t.view, "remove")
            compare(remove.Accessible.name, "Remove Ship the release from what matters to you")
            compare(t.settings.called("removePriority"), ["removePriority:A1"])
            compare(findChild(t.view, "prioritiesFootnote").text, "Tarvik keeps these in mind.")
        }

        function test_a_priority_that_wraps_stays_clear_of_its_remove_button() {
            const t = make(generalTab, generalCase)
            const longText = "Finish the quarterly report for the board before the offsite, and keep the numbers the finance team sent on Monday in mind"
            t.settings.publish("general", {
                priorities: [{ id: "A1", text: longText, until: "", removeLabel: "Remove it" }]
            })
            waitForRendering(t.view)
            const line = findChild(t.view, "priorityText")
            const remove = findChild(t.view, "remove")
            verify(line && remove)
            tryVerify(function () { return line.lineCount >= 2 }, 2000, "the line wraps")
            const a = line.mapToItem(t.view, 0, 0, line.width, line.height)
            const b = remove.mapToItem(t.view, 0, 0, remove.width, remove.height)
            const overlaps = a.x < b.x + b.width && b.x < a.x + a.width && a.y < b.y + b.height && b.y < a.y + a.height
            verify(!overlaps, "text " + JSON.stringify(a) + " and button " + JSON.stringify(b))
            // The row aligns on the first text baseline.
            const lineBaseline = line.mapToItem(t.view, 0, line.baselineOffset).y
            const buttonBaseline = remove.mapToItem(t.view, 0, remove.baselineOffset).y
            fuzzyCompare(buttonBaseline, lineBaseline, 1)
            // The line is the person's own text, to select and copy.
            line.selectAll()
            compare(line.selectedText, longText)
        }

        function test_retention_picker_shows_no_choice_for_an_odd_value() {
            const t = make(generalTab, generalCase)
            t.settings.publish("general", { retentionDays: 45 })
            const picker = findChild(t.view, "retention")
            tryCompare(picker, "currentIndex", -1)
            picker.activated(1)
            compare(t.settings.called("setRetentionDays"), ["setRetentionDays:60"])
            tryCompare(picker, "currentIndex", 1)
        }

        function test_clearing_history_asks_first() {
            const t = make(generalTab, generalCase)
            click(generalCase, t.view, "clearRecentHistory")
            const menu = findChild(t.view, "clearMenu")
            mouseClick(menuItem(generalCase, menu, "Last hour"))
            compare(t.settings.called("chooseClearRange"), ["chooseClearRange:1"])
            const dialog = findChild(t.view, "clearConfirmation")
            compare(dialog.opened, false)
            t.settings.clearPreviewMessage = "Remove everything Tarvik saw in the last hour? Backups keep a copy until they age out."
            tryCompare(dialog, "opened", true)
            compare(findChild(dialog.contentItem, "message").text, t.settings.clearPreviewMessage)
            mouseClick(findChild(dialog.contentItem, "cancelButton"))
            tryCompare(dialog, "opened", false)
            compare(t.settings.called("cancelClear").length, 1)
            compare(t.settings.called("confirmClear").length, 0)
            // The next preview opens it again; removing confirms.
            t.settings.clearPreviewMessage = "Remove everything Tarvik saw in the last day?"
            tryCompare(dialog, "opened", true)
            mouseClick(findChild(dialog.contentItem, "confirmButton"))
            tryCompare(dialog, "opened", false)
            compare(t.settings.called("confirmClear").length, 1)

            t.settings.clearPreviewError = "Tarvik couldn't verify what this clear would affect. Try again."
            tryCompare(findChild(t.view, "clearPreviewError"), "visible", true)
            compare(findChild(t.view, "sourcelessChoice").visible, false)
            t.settings.publish("general", { asksSourcelessChoice: true })
            tryCompare(findChild(t.view, "sourcelessChoice"), "visible", true)
            click(generalCase, t.view, "keepTracking")
            click(generalCase, t.view, "stopTracking")
            compare(t.settings.calls.slice(-2), ["keepTracking", "stopTracking"])
        }

        function test_backup_restore_and_reset() {
            const t = make(generalTab, generalCase)
            click(generalCase, t.view, "saveBackup")
            compare(t.settings.called("saveBackup"), ["saveBackup:file:///home/ada/Backups"])
            t.choosers.cancels = true
            click(generalCase, t.view, "saveBackup")
            compare(t.settings.called("saveBackup").length, 1)
            t.choosers.cancels = false
            t.settings.publish("general", { backupStatus: "Saved a backup to /home/ada/Backups/x.tarvikbackup" })
            tryCompare(findChild(t.view, "backupStatus"), "visible", true)

            t.settings.restoreBackups = [{ path: "/b/1.tarvikbackup", label: "Dec 14, 2026 at 9:00 AM · Daily · 2 MB" }]
            const reloads = t.settings.called("reloadBackups").length
            click(generalCase, t.view, "restoreBackup")
            compare(t.settings.called("reloadBackups").length, reloads + 1)
            const menu = findChild(t.view, "restoreMenu")
            mouseClick(menuItem(generalCase, menu, "Dec 14, 2026 at 9:00 AM · Daily · 2 MB"))
            compare(t.settings.called("chooseListedBackup"), ["chooseListedBackup:0"])
            const dialog = findChild(t.view, "restoreConfirmation")
            tryCompare(dialog, "opened", true)
            mouseClick(findChild(dialog.contentItem, "cancelButton"))
            tryCompare(dialog, "opened", false)
            compare(t.settings.called("confirmRestore").length, 0)

            click(generalCase, t.view, "restoreBackup")
            mouseClick(menuItem(generalCase, menu, "Choose a file\u2026"))
            compare(t.choosers.asked.slice(-1), ["backup"])
            compare(t.settings.called("chooseRestoreBackup"), ["chooseRestoreBackup:file:///home/ada/old.tarvikbackup"])
            tryCompare(dialog, "opened", true)
            mouseClick(findChild(dialog.contentItem, "confirmButton"))
            compare(t.settings.called("confirmRestore").length, 1)

            click(generalCase, t.view, "reset")
            compare(t.settings.called("requestReset").length, 1)
            compare(t.settings.called("confirmReset").length, 0)
        }

        // The backups come before the divider and "Choose a file…", also when the list is read
        // again while the tab is open.
        function test_the_restore_menu_keeps_its_order_when_the_list_is_read_again() {
            const t = make(generalTab, generalCase)
            const menu = findChild(t.view, "restoreMenu")
            const titles = () => {
                const found = []
                for (let i = 0; i < menu.count; ++i) found.push(menu.itemAt(i).isDivider ? "-" : menu.itemAt(i).text)
                return found
            }
            compare(titles(), ["-", "Choose a file\u2026"])
            t.settings.restoreBackups = [{ path: "/b/1.tarvikbackup", label: "One" }, { path: "/b/2.tarvikbackup", label: "Two" }]
            compare(titles(), ["One", "Two", "-", "Choose a file\u2026"])
            t.settings.restoreBackups = [{ path: "/b/3.tarvikbackup", label: "Three" }]
            compare(titles(), ["Three", "-", "Choose a file\u2026"])
        }
    }

    TestCase {
        id: restoreCase
        name: "GeneralTabRestoreMenu"
        when: windowShown

        // Each backup shows its date, reason and size whole, also when the list was read after
        // the tab was made: the entries tell backups apart.
        function test_the_restore_menu_shows_each_backup_whole() {
            const t = make(generalTab, restoreCase)
            const labels = ["Dec 17, 2026, 10:55 AM \u00b7 Daily \u00b7 14.2 MB",
                            "Dec 16, 2026, 9:05 AM \u00b7 Before an update \u00b7 14.1 MB"]
            t.settings.restoreBackups = labels.map((label, index) => ({ path: "/b/" + index + ".tarvikbackup", label: label }))
            click(restoreCase, t.view, "restoreBackup")
            const menu = findChild(t.view, "restoreMenu")
            for (const label of labels) {
                const entry = menuItem(restoreCase, menu, label)
                verify(entry.width >= entry.implicitWidth, label + ": " + entry.width + " < " + entry.implicitWidth)
                const shown = entry.mapToItem(menu.contentItem, 0, 0)
                verify(shown.x >= 0 && shown.x + entry.implicitWidth <= menu.contentItem.width, label + " inside the menu")
            }
            menu.close()
        }
    }

    TestCase {
        id: healthCase
        name: "HealthTab"
        when: windowShown

        function rows() {
            return [
                { title: "Assistant", state: "needsAttention", sentence: "The key does not work.",
                  buttons: [{ title: "Check again", isLink: false }], helpLink: "https://tarvik.app/help/a/", usesPausedLayout: false, pausedLine: "" },
                { title: "Screen Reading", state: "waiting", sentence: "Screen reading is paused until 3:15 PM.",
                  buttons: [{ title: "Resume", isLink: false }], helpLink: "", usesPausedLayout: true, pausedLine: "Paused until 3:15 PM" },
                { title: "Keyboard shortcut", state: "healthy", sentence: "Super+Shift+P is ready.", buttons: [], helpLink: "",
                  usesPausedLayout: false, pausedLine: "" },
                { title: "Input monitoring", state: "needsAttention", sentence: "Only help.", buttons: [], helpLink: "https://tarvik.app/help/b/",
                  usesPausedLayout: false, pausedLine: "" }
            ]
        }

        function test_rows_show_their_state_fixes_and_help() {
            const t = make(healthTab, healthCase)
            // Opening the tab asks the assistant again when its calls got no answer.
            compare(t.settings.called("healthTabShown").length, 1)
            t.settings.healthRows = rows()
            waitForRendering(t.view)
            const assistant = findChild(t.view, "row0")
            compare(findChild(assistant, "sentence").text, "The key does not work.")
            compare(findChild(assistant, "stateIcon").symbol, "exclamationmark.triangle.fill")
            // The state icon and the title stand on the title's first baseline.
            const baseline = item => item.mapToItem(null, 0, item.baselineOffset).y
            fuzzyCompare(baseline(findChild(assistant, "stateIcon")), baseline(findChild(assistant, "title")), 0.5)
            click(healthCase, assistant, "button0")
            compare(t.settings.called("pressHealthButton"), ["pressHealthButton:0/0"])
            click(healthCase, assistant, "getHelp")
            compare(t.settings.called("openLink"), ["openLink:https://tarvik.app/help/a/"])

            // The paused row shows the pause and its controls instead of its sentence.
            const screen = findChild(t.view, "row1")
            compare(findChild(screen, "pausedLine").text, "Paused until 3:15 PM")
            compare(findChild(screen, "sentence").visible, false)
            compare(findChild(screen, "pausePicker").visible, true)

            const shortcut = findChild(t.view, "row2")
            compare(findChild(shortcut, "buttons").visible, false)
            compare(findChild(shortcut, "stateIcon").symbol, "checkmark.circle.fill")
            const input = findChild(t.view, "row3")
            compare(findChild(input, "buttons").visible, true)
            compare(findChild(input, "getHelp").visible, true)
        }

        // A button that opens a page reads as a link in the accent colour, not a grey pill that
        // looks disabled; the sentence above it can be selected and copied.
        function test_link_buttons_and_selectable_sentences() {
            const t = make(healthTab, healthCase)
            const shown = rows()
            shown[0].buttons = [{ title: "Codex help", isLink: true }, { title: "Check again", isLink: false }]
            t.settings.healthRows = shown
            waitForRendering(t.view)
            const assistant = findChild(t.view, "row0")
            const link = findChild(assistant, "button0").children[1]
            verify(link.visible)
            compare(link.text, "Codex help")
            compare(String(link.color), String(Style.accentLabel), "in the accent colour")
            verify(!findChild(assistant, "button0").children[0].visible, "no pill under the link")
            click(healthCase, assistant, "button0")
            compare(t.settings.called("pressHealthButton"), ["pressHealthButton:0/0"])
            // The sentence and the titles, the paused one included.
            for (const [row, name, text] of [[assistant, "sentence", "The key does not work."],
                                             [assistant, "title", "Assistant"],
                                             [findChild(t.view, "row1"), "pausedTitle", "Screen Reading"]]) {
                const item = findChild(row, name)
                verify(item, name)
                compare(item.selectByMouse, true, name)
                item.selectAll()
                compare(item.selectedText, text, name)
            }
        }
    }

    TestCase {
        id: privacyCase
        name: "PrivacyTab"
        when: windowShown

        // Selectable footnotes take the lines their wrap needs, even when their text comes after
        // the first layout, and none covers the next.
        function test_wrapped_footnotes_do_not_overlap() {
            const t = make(privacyTab, privacyCase)
            t.settings.publish("privacy", { passwordManagersSentence: "Tarvik never reads itself. Password managers \u2014 1Password, Bitwarden, KeePassXC, Enpass, Proton Pass, Passwords and Keys, KWalletManager, and a few more names to wrap \u2014 are always blocked." })
            waitForRendering(t.view)
            const lines = []
            const collect = function (item) {
                if (item.objectName === "" && item.selectByMouse === true && item.visible && item.text !== "") lines.push(item)
                for (let i = 0; i < item.children.length; ++i) collect(item.children[i])
            }
            collect(t.view)
            verify(lines.length > 3)
            for (const line of lines)
                tryVerify(function () { return line.height >= line.contentHeight - 0.5 }, 1000, line.text + " has its lines")
        }

        // What a new person sees (no app blocked yet), in the settings window's width: each line
        // of the Apps list starts below the one before it ends.
        function test_apps_list_lines_follow_one_another() {
            for (const width of [620, 560, 700]) {
                const t = make(settingsTabs, privacyCase)
                t.view.width = width
                t.settings.selectedTab = "privacy"
                const content = findChild(t.view, "content_privacy")
                tryCompare(content, "status", Loader.Ready)
                waitForRendering(t.view)
                const column = findChild(content.item, "applications")
                const lines = []
                for (let i = 0; i < column.children.length; ++i) {
                    const child = column.children[i]
                    if (child.visible && child.height > 0 && child.selectByMouse === true) lines.push(child)
                }
                verify(lines.length >= 4, "width " + width)
                for (let i = 1; i < lines.length; ++i) {
                    const before = lines[i - 1]
                    tryVerify(() => before.height >= before.contentHeight - 0.5 && lines[i].y >= before.y + before.height - 0.5, 1000,
                              "width " + width + ": \"" + lines[i].text + "\" starts inside \"" + before.text + "\"")
                }
            }
        }

        function test_blocked_applications_and_the_add_menu() {
            const t = make(privacyTab, privacyCase)
            compare(t.settings.called("privacyTabShown").length, 1)
            compare(findChild(t.view, "noBlockedApps").visible, true)
            t.settings.publish("privacy", {
                applications: [{ displayName: "Signal", matchedByName: false, removeLabel: "Remove Signal from blocked apps", showsDivider: true },
                               { displayName: "Notes", matchedByName: true, removeLabel: "Remove Notes from blocked apps", showsDivider: false }],
                addMenu: [{ kind: "block", title: "Block All Suggested (2)" }, { kind: "block", title: "Signal" },
                          { kind: "divider", title: "" }, { kind: "choose", title: "Choose from Applications\u2026" }]
            })
            waitForRendering(t.view)
            compare(findChild(t.view, "noBlockedApps").visible, false)
            const repeater = findChild(t.view, "blockedApplications")
            compare(repeater.count, 2)
            compare(findChild(repeater.itemAt(0), "divider").visible, true)
            compare(findChild(repeater.itemAt(1), "divider").visible, false)
            const remove = findChild(repeater.itemAt(1), "remove")
            compare(remove.Accessible.name, "Remove Notes from blocked apps")
            mouseClick(remove)
            compare(t.settings.called("removeBlockedApplication"), ["removeBlockedApplication:1"])

            click(privacyCase, t.view, "addApp")
            compare(t.settings.called("addMenuOpened").length, 1)
            const menu = findChild(t.view, "addMenu")
            // It hangs from the button's right end, clear of the window's edges.
            tryCompare(menu, "opened", true)
            const button = findChild(t.view, "addApp")
            const menuLeft = menu.background.mapToItem(null, 0, 0).x
            const buttonRight = button.mapToItem(null, button.width, 0).x
            verify(Math.abs(menuLeft + menu.background.width - buttonRight) <= 1, menuLeft + " + " + menu.background.width + " vs " + buttonRight)
            verify(menuLeft >= 8 && menuLeft + menu.background.width <= t.view.Window.width - 8, "inside the window: " + menuLeft)
            mouseClick(menuItem(privacyCase, menu, "Block All Suggested (2)"))
            compare(t.settings.called("chooseAddMenuItem"), ["chooseAddMenuItem:0"])
            compare(t.choosers.asked, [])
            click(privacyCase, t.view, "addApp")
            mouseClick(menuItem(privacyCase, menu, "Choose from Applications\u2026"))
            compare(t.choosers.asked, ["application"])
            compare(t.settings.called("blockApplicationFile"),
                    ["blockApplicationFile:file:///usr/share/applications/org.signal.Signal.desktop"])
        }

        function test_websites_are_typed_added_and_refused() {
            const t = make(privacyTab, privacyCase)
            compare(findChild(t.view, "websiteHelpButton").visible, false)
            // The header keeps its height when the help's button shows in it.
            const header = findChild(t.view, "blockedHeading").parent
            const headerHeight = header.height
            click(privacyCase, t.view, "segmentWebsites")
            compare(t.settings.selectedList, "Websites")
            const helpButton = findChild(t.view, "websiteHelpButton")
            tryCompare(helpButton, "visible", true)
            waitForRendering(t.view)
            compare(header.height, headerHeight)
            // The symbol alone, in the secondary colour; each press opens or closes the help.
            compare(helpButton.colors.background.a, 0)
            compare(helpButton.colors.foreground, Style.secondaryText)
            // Its tooltip shows under the pointer, but not over the help it holds open.
            helpButton.hoverEnabled = true
            mouseMove(helpButton, helpButton.width / 2, helpButton.height / 2)
            tryVerify(() => helpButton.hovered)
            verify(helpButton.ToolTip.visible)
            mouseClick(helpButton)
            compare(t.settings.isHelpPresented, true)
            tryCompare(findChild(t.view, "websiteHelp"), "opened", true)
            verify(!helpButton.ToolTip.visible)
            mouseClick(helpButton)
            compare(t.settings.isHelpPresented, false)
            tryCompare(findChild(t.view, "websiteHelp"), "opened", false)
            // A press anywhere else closes it too.
            mouseClick(helpButton)
            tryCompare(findChild(t.view, "websiteHelp"), "opened", true)
            mouseClick(t.view, 2, 2)
            tryCompare(t.settings, "isHelpPresented", false)
            tryCompare(findChild(t.view, "websiteHelp"), "opened", false)
            compare(findChild(t.view, "noBlockedWebsites").visible, true)
            // The help's lines can be selected and copied, as every text of the window.
            t.settings.isHelpPresented = true
            const help = findChild(t.view, "websiteHelp")
            tryCompare(help, "opened", true)
            const helpLine = findChild(help.contentItem, "helpLine")
            verify(helpLine)
            compare(helpLine.selectByMouse, true)
            helpLine.selectAll()
            compare(helpLine.selectedText, "Tarvik skips these sites in browsers only.")
            t.settings.isHelpPresented = false
            tryCompare(help, "opened", false)
            const add = findChild(t.view, "addWebsite")
            compare(add.enabled, false)

            const field = findChild(t.view, "websiteField")
            mouseClick(field)
            keyClick(Qt.Key_B)
            compare(t.settings.draft, "b")
            t.settings.publish("privacy", { canAdd: true, previewLead: "Will block ", previewHost: "bank.com", previewTrail: " and its subdomains in browsers." })
            const line = findChild(t.view, "websiteLine")
            tryCompare(line, "visible", true)
            // Selectable, and read and copied as the sentence itself; the host is drawn bold.
            compare(line.selectByMouse, true)
            compare(line.getText(0, line.length), "Will block bank.com and its subdomains in browsers.")
            compare(line.Accessible.name, "Will block bank.com and its subdomains in browsers.")
            line.select(11, 19)
            compare(line.selectedText, "bank.com")
            verify(line.text.indexOf("font-weight") > 0)
            keyClick(Qt.Key_Return)
            compare(t.settings.called("addWebsite"), ["addWebsite:b"])
            verify(field.activeFocus)

            t.settings.publish("privacy", { websiteError: "Enter a specific domain, such as bank.com.", previewHost: "" })
            tryCompare(line, "color", Style.red)
            compare(line.getText(0, line.length), "Enter a specific domain, such as bank.com.")
            line.selectAll()
            compare(line.selectedText, "Enter a specific domain, such as bank.com.")

            t.settings.publish("privacy", { websites: [{ domain: "bank.com", removeLabel: "Remove bank.com from blocked websites", showsDivider: false }] })
            waitForRendering(t.view)
            const rows = findChild(t.view, "blockedWebsites")
            compare(rows.count, 1)
            mouseClick(findChild(rows.itemAt(0), "remove"))
            compare(t.settings.called("removeWebsite"), ["removeWebsite:bank.com"])
        }

        // The website field reads in light and dark: its outline and placeholder at 3:1 or better
        // against what lies behind them, the typed text at 4.5:1.
        function test_the_website_field_reads_in_both_appearances_data() {
            return [{ tag: "light", dark: false }, { tag: "dark", dark: true }]
        }
        function test_the_website_field_reads_in_both_appearances(data) {
            const wasDark = Appearance.dark
            Appearance.dark = data.dark
            const t = make(privacyTab, privacyCase)
            t.settings.selectedList = "Websites"
            const field = findChild(t.view, "websiteField")
            tryCompare(field, "visible", true)
            // The colours behind the field, from the window up through each filled box around it.
            let behind = Style.windowBackground
            const boxes = []
            for (let item = field.parent; item; item = item.parent) {
                if (item.visible && item.color !== undefined && item.radius !== undefined && item.color.a > 0) boxes.unshift(item.color)
            }
            for (const box of boxes) behind = Style.over(box, behind)
            const fill = Style.over(field.background.color, behind)
            const outline = Style.over(field.background.border.color, behind)
            verify(Style.contrast(outline, behind) >= 3, "outline " + Style.contrast(outline, behind))
            verify(Style.contrast(Style.over(field.placeholderTextColor, fill), fill) >= 3, "placeholder")
            verify(Style.contrast(Style.over(field.color, fill), fill) >= 4.5, "typed text")
            verify(field.background.radius >= 4, "a rounded field")
            Appearance.dark = wasDark
        }

        // Every text of the tab can be selected and copied as it is: the pause line, the blocked
        // application's and website's names.
        function test_names_and_the_pause_line_can_be_selected() {
            const t = make(privacyTab, privacyCase)
            t.settings.publish("privacy", {
                isPaused: true, pausedLine: "Paused until 3:15 PM",
                applications: [{ displayName: "A Very Long Application Name That Will Not Fit Beside Its Button In Any Window", matchedByName: false, removeLabel: "Remove it", showsDivider: false }]
            })
            waitForRendering(t.view)
            const cases = [["pausedLine", "Paused until 3:15 PM"],
                           ["applicationName", "A Very Long Application Name That Will Not Fit Beside Its Button In Any Window"]]
            for (const [name, text] of cases) {
                const item = findChild(t.view, name)
                verify(item, name)
                compare(item.selectByMouse, true, name)
                item.selectAll()
                compare(item.selectedText, text, name)
            }
            t.settings.selectedList = "Websites"
            t.settings.publish("privacy", { websites: [{ domain: "bank.example.com", removeLabel: "Remove", showsDivider: false }] })
            waitForRendering(t.view)
            const domain = findChild(t.view, "domain")
            verify(domain)
            domain.selectAll()
            compare(domain.selectedText, "bank.example.com")
        }

        function test_pause_controls() {
            const t = make(privacyTab, privacyCase)
            compare(findChild(t.view, "pausedLine").visible, false)
            compare(findChild(t.view, "resume").visible, false)
            click(privacyCase, t.view, "pausePicker")
            mouseClick(menuItem(privacyCase, findChild(t.view, "pauseMenu"), "For 1 Hour"))
            compare(t.settings.called("choosePause"), ["choosePause:1"])
            t.settings.publish("privacy", { isPaused: true, pausedLine: "Paused until 3:15 PM", pauseTitle: "Pause Longer" })
            tryCompare(findChild(t.view, "pausedLine"), "visible", true)
            compare(findChild(t.view, "pausedLine").text, "Paused until 3:15 PM")
            click(privacyCase, t.view, "resume")
            compare(t.settings.called("resume").length, 1)
        }
    }

    TestCase {
        id: tabsCase
        name: "SettingsTabs"
        when: windowShown

        function test_only_the_selected_tab_is_built_and_help_follows_it() {
            const t = make(settingsTabs, tabsCase)
            compare(findChild(t.view, "content_general").active, true)
            compare(findChild(t.view, "content_privacy").active, false)
            click(tabsCase, t.view, "tab_health")
            compare(t.settings.selectedTab, "health")
            tryCompare(findChild(t.view, "content_health"), "active", true)
            compare(findChild(t.view, "content_general").active, false)
            const help = click(tabsCase, t.view, "help")
            compare(t.settings.called("openHelp"), ["openHelp:health"])
            compare(help.contentItem.text, "?", "the standard help button, a question mark")
            // Switching back builds the tab afresh.
            t.settings.selectedTab = "privacy"
            tryCompare(findChild(t.view, "content_privacy"), "active", true)
            compare(t.settings.called("privacyTabShown").length, 1)
            t.settings.selectedTab = "general"
            t.settings.selectedTab = "privacy"
            compare(t.settings.called("privacyTabShown").length, 2)
        }

        // Each tab's icon and title sit inside the button's face, with room above and below,
        // selected or not (an unselected face starts lower).
        function test_tab_icons_sit_inside_their_buttons() {
            const t = make(settingsTabs, tabsCase)
            for (const tab of t.settings.tabs) {
                const button = findChild(t.view, "tab_" + tab.tab)
                verify(button, tab.tab)
                const face = button.background
                const content = button.contentItem
                verify(content.y - face.y >= 4, tab.tab + ": icon " + (content.y - face.y) + " below the face's top")
                verify(face.y + face.height - (content.y + content.height) >= 3, tab.tab + ": title above the face's bottom")
                compare(button.icon.height, 16)
            }
        }

        function test_a_tab_takes_a_screen_readers_press() {
            const t = make(settingsTabs, tabsCase)
            findChild(t.view, "tab_privacy").Accessible.pressAction()
            compare(t.settings.selectedTab, "privacy")
            tryCompare(findChild(t.view, "content_privacy"), "active", true)
        }

        // A closed picker keeps no choices: left in its list, they outlive the picker's own model
        // when the tab goes, and the toolkit crashes there while a screen reader listens.
        function test_the_retention_picker_keeps_no_choices_once_closed() {
            const t = make(settingsTabs, tabsCase)
            const picker = findChild(t.view, "retention")
            mouseClick(picker)
            tryCompare(picker.popup, "opened", true)
            waitForRendering(picker.popup.contentItem)
            compare(picker.popup.contentItem.count, 3)
            mouseClick(picker.popup.contentItem.itemAtIndex(0))
            tryCompare(picker.popup, "visible", false)
            compare(t.settings.called("setRetentionDays"), ["setRetentionDays:30"])
            compare(picker.popup.contentItem.count, 0)
        }

        function test_assistant_and_connections_tabs_reach_their_controllers() {
            const t = make(settingsTabs, tabsCase)
            // No tab shown yet, no controller made.
            compare(t.settings.asked.assistantTab, 0)
            compare(t.settings.asked.connectionsTab, 0)
            click(tabsCase, t.view, "tab_assistant")
            tryCompare(findChild(t.view, "content_assistant"), "active", true)
            verify(t.settings.asked.assistantTab > 0)
            compare(t.settings.asked.connectionsTab, 0)
            compare(t.settings.called("assistant.refresh").length, 1)
            const tab = findChild(t.view, "assistantTab")
            click(tabsCase, tab, "openRouterRow")
            compare(t.settings.called("assistant.chooseSource"), ["assistant.chooseSource:key"])

            // A key check goes to the controller; its answer comes back into the entry.
            click(tabsCase, tab, "openRouterAddKey")
            tab.keyDraft = "sk-or-v1-short"
            t.settings.keyAnswer = ["notAKey", "This doesn't look like an OpenRouter key."]
            tab.saveKey()
            compare(t.settings.called("assistant.checkAndSaveKey"), ["assistant.checkAndSaveKey:sk-or-v1-short"])
            compare(tab.isCheckingKey, false)
            compare(tab.entryErrorText, "This doesn't look like an OpenRouter key.")
            compare(tab.editingSource, "key")
            t.settings.keyAnswer = ["", ""]
            tab.saveKey()
            compare(tab.editingSource, "")

            click(tabsCase, t.view, "tab_connections")
            tryCompare(findChild(t.view, "content_connections"), "active", true)
            compare(findChild(t.view, "content_assistant").active, false)
            const connections = findChild(t.view, "connectionsTab")
            connections.openSheet("app", "claude-code")
            connections.setChangeTasks("claude", true)
            compare(t.settings.called("connections.openSheet"), ["connections.openSheet:app claude-code"])
            compare(t.settings.called("connections.setChangeTasks"), ["connections.setChangeTasks:true"])
            compare(connections.undoHandler("A"), true)
            compare(t.settings.called("connections.undo"), ["connections.undo:A"])

            // Shown again, the Assistant tab asks for fresh key states from the same controller.
            click(tabsCase, t.view, "tab_assistant")
            tryCompare(findChild(t.view, "content_assistant"), "active", true)
            compare(t.settings.called("assistant.refresh").length, 2)
        }

        function test_reset_confirmation() {
            const t = make(settingsTabs, tabsCase)
            const dialog = findChild(t.view, "resetConfirmation")
            t.settings.confirmsDataReset = true
            tryCompare(dialog, "opened", true)
            mouseClick(findChild(dialog.contentItem, "cancelButton"))
            tryCompare(dialog, "opened", false)
            compare(t.settings.called("confirmReset").length, 0)
            t.settings.confirmsDataReset = true
            tryCompare(dialog, "opened", true)
            mouseClick(findChild(dialog.contentItem, "confirmButton"))
            compare(t.settings.called("confirmReset").length, 1)
        }

        function test_custom_pause_sheet() {
            const t = make(settingsTabs, tabsCase)
            const sheet = findChild(t.view, "customPauseSheet")
            t.settings.presentsCustomPauseSheet = true
            tryCompare(sheet, "opened", true)
            const hour = findChild(sheet.contentItem, "hour")
            compare(findChild(hour, "value").text, "14")
            mouseClick(findChild(hour, "on"))
            compare(t.settings.customPauseEnd.getHours(), 15)
            mouseClick(findChild(findChild(sheet.contentItem, "minute"), "back"))
            compare(t.settings.customPauseEnd.getMinutes(), 29)

            t.settings.pauseAccepted = false
            mouseClick(findChild(sheet.contentItem, "pause"))
            compare(sheet.opened, true)
            tryCompare(findChild(sheet.contentItem, "error"), "text", "Choose a time in the future.")
            t.settings.pauseAccepted = true
            keyClick(Qt.Key_Return)
            tryCompare(sheet, "opened", false)
            compare(t.settings.called("confirmCustomPause").length, 2)

            t.settings.presentsCustomPauseSheet = true
            tryCompare(sheet, "opened", true)
            mouseClick(findChild(sheet.contentItem, "cancel"))
            tryCompare(sheet, "opened", false)
            compare(t.settings.called("cancelCustomPause").length, 1)
        }
    }

    TestCase {
        id: pullDownCase
        name: "PullDowns"
        when: windowShown

        // Each button that opens a pull-down, the tab it is on and a choice of its menu.
        function test_the_second_press_of_a_pull_down_button_closes_its_menu_data() {
            return [
                { tag: "pause", tab: privacyTab, button: "pausePicker", menu: "pauseMenu", choice: "For 1 Hour" },
                { tag: "add app", tab: privacyTab, button: "addApp", menu: "addMenu", choice: "Choose from Applications\u2026" },
                { tag: "clear history", tab: generalTab, button: "clearRecentHistory", menu: "clearMenu", choice: "Last hour" },
                { tag: "restore", tab: generalTab, button: "restoreBackup", menu: "restoreMenu", choice: "Choose a file\u2026" },
                { tag: "connect", tab: connectionsTab, button: "connectMenu", menu: "connectPopup", choice: "Codex" }
            ]
        }
        // The case's tab and its visible button.
        function pullDown(data) {
            Appearance.reducedMotion = true
            const properties = data.tab === connectionsTab ? {}
                             : { settings: fakeSettings.createObject(stage), choosers: fakeChoosers.createObject(stage) }
            const view = createTemporaryObject(data.tab, stage, properties)
            verify(view)
            waitForRendering(view)
            let button = null
            for (const found = [view]; found.length > 0 && !button;) {
                const item = found.shift()
                if (item.objectName === data.button && item.visible) button = item
                for (let i = 0; i < item.children.length; ++i) found.push(item.children[i])
            }
            verify(button, data.button)
            return { view: view, button: button, menu: findChild(view, data.menu) }
        }

        function test_a_pull_down_at_the_window_s_foot_opens_clear_of_its_button_data() {
            return test_the_second_press_of_a_pull_down_button_closes_its_menu_data()
        }
        // With its button at the window's foot and right edge there is no room below: the menu
        // opens above, inside the window, and the button's second press closes it unchosen.
        function test_a_pull_down_at_the_window_s_foot_opens_clear_of_its_button(data) {
            const shown = pullDown(data)
            const window = shown.view.Window.window
            let face = shown.button.mapToItem(null, 0, 0, shown.button.width, shown.button.height)
            shown.view.x += window.width - 6 - (face.x + face.width)
            shown.view.y += window.height - 6 - (face.y + face.height)
            waitForRendering(shown.view)
            face = shown.button.mapToItem(null, 0, 0, shown.button.width, shown.button.height)
            mouseClick(shown.button)
            tryCompare(shown.menu, "opened", true)
            waitForRendering(shown.menu.contentItem)
            const box = shown.menu.background.mapToItem(null, 0, 0, shown.menu.background.width, shown.menu.background.height)
            verify(box.y + box.height <= face.y || box.y >= face.y + face.height,
                   "the menu " + JSON.stringify(box) + " covers its button " + JSON.stringify(face))
            verify(box.x >= 0 && box.y >= 0 && box.x + box.width <= window.width && box.y + box.height <= window.height,
                   "the menu " + JSON.stringify(box) + " leaves the window")
            let chosen = 0
            for (let i = 0; i < shown.menu.count; ++i) {
                const entry = shown.menu.itemAt(i)
                if (entry && entry.triggered) entry.triggered.connect(() => ++chosen)
            }
            mouseClick(shown.button)
            tryCompare(shown.menu, "visible", false)
            compare(chosen, 0, "the second press chose an entry")
        }

        // The menu closes on the press of the button that opened it, and stays closed; it still
        // closes on Escape, on a press elsewhere and on a choice.
        function test_the_second_press_of_a_pull_down_button_closes_its_menu(data) {
            const shown = pullDown(data)
            const view = shown.view
            const button = shown.button
            const menu = shown.menu
            const shows = createTemporaryObject(showsSpy, pullDownCase, { target: menu })
            const open = function () {
                mouseClick(button)
                tryCompare(menu, "opened", true)
            }

            open()
            compare(shows.count, 1)
            mouseClick(button)
            tryCompare(menu, "visible", false)
            wait(100)
            compare(menu.visible, false, "the menu opened again")
            compare(shows.count, 1, "the menu opened again")

            open()
            keyClick(Qt.Key_Escape)
            tryCompare(menu, "visible", false)
            open()
            mouseClick(view, view.width - 2, view.height - 2)
            tryCompare(menu, "visible", false)
            mouseClick(menuItem(pullDownCase, (open(), menu), data.choice))
            tryCompare(menu, "visible", false)
            compare(shows.count, 4)
        }
    }
}
