import QtQuick
import QtTest
import Tarvik

TestCase {
    id: test
    name: "Onboarding"
    width: 660
    height: 540
    when: windowShown
    readonly property Item stage: parent

    Component { id: contentComponent; OnboardingContent {} }
    Component { id: controllerComponent; OnboardingPreviewController {} }

    function open(step, page, extra) {
        Appearance.reducedMotion = true
        const properties = { step: step, page: page }
        for (const key in (extra || {})) properties[key] = extra[key]
        const controller = createTemporaryObject(controllerComponent, test, properties)
        const content = createTemporaryObject(contentComponent, stage, { controller: controller })
        verify(content)
        waitForRendering(content)
        return { content: content, controller: controller, page: findChild(content, "page").item }
    }
    function clickNamed(root, name) {
        const item = findChild(root, name)
        verify(item, name)
        verify(item.visible, name + " shows")
        mouseClick(item)
    }
    function lastCall(controller) { return controller.calls[controller.calls.length - 1] }

    function test_navigation_bar() {
        const first = open("welcome", { welcomeRows: [] })
        verify(!findChild(first.content, "back").visible, "no Back on the first page")
        compare(findChild(first.content, "continue").text, "Get Started")
        clickNamed(first.content, "continue")
        compare(lastCall(first.controller), "continue")
        keyClick(Qt.Key_Return)
        compare(first.controller.calls.length, 2, "Return continues")
        compare(findChild(first.content, "headingTitle").Accessible.name, "All your open work in one list",
                "a screen reader reads the page's title")

        const later = open("firstResult", { firstResultPhase: "quiet" }, { progressCurrent: 4, progressTotal: 6 })
        clickNamed(later.content, "back")
        compare(lastCall(later.controller), "back")
        compare(findChild(later.content, "dot3").width, 18)
        compare(findChild(later.content, "dot2").width, 6)
        compare(findChild(later.content, "dot4").width, 6)

        const blocked = open("finish", { canFinish: false, unresolved: [], opensAtLogin: true }, { continueProminent: false })
        verify(!findChild(blocked.content, "continue").enabled)
    }

    function test_choose_cards_name_their_source() {
        const shown = open("choose", { chatGPTSignedIn: false })
        const cases = [["chatgpt", "choose:chatgpt"], ["claude", "choose:anthropic"], ["openrouter", "choose:key"]]
        for (const [card, call] of cases) {
            clickNamed(shown.page, card)
            compare(lastCall(shown.controller), call)
        }
        verify(!findChild(findChild(shown.page, "chatgpt"), "mark").visible)
        compare(findChild(shown.page, "openrouter").Accessible.name, "With an OpenRouter key. Paste the key you were sent.")
        const signed = open("choose", { chatGPTSignedIn: true })
        verify(findChild(findChild(signed.page, "chatgpt"), "mark").visible)
        verify(!findChild(findChild(signed.page, "claude"), "mark").visible)
    }

    function test_codex_page_buttons() {
        const missing = open("codex", { codexRows: { codexFound: false, codexDetail: "Install the Codex command-line tool", signIn: "notYet", signInDetail: "Not yet", installAction: true, signInAction: false }, canRunInTerminal: true })
        clickNamed(missing.page, "getCodex")
        compare(lastCall(missing.controller), "openCodexInstallPage")
        verify(!findChild(missing.page, "copyCommand").visible)

        const signedOut = open("codex", { codexRows: { codexFound: true, codexDetail: "Found", signIn: "notYet", signInDetail: "Not yet", installAction: false, signInAction: true }, canRunInTerminal: true })
        verify(!findChild(signedOut.page, "getCodex").visible)
        clickNamed(signedOut.page, "copyCommand")
        compare(lastCall(signedOut.controller), "copySignInCommand")
        clickNamed(signedOut.page, "runInTerminal")
        compare(lastCall(signedOut.controller), "runSignInCommand")

        const noTerminal = open("codex", { codexRows: { codexFound: true, signIn: "notYet", signInAction: true }, canRunInTerminal: false })
        verify(!findChild(noTerminal.page, "runInTerminal").visible, "without a terminal the command is only shown")
    }

    function keyPage(phase, more) {
        const key = { way: "openRouter", input: "", maskedKey: "", placeholder: "sk-or-\u2026", inputIsNotAKey: false,
                      notAKeyLine: "That is not a key. A key starts with sk-ant- or sk-or-.", phase: phase, secondDone: false,
                      secondBad: false, secondDetail: "Not yet", showsRetry: false, noLimit: false, privacy: "With a key, the text Tarvik reads goes to OpenRouter and then OpenAI.",
                      keyWorks: false, model: "luna", pickedModel: "" }
        for (const name in (more || {})) key[name] = more[name]
        return open("key", { key: key }, { continueProminent: key.keyWorks })
    }

    function test_key_page_actions() {
        const shown = keyPage("start")
        const field = findChild(shown.page, "keyField")
        verify(field.activeFocus, "an empty field takes focus")
        keyClick(Qt.Key_S)
        compare(lastCall(shown.controller), "keyInput:s")
        keyClick(Qt.Key_Return)
        compare(lastCall(shown.controller), "checkKey")
        verify(shown.controller.calls.indexOf("continue") < 0, "Return in the field checks the key and does not continue")
        clickNamed(shown.page, "sampleLink")
        compare(lastCall(shown.controller), "skipKey")
        verify(!findChild(shown.page, "notAKey").visible)
    }

    function test_key_help_sheet_keys_and_focus() {
        const cases = [
            { key: Qt.Key_Escape, way: "openRouter", opened: "" },
            { key: Qt.Key_Return, way: "openRouter", opened: "openLink:https://openrouter.ai/docs/api-reference/authentication" },
            { key: Qt.Key_Return, way: "claude", opened: "openLink:https://console.anthropic.com/settings/keys" }
        ]
        for (const c of cases) {
            const shown = keyPage("start", { way: c.way })
            const field = findChild(shown.page, "keyField")
            clickNamed(shown.page, "helpLink")
            const sheet = findChild(shown.content, "keyHelpSheet")
            tryVerify(() => sheet.opened, 1000, c.way)
            verify(!field.activeFocus, "the sheet takes the keys")
            const before = shown.controller.calls.length
            keyClick(c.key)
            tryVerify(() => !sheet.visible, 1000, "the sheet closes: " + c.way + " " + c.key)
            if (c.opened !== "") compare(lastCall(shown.controller), c.opened)
            else compare(shown.controller.calls.length, before, "Escape opens nothing")
            verify(shown.controller.calls.indexOf("checkKey") < 0, "Return in the sheet does not check the key")
            tryVerify(() => field.activeFocus, 1000, "the key field has the focus back")
            // One window's shortcuts at a time.
            shown.content.destroy()
            wait(0)
        }
    }

    function test_key_page_phases() {
        const notAKey = keyPage("start", { inputIsNotAKey: true })
        verify(findChild(notAKey.page, "notAKey").visible)

        const unreachable = keyPage("unreachable", { secondBad: true, showsRetry: true, secondDetail: "Could not reach the service.", maskedKey: "sk-or-v1-\u2022\u2022\u2022\u20226789" })
        const retry = findChild(findChild(unreachable.page, "checkStep"), "detail")
        compare(retry.text, "Could not reach the service.")
        compare(retry.color, Style.red)
        verify(findChild(unreachable.page, "maskedKey").visible)
        compare(findChild(unreachable.page, "maskedKey").Accessible.name, "Key ending in 6789")

        const works = keyPage("worksNoLimit", { secondDone: true, keyWorks: true, noLimit: true, maskedKey: "sk-or-v1-\u2022\u2022\u2022\u20226789", maskedKeyIsSaved: true })
        verify(!findChild(works.page, "sampleLink").visible, "no sample once the key works")
        compare(findChild(works.page, "finePrint").text, "This key has no spending limit.")
        verify(findChild(works.content, "continue").enabled)

        const checking = keyPage("checking")
        verify(!findChild(checking.page, "keyField").enabled)
        verify(!findChild(checking.page, "modelPopUp").enabled)
        const claude = keyPage("start", { way: "claude" })
        verify(!findChild(claude.page, "modelPopUp").visible, "no model on the Claude route")
    }

    function test_private_apps_block_and_unblock() {
        const apps = [{ bundleIdentifier: "org.signal.Signal", displayName: "Signal" }, { bundleIdentifier: "network.loki.Session", displayName: "Session" }]
        const shown = open("blockedApplications", { suggestions: apps, blocked: [{ bundleIdentifier: "", displayName: "Banking" }], running: [],
                                                    heights: { suggested: 2, blocked: 1, spare: 1 }, blockAllLabel: "Block All 2 suggested apps" })
        clickNamed(shown.page, "blockAll")
        compare(lastCall(shown.controller), "blockAll")
        compare(findChild(shown.page, "blockAll").Accessible.name, "Block All 2 suggested apps")
        verify(findChild(shown.page, "suggestion1"))
        verify(!findChild(shown.page, "suggestion2"))
        mouseClick(findChild(findChild(shown.page, "suggestion1"), "button"))
        compare(lastCall(shown.controller), "blockSuggestion:1")
        const remove = findChild(findChild(shown.page, "blocked0"), "button")
        compare(remove.text, "Remove")
        compare(remove.Accessible.name, "Remove Banking from blocked apps")
        mouseClick(remove)
        compare(lastCall(shown.controller), "unblock:0")
        verify(!findChild(shown.page, "noneYet").visible)

        const empty = open("blockedApplications", { suggestions: [], blocked: [], running: [], heights: { suggested: 0, blocked: 1, spare: 0 }, blockAllLabel: "" })
        verify(!findChild(empty.page, "suggestedSection").visible)
        verify(findChild(empty.page, "noneYet").visible)
    }

    // Fields and pop-ups take the window's colours: typed text and the placeholder read on the
    // key field, and the model list reads where it opens, light and dark.
    function test_key_page_reads_in_either_appearance_data() {
        return [{ tag: "light", dark: false }, { tag: "dark", dark: true }]
    }
    function test_key_page_reads_in_either_appearance(data) {
        Appearance.dark = data.dark
        try {
            const shown = keyPage("start")
            const field = findChild(shown.page, "keyField")
            const ground = Style.over(field.background.color, Style.windowBackground)
            const reads = (color, on) => Style.contrast(Style.over(color, on), on)
            verify(reads(field.placeholderTextColor, ground) >= 3, "the placeholder reads at " + reads(field.placeholderTextColor, ground))
            for (const character of "sk-or-v1") keyClick(character)
            compare(field.text, "sk-or-v1")
            verify(reads(field.color, ground) >= 4.5, "typed text reads at " + reads(field.color, ground))

            const popUp = findChild(shown.page, "modelPopUp")
            verify(reads(popUp.contentItem.color, Style.over(popUp.palette.button, Style.windowBackground)) >= 4.5, "the chosen model reads")
            mouseClick(popUp)
            tryVerify(() => popUp.popup.opened)
            const list = Style.over(popUp.popup.background.color, Style.windowBackground)
            verify(reads(Style.primaryText, list) >= 4.5, "the models read on their list: " + popUp.popup.background.color)
            popUp.popup.close()
        } finally {
            Appearance.dark = false
        }
    }

    // "Add App…" opens the settings' pull-down inside the window, in its colours, with a divider.
    function test_private_apps_add_menu_opens_inside_the_window_data() {
        return [{ tag: "light", dark: false }, { tag: "dark", dark: true }]
    }
    function test_private_apps_add_menu_opens_inside_the_window(data) {
        Appearance.dark = data.dark
        try {
            const shown = open("blockedApplications", { suggestions: [], blocked: [], running: [{ displayName: "Signal Desktop Beta" }],
                                                        heights: { suggested: 0, blocked: 1, spare: 0 }, blockAllLabel: "" })
            clickNamed(shown.page, "addApp")
            compare(lastCall(shown.controller), "refreshRunning")
            const menu = findChild(shown.page, "addMenu")
            tryVerify(() => menu.opened)
            const place = menu.background.mapToItem(null, 0, 0)
            // The setup window is as big as its content.
            verify(place.x >= 0 && place.x + menu.background.width <= shown.content.width, "the menu ends at " + (place.x + menu.background.width))
            verify(place.y >= 0 && place.y + menu.background.height <= shown.content.height)
            const ground = Style.over(menu.background.color, Style.windowBackground)
            const choose = findChild(menu.contentItem, "chooseApplication")
            const label = choose.contentItem.children[1]
            verify(Style.contrast(Style.over(label.color, ground), ground) >= 4.5, "the entries read on the menu")
            const divider = findChild(menu.contentItem, "addMenuDivider")
            verify(divider.visible && divider.height > 0, "the divider shows")
            compare(String(divider.contentItem.children[0].color), String(Style.separator))
            // The button pressed again closes it, and it stays closed; Escape and a press
            // elsewhere close it too.
            clickNamed(shown.page, "addApp")
            tryVerify(() => !menu.visible)
            wait(100)
            verify(!menu.visible, "the menu opened again")
            for (const close of [() => keyClick(Qt.Key_Escape), () => mouseClick(shown.content, 4, 4)]) {
                clickNamed(shown.page, "addApp")
                tryVerify(() => menu.opened)
                close()
                tryVerify(() => !menu.visible)
            }
            clickNamed(shown.page, "addApp")
            tryVerify(() => menu.opened)
            mouseClick(menu.itemAt(0))
            compare(lastCall(shown.controller), "blockRunning:0")
            tryVerify(() => !menu.visible)
        } finally {
            Appearance.dark = false
        }
    }

    function test_private_apps_long_lists_scroll_and_fade() {
        const many = []
        for (let i = 0; i < 7; ++i) many.push({ bundleIdentifier: "", displayName: "App " + i })
        const cases = [
            { blocked: many, heights: { suggested: 0, blocked: 5.5, spare: 0 }, fades: true, height: 5.5 * 34 },
            { blocked: many.slice(0, 2), heights: { suggested: 0, blocked: 2, spare: 0 }, fades: false, height: 2 * 34 }
        ]
        for (const c of cases) {
            const shown = open("blockedApplications", { suggestions: [], blocked: c.blocked, running: [], heights: c.heights, blockAllLabel: "" })
            const rows = findChild(shown.page, "blockedRows")
            compare(rows.height, c.height, c.blocked.length + " blocked")
            compare(rows.overflows, c.fades)
            compare(findChild(rows, "fade").visible, c.fades, "the last rows fade only when more are below")
            verify(findChild(shown.page, "blocked" + (c.blocked.length - 1)), "every row is there to scroll to")
        }
    }

    function test_first_result_phase_changes_play_once() {
        const shown = open("firstResult", { firstResultPhase: "reading" })
        const content = findChild(shown.page, "phaseContent")
        tryCompare(content, "opacity", 1)
        shown.page.phase = "reading"
        compare(content.opacity, 1, "the same phase again plays nothing")
        shown.page.phase = "quiet"
        verify(content.opacity < 1, "a new phase fades in")
        tryCompare(content, "opacity", 1)
        shown.page.phase = "result"
        shown.page.resultTitle = "Reply to Ilse"
        tryCompare(content, "opacity", 1)
        shown.page.resultTitle = "Book the venue"
        verify(content.opacity < 1, "another row is a change too")
        tryCompare(content, "opacity", 1)
    }

    function test_first_result_phases() {
        const result = open("firstResult", { firstResultPhase: "result", resultTitle: "Reply to Ilse", resultAppName: "Thunderbird", resultBundleIdentifier: "" })
        verify(findChild(result.page, "resultCard").visible)
        verify(!findChild(result.page, "thinkingDots").visible)
        const quiet = open("firstResult", { firstResultPhase: "quiet" })
        verify(!findChild(quiet.page, "resultCard").visible)
        verify(!findChild(quiet.page, "sampleCard").visible)
        const failure = open("firstResult", { firstResultPhase: "reading" })
        verify(findChild(failure.page, "thinkingDots").visible)
        const sample = open("firstResult", { firstResultPhase: "sample" })
        compare(findChild(sample.page, "sampleCard").Accessible.name, "Example: Ship the app, Fix notarization failure on build 214")
        verify(!findChild(sample.page, "retryFirstLook").visible, "only a failed call offers to look again")
    }

    function test_a_first_look_that_reached_no_assistant_says_so_and_looks_again() {
        const failed = open("firstResult", { firstResultPhase: "unreachable", firstResultTitle: "Tarvik could not reach the assistant",
                                             firstResultLine: "Codex said: stream disconnected", firstResultRetry: "Try Again" })
        verify(!findChild(failed.page, "resultCard").visible)
        verify(!findChild(failed.page, "sampleCard").visible)
        verify(!findChild(failed.page, "thinkingDots").visible)
        compare(findChild(failed.page, "retryFirstLook").text, "Try Again")
        clickNamed(failed.page, "retryFirstLook")
        compare(failed.controller.calls, ["retryFirstLook"])
    }

    function test_finish_page() {
        const tiles = [{ kind: "tray", label: "Tray", spokenLabel: "Tray: Tarvik's head, beside the clock" },
                       { kind: "shortcut", label: "Shortcut", spokenLabel: "Shortcut: Super Shift P" },
                       { kind: "launcher", label: "App launcher", spokenLabel: "App launcher: open Tarvik again to bring its window forward" }]
        const ready = open("finish", { canFinish: true, unresolved: [], opensAtLogin: true, tiles: tiles, note: "" })
        const toggle = findChild(findChild(ready.page, "openAtLogin"), "switch")
        verify(toggle.checked)
        compare(toggle.Accessible.name, "Open at login. Tarvik can't notice tasks while it is closed. Keep it always on for a complete list.")
        mouseClick(toggle)
        compare(lastCall(ready.controller), "setOpensAtLogin:false")
        verify(toggle.checked, "the switch shows the choice it is given back")
        for (const tile of tiles)
            compare(findChild(ready.page, "tile_" + tile.kind).Accessible.name, tile.spokenLabel)
        verify(!findChild(ready.page, "finishNote").visible)

        // A desktop with no tray and no key grab: only the launcher, and the sentence saying why.
        const bare = open("finish", { canFinish: true, unresolved: [], opensAtLogin: false, tiles: [tiles[2]],
                                      note: "This desktop shows no tray, so Tarvik opens its window when it starts." })
        verify(!findChild(bare.page, "tile_tray"))
        verify(!findChild(bare.page, "tile_shortcut"))
        verify(findChild(bare.page, "tile_launcher"))
        const note = findChild(bare.page, "finishNote")
        verify(note.visible)
        note.selectAll()
        compare(note.selectedText, "This desktop shows no tray, so Tarvik opens its window when it starts.", "the note can be selected and copied")

        const missing = open("finish", { canFinish: false, opensAtLogin: true,
                                          unresolved: [{ id: "codex", title: "Key", detail: "Not connected" }, { id: "access", title: "Screen Reading", detail: "Access is off" }] })
        verify(findChild(missing.page, "unresolved").visible)
        clickNamed(missing.page, "openSettings")
        compare(lastCall(missing.controller), "openSettings")
    }

    function test_screen_reading_still_off_says_what_is_true() {
        const asking = open("screenAwareness", { isStillOff: false, facts: ["Saved on this computer", "Screen text: 3 days", "Excerpts to Claude"] })
        verify(!findChild(asking.page, "openSystemSettings").visible)
        verify(!findChild(asking.page, "stillOffDetail").visible)
        verify(findChild(asking.page, "factCells").visible)
        verify(!findChild(asking.page, "switchCommandRow").visible)
        verify(!findChild(asking.page, "analyticsLine").visible, "a build that sends nothing says nothing of it")
        const off = { isStillOff: true, facts: [], stillOffLine: "Tarvik could not switch on your desktop's accessibility.",
                      stillOffDetail: "One switch lets every app be read, and Tarvik sets it itself.", canOpenAccessibilitySettings: true,
                      stillOffCommand: "gsettings set org.gnome.desktop.interface toolkit-accessibility true" }
        const withSettings = open("screenAwareness", off, { continueTitle: "Check Again" })
        verify(findChild(withSettings.page, "stillOffDetail").visible)
        clickNamed(withSettings.page, "openSystemSettings")
        compare(lastCall(withSettings.controller), "openAccessibilitySettings")
        // Without a settings program there is no button that would do nothing, but the command
        // and Check Again are always there.
        off.canOpenAccessibilitySettings = false
        const without = open("screenAwareness", off, { continueTitle: "Check Again" })
        verify(!findChild(without.page, "openSystemSettings").visible)
        compare(findChild(without.page, "switchCommand").text, "gsettings set org.gnome.desktop.interface toolkit-accessibility true")
        clickNamed(without.page, "copySwitchCommand")
        compare(lastCall(without.controller), "copyAccessibilityCommand")
        const again = findChild(without.content, "continue")
        verify(again.visible)
        compare(again.text, "Check Again")
        clickNamed(without.content, "continue")
        compare(lastCall(without.controller), "continue")
    }

    function test_codex_page_shows_the_install_command() {
        const rows = { codexFound: false, codexDetail: "Install the Codex command-line tool", signIn: "notYet", signInDetail: "Not yet",
                       installAction: true, signInAction: false }
        const shown = open("codex", { codexRows: rows, installCommand: "npm install -g --prefix ~/.local @openai/codex",
                                      installNeeds: "It needs Node.js and npm (sudo apt install nodejs npm)." })
        const box = findChild(shown.page, "installCommand")
        verify(box.visible)
        compare(findChild(box, "installCommandBox").text, "npm install -g --prefix ~/.local @openai/codex", "the same command the settings show")
        rows.installAction = false
        rows.codexFound = true
        rows.signIn = "waiting"
        const waiting = open("codex", { codexRows: rows, installCommand: "npm install -g --prefix ~/.local @openai/codex" })
        verify(!findChild(waiting.page, "installCommand").visible)
        const spinner = findChild(findChild(waiting.page, "signInStep"), "progress")
        verify(spinner.visible)
        verify(spinner.width >= 16 && spinner.height >= 16, "a spinner a person can see")
    }

    function test_sample_card_is_dashed_and_key_models_name_their_maker() {
        const sample = open("firstResult", { firstResultPhase: "sample" })
        // Dashed as drawn, 3 on and 3 off: the path the outline strokes, not only its flag.
        const outline = findChild(sample.page, "sampleOutline")
        compare(outline.dashPattern.map(length => length * outline.strokeWidth), [3, 3])
        verify(outline.strokeColor.a > 0)
        const key = keyPage("start", {})
        const picker = findChild(key.page, "modelPopUp")
        compare(picker.models.map(m => m.subtitle), ["OpenAI \u00b7 Default", "Anthropic"])
    }

    function test_waiting_dots_brighten_as_they_rise() {
        const shown = open("firstResult", { firstResultPhase: "reading" })
        const dots = [0, 1, 2].map(i => findChild(findChild(shown.page, "thinkingDots"), "thinkingDot" + i))
        for (const dot of dots) compare(dot.opacity, 0.6, "still and half bright with reduced motion")
        Appearance.reducedMotion = false
        // A raised dot is lifted 4 points and fully opaque; one at rest is faint.
        tryVerify(() => dots.some(dot => dot.y < 0.5 && dot.opacity > 0.9), 3000)
        tryVerify(() => dots.some(dot => dot.y > 3.7 && dot.opacity < 0.3), 3000)
        Appearance.reducedMotion = true
    }

    function test_texts_of_setup_can_be_selected() {
        const cases = [
            [open("firstResult", { firstResultPhase: "sample" }).page, "caption"],
            [open("blockedApplications", { suggestions: [], blocked: [], running: [], heights: { suggested: 0, blocked: 1, spare: 0 }, blockAllLabel: "" }).page,
             "alwaysBlockedLine"]
        ]
        const sheet = findChild(keyPage("start", {}).content, "keyHelpSheet").contentItem
        for (const name of ["helpTitle", "helpLead", "helpFoot"]) cases.push([sheet, name])
        for (const [root, name] of cases) {
            const text = findChild(root, name)
            verify(text, name)
            compare(text.selectByMouse, true, name)
            compare(text.readOnly, true, name)
        }
    }
}
