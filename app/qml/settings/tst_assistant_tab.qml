import QtQuick
import QtTest
import Tarvik

TestCase {
    id: test
    name: "AssistantTab"
    width: 620
    height: 760
    when: windowShown
    readonly property Item stage: parent

    function line(text, tone) { return { text: text, tone: tone } }
    // ChatGPT chosen and ready, no keys saved.
    function presentation(changes) {
        const p = {
            source: "chatGPT", chatGPT: line("Signed in. Uses your ChatGPT plan.", "good"), chatGPTCommand: undefined,
            keyState: "none", key: line("No key added.", "quiet"), maskedKey: undefined, showsKeyNote: false,
            openRouterModel: "luna", shownModel: "luna", showsModelChoice: false, modelIsUnavailable: false,
            usage: undefined, anthropicState: "none", anthropic: line("No key added.", "quiet"),
            maskedAnthropicKey: undefined, canChooseAnthropic: false, showsAnthropicNote: false
        }
        for (const key in changes) p[key] = changes[key]
        return p
    }

    Component {
        id: tabComponent
        AssistantTab {
            width: 560
            property var chosen: []
            property var saves: []
            property var removals: []
            property var picks: []
            property int rechecks: 0
            onChooseSource: source => chosen.push(source)
            onSaveKeyRequested: text => saves.push(text)
            onRemoveKeyRequested: source => removals.push(source)
            onPickModel: model => picks.push(model)
            onRecheckCodex: rechecks += 1
        }
    }

    function makeTab(changes) {
        Appearance.reducedMotion = true
        const tab = createTemporaryObject(tabComponent, stage, { presentation: presentation(changes) })
        verify(tab)
        waitForRendering(tab)
        return tab
    }
    function click(tab, name) {
        const item = findChild(tab, name)
        verify(item, name)
        verify(item.visible, name + " is shown")
        mouseClick(item, 8, item.height / 2)
    }
    function field(tab, source) {
        return findChild(findChild(tab, source === "anthropic" ? "anthropicKeyRows" : "openRouterKeyRows"), "keyField")
    }
    function paste(tab, source, text) {
        const f = field(tab, source)
        tryVerify(() => f.activeFocus)
        // A paste lands in the field as one edit.
        f.insert(0, text)
        tab.keyDraft = f.text
    }

    function test_choosing_each_source() {
        const tab = makeTab({ canChooseAnthropic: true, anthropicState: "works", maskedAnthropicKey: "sk-ant-api••••abcd",
                              anthropic: line("Key works.", "good") })
        click(tab, "anthropicRow")
        click(tab, "openRouterRow")
        click(tab, "chatGPTRow")
        compare(tab.chosen, ["anthropic", "key", "chatGPT"])
        const row = findChild(tab, "chatGPTRow")
        compare(findChild(row, "statusLine").text, "Signed in. Uses your ChatGPT plan.")
    }

    // The whole row is the button: a click on its title, its model, its status line or the
    // space after them chooses the source; a drag over the title selects it instead.
    function test_a_click_anywhere_in_a_source_row_chooses_it_data() {
        return [
            { tag: "mark", name: "" },
            { tag: "title", name: "sourceTitle" },
            { tag: "model", name: "sourceModel" },
            { tag: "status line", name: "statusLine" },
            { tag: "space after the title", name: "", x: 0.8 },
        ]
    }
    function test_a_click_anywhere_in_a_source_row_chooses_it(data) {
        const tab = makeTab({})
        const row = findChild(tab, "chatGPTRow")
        const part = data.name === "" ? row : findChild(row, data.name)
        verify(part, data.name)
        const x = data.x !== undefined ? part.width * data.x : data.name === "" ? 8 : part.width / 2
        const y = data.name === "" ? 12 : part.height / 2
        mouseClick(part, x, y)
        compare(tab.chosen, ["chatGPT"])
    }
    function test_a_drag_over_a_source_title_selects_it_without_choosing() {
        const tab = makeTab({})
        const title = findChild(findChild(tab, "openRouterRow"), "sourceTitle")
        mouseDrag(title, 1, title.height / 2, title.width, 0)
        compare(title.selectedText, "OpenRouter")
        compare(tab.chosen, [])
    }

    // Replace… and Remove stand on their saved key's line, for either key, with the tab made
    // with its presentation (as the pictures make it) or given it later (as the window does).
    function test_replace_and_remove_stand_beside_their_saved_key_data() {
        return [{ tag: "made with it", later: false }, { tag: "given later", later: true },
                { tag: "the picture's frame", later: false, frame: true }]
    }
    Component { id: tabSamples; AssistantTabSamples {} }
    Component { id: sampleFrame; SampleFrame {} }
    function test_replace_and_remove_stand_beside_their_saved_key(data) {
        const changes = { source: "anthropic", anthropicState: "works", anthropic: line("Key works.", "good"),
                          maskedAnthropicKey: "sk-ant-api\u2022\u2022\u2022\u2022\u2022\u2022\u2022\u2022\u2022\u2022\u2022\u2022abcd",
                          canChooseAnthropic: true, showsAnthropicNote: true, keyState: "rejected",
                          key: line("This key does not work.", "quiet"), showsModelChoice: true,
                          maskedKey: "sk-or-v1-\u2022\u2022\u2022\u2022\u2022\u2022\u2022\u2022\u2022\u2022\u2022\u2022wxyz" }
        let tab = null
        if (data.frame) {
            // The picture of this state, drawn as the picture program draws it.
            const samples = createTemporaryObject(tabSamples, test)
            const sample = Array.from(samples.samples).find(sample => sample.name === "claude-chosen")
            const frame = createTemporaryObject(sampleFrame, stage, { view: sample.view, contentWidth: sample.width })
            tryVerify(() => frame.item !== null)
            waitForRendering(frame)
            tab = frame.item
        } else {
            tab = data.later ? makeTab({}) : makeTab(changes)
        }
        if (data.later) {
            tab.presentation = presentation(changes)
            waitForRendering(tab)
        }
        for (const name of ["anthropicKeyRows", "openRouterKeyRows"]) {
            const rows = findChild(tab, name)
            const key = findChild(rows, "maskedKey")
            const keyMiddle = key.mapToItem(null, 0, key.height / 2).y
            for (const button of [findChild(rows, "replaceButton"), findChild(rows, "removeButton")]) {
                verify(button.visible, name)
                const top = button.mapToItem(null, 0, 0).y
                verify(top <= keyMiddle && keyMiddle <= top + button.height,
                       name + ": " + button.objectName + " from " + top + " to " + (top + button.height) + ", the key's middle at " + keyMiddle)
            }
        }
    }

    function test_an_unchoosable_claude_row_opens_its_entry_only_without_a_saved_key() {
        let tab = makeTab({})
        click(tab, "anthropicRow")
        compare(tab.chosen, [])
        compare(tab.editingSource, "anthropic")
        tryVerify(() => field(tab, "anthropic").activeFocus)

        tab = makeTab({ anthropicState: "rejected", maskedAnthropicKey: "sk-ant-api••••abcd",
                        anthropic: line("This key does not work.", "quiet") })
        click(tab, "anthropicRow")
        compare(tab.chosen, [])
        compare(tab.editingSource, "")
    }

    function test_codex_signed_out_shows_the_sign_in_command_and_checks_again() {
        const tab = makeTab({ chatGPT: line("Codex is signed out. Run codex login and sign in.", "attention"),
                              chatGPTCommand: "codex login" })
        const box = findChild(tab, "codexCommand")
        verify(box.visible)
        // The status line can be selected, to copy the command in it; a click on it still
        // chooses the source.
        const status = findChild(findChild(tab, "chatGPTRow"), "statusLine")
        compare(status.selectByMouse, true)
        status.selectAll()
        compare(status.selectedText, "Codex is signed out. Run codex login and sign in.")
        mouseClick(status, 4, status.height / 2)
        compare(tab.chosen, ["chatGPT"])
        click(tab, "checkAgainButton")
        compare(tab.rechecks, 1)
        compare(findChild(makeTab({}), "codexCommand").visible, false)
    }

    function test_add_key_opens_one_entry_at_a_time_and_discards_the_other_draft() {
        const tab = makeTab({})
        verify(findChild(tab, "anthropicAddKey").visible)
        verify(findChild(tab, "openRouterAddKey").visible)
        click(tab, "anthropicAddKey")
        compare(findChild(tab, "anthropicAddKey").visible, false)
        verify(findChild(tab, "openRouterAddKey").visible)
        paste(tab, "anthropic", "sk-ant-draft")
        click(tab, "openRouterAddKey")
        compare(tab.editingSource, "key")
        compare(tab.keyDraft, "")
        compare(field(tab, "key").text, "")
        tryVerify(() => field(tab, "key").activeFocus)
        // A key state other than none offers no button.
        const checking = makeTab({ keyState: "checking", anthropicState: "checking" })
        compare(findChild(checking, "anthropicAddKey").visible, false)
        compare(findChild(checking, "openRouterAddKey").visible, false)
    }

    function test_save_sends_the_draft_as_typed_and_blocks_a_second_check() {
        const tab = makeTab({})
        click(tab, "openRouterAddKey")
        const save = findChild(findChild(tab, "openRouterKeyRows"), "saveButton")
        compare(save.enabled, false, "nothing typed")
        keyClick(Qt.Key_Return)
        compare(tab.saves, [])

        const pasted = "  \"sk-or-v1-first-key-wxyz\"\n"
        paste(tab, "key", pasted)
        verify(save.enabled)
        mouseClick(save)
        compare(tab.saves, [pasted])
        verify(tab.isCheckingKey)
        verify(findChild(findChild(tab, "openRouterKeyRows"), "checkingIndicator").visible)
        compare(save.enabled, false)
        compare(findChild(findChild(tab, "openRouterKeyRows"), "cancelButton").enabled, false)
        tab.saveKey()
        tab.beginEditing("anthropic")
        compare(tab.saves.length, 1, "one check at a time")
        compare(tab.editingSource, "key")

        tab.finishKeyCheck("notAKey", "That is not a key. A key starts with sk-ant- or sk-or-.")
        const error = findChild(findChild(tab, "openRouterKeyRows"), "entryError")
        verify(error.visible)
        compare(error.text, "That is not a key. A key starts with sk-ant- or sk-or-.")
        compare(tab.keyDraft, pasted, "the draft survives a refusal")
        compare(save.text, "Save")

        mouseClick(save)
        compare(error.visible, false, "checking hides the earlier error")
        tab.finishKeyCheck("unreachable", "Could not reach the service.")
        compare(save.text, "Try again")
        mouseClick(save)
        compare(tab.saves, [pasted, pasted, pasted])

        tab.finishKeyCheck("", "")
        compare(tab.editingSource, "")
        compare(tab.keyDraft, "")
    }

    function test_spaces_alone_are_submitted() {
        const tab = makeTab({})
        click(tab, "anthropicAddKey")
        paste(tab, "anthropic", "   ")
        keyClick(Qt.Key_Return)
        compare(tab.saves, ["   "])
    }

    function test_a_failed_removal_says_so_until_an_entry_opens() {
        const tab = makeTab({ keyState: "works", maskedKey: "sk-or-v1-••••wxyz", key: line("Key works.", "good"),
                              showsModelChoice: true })
        const rows = findChild(tab, "openRouterKeyRows")
        verify(findChild(rows, "savedKeyRow").visible)
        mouseClick(findChild(rows, "removeButton"))
        compare(tab.removals, ["key"])
        tab.finishKeyRemoval("key", false)
        const failed = findChild(rows, "removeFailed")
        verify(failed.visible)
        compare(failed.text, "Tarvik could not remove the key from the keyring.")
        tab.beginEditing("anthropic")
        compare(failed.visible, false)
        tab.finishKeyRemoval("key", true)
        compare(failed.visible, false)
    }

    function test_the_model_picker_marks_a_blocked_model_and_waits_while_a_switch_is_tested() {
        const tab = makeTab({ source: "key", keyState: "modelUnavailable", maskedKey: "sk-or-v1-••••wxyz",
                              key: line("OpenRouter blocks GPT-6 Luna for this key. Pick Claude Haiku 5.5.", "attention"),
                              showsModelChoice: true, modelIsUnavailable: true, showsKeyNote: true })
        const popUp = findChild(tab, "modelPopUp")
        verify(findChild(tab, "modelRow").visible)
        compare(findChild(popUp, "problemOutline").opacity, 1)
        compare(popUp.currentText, "GPT-6 Luna")
        compare(findChild(tab, "openRouterNote").text, "With a key, the text Tarvik reads goes to OpenRouter and then OpenAI.")

        popUp.activated(1)
        compare(tab.picks, ["haiku"])
        compare(popUp.currentText, "GPT-6 Luna", "an untaken pick springs back")

        tab.modelSwitchRunning = true
        compare(popUp.enabled, false)
        tab.presentation = presentation({ source: "key", keyState: "works", maskedKey: "sk-or-v1-••••wxyz",
                                          key: line("Testing Claude Haiku 5.5…", "quiet"), showsModelChoice: true,
                                          shownModel: "haiku", openRouterModel: "haiku", showsKeyNote: true })
        compare(popUp.currentText, "Claude Haiku 5.5")
        compare(findChild(popUp, "problemOutline").opacity, 0)
        compare(findChild(tab, "openRouterNote").text, "With a key, the text Tarvik reads goes to OpenRouter and then Anthropic.")

        tab.beginEditing("key")
        compare(findChild(tab, "modelRow").visible, false, "the entry hides the model row")
    }

    function test_key_usage_follows_the_presentation() {
        compare(findChild(makeTab({}), "usageSection").visible, false)
        const tab = makeTab({ keyState: "works", maskedKey: "sk-or-v1-••••wxyz", showsModelChoice: true,
                              usage: { kind: "limited", headline: "$9.00 of $10.00", fraction: 0.9, isNearLimit: true,
                                       detail: "$1.00 left. Tarvik stops thinking when it runs out." } })
        verify(findChild(tab, "usageSection").visible)
        const bar = findChild(tab, "usageBar")
        compare(bar.value, 0.9)
        compare(bar.tint, Style.warningLabel)
    }

    // The command box is as tall as its one line, clear of the divider under it and of the
    // Claude row, with the sign-in and the install command alike.
    function test_the_codex_command_box_keeps_to_its_line() {
        for (const command of ["codex login", "npm install -g @openai/codex"]) {
            const tab = makeTab({ chatGPT: line("Codex is signed out. Run codex login and sign in.", "attention"),
                                  chatGPTCommand: command, codexInstallNeeds: "Needs Node.js 18 or later and npm." })
            const block = findChild(tab, "codexCommand")
            const box = findChild(block, "commandBox")
            const snippet = findChild(box, "snippet")
            compare(box.lineCount, 1, command)
            // The line, or the copy button beside it, and the box's padding.
            verify(box.height <= Math.max(snippet.height, 16) + 20.5, command + ": box " + box.height + " for a line of " + snippet.height)
            const claude = findChild(tab, "anthropicRow")
            const boxBottom = box.mapToItem(tab, 0, box.height).y
            const blockBottom = block.mapToItem(tab, 0, block.height).y
            verify(boxBottom <= blockBottom, command + ": the box stays in its block")
            verify(blockBottom + 8 <= claude.mapToItem(tab, 0, 0).y, command + ": clear of the Claude row")
        }
    }

    function test_key_usage_and_the_claude_note_can_be_selected() {
        const limited = makeTab({ keyState: "works", maskedKey: "sk-or-v1-••••wxyz", showsModelChoice: true,
                                  usage: { kind: "limited", headline: "$9.00 of $10.00", fraction: 0.9, isNearLimit: true,
                                           detail: "$1.00 left. Tarvik stops thinking when it runs out." } })
        const unlimited = makeTab({ keyState: "works", maskedKey: "sk-or-v1-••••wxyz", showsModelChoice: true,
                                    usage: { kind: "unlimited", usedSoFar: "$3.20" } })
        for (const [tab, name, text] of [[limited, "usageHeadline", "$9.00 of $10.00"],
                                         [limited, "usageDetail", "$1.00 left. Tarvik stops thinking when it runs out."],
                                         [unlimited, "usedSoFar", "$3.20"],
                                         [limited, "claudeNote", "Included with Claude Max and Team plans. Other plans pay per use."],
                                         [findChild(limited, "openRouterKeyRows"), "maskedKey", "sk-or-v1-••••wxyz"]]) {
            let item = findChild(tab, name)
            verify(item, name)
            // The amounts keep their width as their digits change, and stay selectable.
            if (name === "usageHeadline" || name === "usedSoFar") {
                verify(item.digitWidth > 0 && item.selectable, name + " has digits of equal width")
                item = findChild(item, "selectableDigits")
            }
            compare(item.selectByMouse, true, name)
            item.selectAll()
            compare(item.selectedText, text)
        }
    }

    // The key field is rounded and its typed text, placeholder and outline read on the window in
    // light and dark.
    function test_the_key_field_reads_in_both_appearances_data() {
        return [{ tag: "light", dark: false }, { tag: "dark", dark: true }]
    }
    function test_the_key_field_reads_in_both_appearances(data) {
        const wasDark = Appearance.dark
        Appearance.dark = data.dark
        const tab = makeTab({})
        click(tab, "openRouterAddKey")
        const f = field(tab, "key")
        tryCompare(f, "visible", true)
        verify(f.background.radius >= 4, "rounded")
        const fill = Style.over(f.background.color, Style.windowBackground)
        verify(Style.contrast(Style.over(f.color, fill), fill) >= 4.5, "typed text")
        verify(Style.contrast(Style.over(f.placeholderTextColor, fill), fill) >= 3, "placeholder")
        f.focus = false
        const outline = Style.over(f.background.border.color, Style.windowBackground)
        verify(Style.contrast(outline, Style.windowBackground) >= 3, "outline")
        Appearance.dark = wasDark
    }
}
