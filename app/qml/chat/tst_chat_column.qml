import QtQuick
import QtTest
import Tarvik

TestCase {
    id: test
    name: "ChatColumn"
    width: 420
    height: 600
    when: windowShown
    readonly property Item stage: parent

    Component {
        id: columnComponent
        ChatColumn {
            width: 400
            height: 560
            transcript: ChatTranscriptModel {}
            property var sent: []
            property int cancels: 0
            property int undos: 0
            property int retries: 0
            property int earlier: 0
            property var searches: []
            onSend: function (text) { sent.push(text) }
            onCancel: cancels += 1
            onUndo: undos += 1
            onRetry: retries += 1
            onLoadEarlier: earlier += 1
            onSearch: function (query) { searches.push(query) }
        }
    }

    function makeColumn(properties, items) {
        Appearance.reducedMotion = true
        const column = createTemporaryObject(columnComponent, stage, properties)
        verify(column)
        if (items) column.transcript.setItems(items)
        waitForRendering(column)
        return column
    }
    function messages(count, from) {
        const items = [{ kind: "day", id: "day-1", label: "Today" }]
        for (let i = from || 0; i < (from || 0) + count; ++i)
            items.push({ id: "m" + i, role: i % 2 ? "companion" : "user", text: "Message number " + i + "\n\nwith a second paragraph", time: "9:41 AM" })
        return items
    }
    function rowOf(column, id) {
        const list = column.conversation
        const index = column.transcript.indexOf(id)
        return index < 0 ? null : list.itemAtIndex(index)
    }
    function button(column, name) { return findChild(column, name) }

    function test_send_is_enabled_only_when_the_draft_can_be_sent() {
        const column = makeColumn({})
        const send = button(column.composer, "sendButton")
        const field = column.composer.field
        const cases = [
            { draft: "", available: true, thinking: false, enabled: false },
            { draft: "  \n ", available: true, thinking: false, enabled: false },
            { draft: "hello", available: true, thinking: false, enabled: true },
            { draft: "hello", available: false, thinking: false, enabled: false },
        ]
        for (const c of cases) {
            column.isChatAvailable = c.available
            field.text = c.draft
            compare(send.enabled, c.enabled, JSON.stringify(c))
            compare(send.enabled, column.composer.canSubmit)
        }
        column.isChatAvailable = true
        field.text = "  hello \n"
        mouseClick(send)
        compare(column.sent, ["hello"])
        compare(field.text, "")
    }

    function test_the_field_names_the_assistant_it_waits_for() {
        const column = makeColumn({ isChatAvailable: false, assistantSource: "key" })
        compare(column.composer.field.placeholderText, "Connecting to OpenRouter\u2026")
        column.assistantSource = "anthropic"
        compare(column.composer.field.placeholderText, "Connecting to Claude\u2026")
        column.assistantSource = "chatgpt"
        compare(column.composer.field.placeholderText, "Connecting to Codex\u2026")
        column.isChatAvailable = true
        compare(column.composer.field.placeholderText, "Talk to Tarvik\u2026")
    }

    function test_enter_sends_and_shift_enter_breaks_the_line() {
        const column = makeColumn({})
        const field = column.composer.field
        field.forceActiveFocus()
        keyClick("a")
        keyClick(Qt.Key_Return, Qt.ShiftModifier)
        keyClick("b")
        compare(field.text, "a\nb")
        compare(column.sent.length, 0)
        keyClick(Qt.Key_Return)
        compare(column.sent, ["a\nb"])
        compare(field.text, "")
        // While a reply is worked on, Enter leaves the draft where it is.
        column.isThinking = true
        keyClick("c")
        keyClick(Qt.Key_Return)
        compare(field.text, "c")
        compare(column.sent.length, 1)
    }

    // The field grows line by line to four, each line whole; past four it stays four lines high
    // and scrolls.
    function test_the_field_grows_to_four_whole_lines_then_scrolls() {
        const column = makeColumn({})
        const field = column.composer.field
        const box = findChild(column.composer, "fieldBox")
        const scroller = findChild(column.composer, "fieldScroller")
        const lines = ["one", "two", "three", "four", "five", "six"]
        for (let count = 1; count <= lines.length; ++count) {
            field.text = lines.slice(0, count).join("\n")
            field.cursorPosition = field.length
            waitForRendering(column.composer)
            compare(field.lineCount, count)
            const line = field.contentHeight / count
            const shown = Math.min(count, 4)
            verify(box.height >= line * shown + field.topPadding + field.bottomPadding - 0.5,
                   count + " lines: " + box.height + " for lines of " + line)
            if (count <= 4) compare(scroller.contentItem.contentY, 0, count + " lines: the top line is cut")
            else verify(box.height < field.implicitHeight, count + " lines: four lines high")
        }
    }

    function test_send_turns_into_stop_while_thinking() {
        const column = makeColumn({ isThinking: true })
        const send = button(column.composer, "sendButton")
        compare(send.Accessible.name, "Cancel reply")
        verify(send.enabled)
        mouseClick(send)
        compare(column.cancels, 1)
        compare(column.sent.length, 0)
        column.isThinking = false
        compare(send.Accessible.name, "Send message")
        verify(!send.enabled)
    }

    function test_chips_and_undo_hang_under_their_reply() {
        const items = messages(2).concat([
            { id: "r1", role: "companion", text: "Closed two.", chips: ["Closed: Ship", "Closed: Review"], hasUndo: false },
            { id: "r2", role: "companion", text: "Closed one more.", chips: ["Closed: Call Dana"], hasUndo: true },
        ])
        const column = makeColumn({}, items)
        const first = rowOf(column, "r1")
        const second = rowOf(column, "r2")
        verify(first && second)
        compare(findChild(first, "chips").visible, true)
        compare(findChild(first, "undoButton").visible, false)
        const undo = findChild(second, "undoButton")
        compare(undo.visible, true)
        mouseClick(undo)
        compare(column.undos, 1)
        // The undo runs out: its button goes, the chips stay.
        items[4].hasUndo = false
        column.transcript.setItems(items)
        tryCompare(undo, "visible", false)
        compare(findChild(rowOf(column, "r2"), "chips").visible, true)
    }

    function test_a_chip_longer_than_its_reply_wraps_inside_it() {
        failOnWarning(/Binding loop/)
        const wide = "Added to To-do: " + "Send Dana the finished Orion launch checklist ".repeat(6)
        const items = messages(2).concat([
            { id: "r1", role: "companion", text: "Done.", chips: ["Added memory", wide], hasUndo: true },
        ])
        const column = makeColumn({}, items)
        const row = rowOf(column, "r1")
        verify(row)
        waitForRendering(row)
        const chips = findChild(row, "chips")
        verify(chips.visible)
        verify(chips.width <= row.width)
    }

    // Every item under `root` named `name`, in the order they were made.
    function allNamed(root, name) {
        const found = []
        const walk = node => {
            if (node.objectName === name) found.push(node)
            for (let i = 0; i < node.children.length; ++i) walk(node.children[i])
        }
        walk(root)
        return found
    }

    // A chip is as wide as its text is laid out, whatever the font's hinting: X11's full
    // hinting gives advances unlike the laid-out line's, and a short chip wrapped beside room.
    function test_a_short_chip_keeps_to_one_line_data() {
        return [{ tag: "default hinting", hinting: Font.PreferDefaultHinting },
                { tag: "full hinting", hinting: Font.PreferFullHinting },
                { tag: "no hinting", hinting: Font.PreferNoHinting }]
    }
    function test_a_short_chip_keeps_to_one_line(data) {
        const chips = ["Added priority: Call the bank", "Added to To-do: Send Dana the notes", "Closed: Ship",
                       "Remembered: prefers mornings", "Watching: the nightly build", "Added priority: Renew the lease"]
        const column = makeColumn({}, messages(1).concat([{ id: "r1", role: "companion", text: "Done.", chips: chips }]))
        const row = rowOf(column, "r1")
        verify(row)
        const texts = allNamed(row, "chipText")
        compare(texts.length, chips.length)
        for (const text of texts) {
            const font = text.font
            font.hintingPreference = data.hinting
            text.font = font
        }
        waitForRendering(row)
        for (const text of texts) {
            tryVerify(() => !isPolishScheduled(text))
            compare(text.lineCount, 1, text.text)
            verify(text.width < row.width - 16, text.text)
        }
    }

    function test_try_again_only_under_the_failed_message() {
        const column = makeColumn({}, messages(2).concat([{ id: "f", role: "system", text: "Tarvik couldn't reach Codex.", canRetry: true }]))
        const shows = function (id) {
            const button = findChild(rowOf(column, id), "retryButton")
            return button !== null && button.visible
        }
        compare(shows("m0"), false)
        compare(shows("m1"), false)
        compare(shows("f"), true)
        const retry = findChild(rowOf(column, "f"), "retryButton")
        mouseClick(retry)
        compare(column.retries, 1)
    }

    function test_the_copy_button_shows_under_the_pointer_and_copies_by_click_and_keyboard() {
        const column = makeColumn({}, [
            { kind: "day", id: "day-1", label: "Today" },
            { id: "u", role: "user", text: "What is left?", time: "9:41 AM" },
            { id: "r", role: "companion", text: "**Two** things", time: "9:42 AM" },
        ])
        const copied = []
        column.copyText.connect(function (text) { copied.push(text) })
        const mine = findChild(rowOf(column, "u"), "copyButton")
        const reply = findChild(rowOf(column, "r"), "replyCopyButton")
        const cases = [
            { button: mine, text: "What is left?" },
            { button: reply, text: "**Two** things" },
        ]
        for (const c of cases) {
            compare(c.button.Accessible.role, Accessible.Button)
            compare(c.button.Accessible.name, "Copy message")
            compare(c.button.opacity, 0)
            mouseMove(c.button, c.button.width / 2, c.button.height / 2)
            tryCompare(c.button, "opacity", 1)
            mouseClick(c.button)
            compare(copied, [c.text])
            copied.length = 0
        }
        // Tab goes from one message's button to the next; Space clicks on its release.
        mine.forceActiveFocus(Qt.TabFocusReason)
        keyClick(Qt.Key_Tab)
        verify(reply.activeFocus)
        keyPress(Qt.Key_Space)
        compare(copied, [])
        keyRelease(Qt.Key_Space)
        compare(copied, ["**Two** things"])
    }

    function test_search_shows_results_and_clearing_brings_the_conversation_back_in_place() {
        const column = makeColumn({}, messages(40))
        const list = column.conversation
        list.positionViewAtIndex(10, ListView.Beginning)
        const place = list.contentY
        column.searchQuery = "   "
        compare(list.visible, true)
        compare(column.searches, ["   "])
        column.searchQuery = "number"
        column.isSearching = true
        const results = findChild(column, "searchResults")
        compare(results.visible, true)
        compare(list.visible, false)
        compare(findChild(results, "searching").visible, true)
        column.isSearching = false
        compare(findChild(results, "noResults").visible, true)
        column.searchResults = [{ time: "Dec 14, 2026, 9:41 AM", text: "one\ntwo\nthree\nfour\nfive" }]
        compare(findChild(results, "noResults").visible, false)
        // A result shows three lines of its text, which can be selected.
        const resultText = findChild(results, "resultText")
        tryVerify(() => resultText && resultText.lineCount === 5)
        verify(resultText.selectByMouse && resultText.readOnly)
        compare(resultText.parent.height, 3 * resultText.implicitHeight / 5)
        mouseDoubleClickSequence(resultText, 4, 4)
        compare(resultText.selectedText, "one")
        column.searchQuery = ""
        compare(list.visible, true)
        compare(results.visible, false)
        compare(list.contentY, place)
        compare(column.searches, ["   ", "number", ""])
    }

    // A result cut after its third line ends that line in an ellipsis; one that fits shows none.
    // The text under it stays whole: selecting all of it gives the message as written.
    function test_a_result_cut_at_three_lines_ends_in_an_ellipsis() {
        const column = makeColumn({})
        column.searchQuery = "bank"
        const lengthy = "Call the bank about the mortgage statement and ask why the rate changed in March. ".repeat(4)
        const cases = [{ text: "one\ntwo\nthree\nfour\nfive", cut: true, thirdLine: "three" },
                       { text: lengthy, cut: true },
                       { text: "one\ntwo\nthree", cut: false },
                       { text: "Call the bank", cut: false }]
        column.searchResults = cases.map(c => ({ time: "Dec 14, 2026, 9:41 AM", text: c.text }))
        const results = findChild(column, "searchResults")
        let cards = []
        tryVerify(() => (cards = allNamed(findChild(results, "resultList"), "result")).length === cases.length)
        cards.sort((a, b) => a.y - b.y)
        for (let i = 0; i < cases.length; ++i) {
            const text = findChild(cards[i], "resultText")
            const ellipsis = findChild(cards[i], "resultEllipsis")
            tryVerify(() => text.lineCount > 0)
            compare(ellipsis.visible, cases[i].cut, cases[i].text)
            if (!cases[i].cut) continue
            const lineHeight = text.implicitHeight / text.lineCount
            fuzzyCompare(ellipsis.y, 2 * lineHeight, 0.5)
            // Inside the card, and after the whole of a short third line.
            verify(ellipsis.x + ellipsis.children[0].implicitWidth <= text.width, "ellipsis at " + ellipsis.x)
            if (cases[i].thirdLine) {
                const end = cases[i].text.indexOf(cases[i].thirdLine) + cases[i].thirdLine.length
                verify(ellipsis.x >= text.positionToRectangle(end).x - 0.5, "ellipsis at " + ellipsis.x)
            }
            text.selectAll()
            compare(text.selectedText.replace(/\u2029/g, "\n"), cases[i].text)
            text.deselect()
        }
    }

    function test_show_earlier_pages_in_and_keeps_the_anchor_in_view() {
        const column = makeColumn({ canLoadEarlier: true }, messages(30, 50))
        const list = column.conversation
        list.positionViewAtBeginning()
        const showEarlier = findChild(list, "showEarlier")
        verify(showEarlier && showEarlier.visible)
        mouseClick(showEarlier)
        compare(column.earlier, 1)
        // The earlier page arrives in front; the message that was first stays at the top.
        column.isLoadingEarlier = true
        verify(!showEarlier.enabled)
        column.transcript.setItems(messages(80))
        column.earlierAnchorId = "m50"
        column.isLoadingEarlier = false
        tryVerify(function () {
            const anchor = rowOf(column, "m50")
            return anchor && Math.abs(anchor.y - (list.contentY + list.topMargin)) < 20
        })
    }

    function test_a_reply_scrolls_into_view_only_when_awaited_or_near_the_end() {
        const items = messages(40)
        const column = makeColumn({}, items)
        const list = column.conversation
        list.positionViewAtBeginning()
        verify(!column.isNearBottom)
        verify(findChild(column, "jumpToLatest").visible)
        // A reply nobody waited for leaves the reader where they are.
        const place = list.contentY
        column.transcript.setItems(items.concat([{ id: "x1", role: "companion", text: "By the way" }]))
        wait(50)
        compare(list.contentY, place)
        // The person's own message, then its reply, are followed although far up.
        const withMine = items.concat([{ id: "x1", role: "companion", text: "By the way" }, { id: "x2", role: "user", text: "Thanks" }])
        column.transcript.setItems(withMine)
        tryCompare(column, "isNearBottom", true)
        verify(column.awaitsReply)
        list.positionViewAtBeginning()
        column.transcript.setItems(withMine.concat([{ id: "x3", role: "companion", text: "You're welcome" }]))
        tryCompare(column, "isNearBottom", true)
        verify(!column.awaitsReply)
    }

    // "Jump to latest" brings the last message to the bottom with the typing indicator under it,
    // and goes away: it is never left over the message it jumped to.
    function test_jump_to_latest_while_a_reply_is_awaited_leaves_the_last_message_clear() {
        const column = makeColumn({ isThinking: true }, messages(40))
        const list = column.conversation
        const jump = findChild(column, "jumpToLatest")
        list.positionViewAtBeginning()
        column.refreshNearBottom()
        tryVerify(() => jump.visible)
        mouseClick(jump)
        tryCompare(column, "isNearBottom", true)
        tryCompare(jump, "visible", false)
        const last = rowOf(column, "m39")
        verify(last.y + last.height <= list.contentY + list.height, "the last message is in view")
        verify(findChild(list, "typingIndicator").visible)
    }

    // The field growing to four lines and back keeps the last message in view, and "Jump to
    // latest" stays away while the person types; read further up, the conversation stays put.
    function test_the_field_growing_keeps_the_end_in_view() {
        const column = makeColumn({}, messages(40))
        const list = column.conversation
        const field = column.composer.field
        const jump = findChild(column, "jumpToLatest")
        column.scrollToEnd(false)
        tryCompare(column, "isNearBottom", true)
        const lines = ["one", "two", "three", "four", "five", "four", "three", "two", "one"]
        for (let count = 1; count <= lines.length; ++count) {
            const shown = count <= 5 ? count : 10 - count
            field.text = lines.slice(0, shown).join("\n")
            waitForRendering(column)
            verify(column.isNearBottom, shown + " lines: the view left its end")
            verify(!jump.visible, shown + " lines: Jump to latest shows while typing")
            const last = rowOf(column, "m39")
            verify(last && last.y + last.height <= list.contentY + list.height + 1, shown + " lines: the last message is out of view")
        }
        list.positionViewAtBeginning()
        column.refreshNearBottom()
        const place = list.contentY
        field.text = "one\ntwo\nthree\nfour"
        waitForRendering(column)
        compare(list.contentY, place)
        verify(jump.visible)
    }

    // "Jump to latest" floats over the messages on the conversation's own ground: what lies
    // behind does not show through its faint fill.
    function test_jump_to_latest_is_opaque() {
        const column = makeColumn({}, messages(40))
        const jump = findChild(column, "jumpToLatest")
        column.conversation.positionViewAtBeginning()
        column.refreshNearBottom()
        tryVerify(() => jump.visible)
        compare(jump.underlay, column.color)
        compare(jump.underlay.a, 1)
    }

    function test_a_long_reply_is_followed_to_its_end_in_the_frame_that_shows_it() {
        // Rows must know their height when made: a reply laid out first at the wrong width grows
        // afterwards, and a scroll to its end lands short of it.
        const reply = "## Where things stand\n\nThe **release checklist** is *nearly* done: `ship.sh` ran and the notes draft stops after the privacy section. ".repeat(3)
            + "\n\n1. Finish the checklist\n2. Send the notes\n   - attach the draft\n\n| Task | Due |\n|--|--|\n| Checklist | Thu |\n\n```sh\n./ship.sh --channel stable\n```\n"
        const items = [{ kind: "day", id: "day-1", label: "Today" }]
        for (let i = 0; i < 12; ++i)
            items.push({ id: "m" + i, role: i % 2 ? "companion" : "user", text: i % 2 ? reply : "And part " + i + "?", time: "9:41 AM" })
        const column = makeColumn({}, items)
        const list = column.conversation
        column.scrollToEnd(false)
        tryCompare(column, "isNearBottom", true)
        column.transcript.setItems(items.concat([{ id: "last", role: "companion", text: reply, time: "9:42 AM" }]))
        waitForRendering(list)
        const last = rowOf(column, "last")
        verify(last)
        verify(column.isNearBottom)
        // Its end, not only its start, is on screen.
        verify(last.y + last.height <= list.contentY + list.height + 1, "the reply ends below the view")
    }

    function test_the_alert_and_its_action() {
        const column = makeColumn({})
        const alert = findChild(column, "statusAlert")
        compare(alert.visible, false)
        let actions = 0
        column.statusAction.connect(function () { actions += 1 })
        column.statusMessage = "Tarvik couldn't save your latest changes on this computer. Keep Tarvik open and try again."
        column.statusActionTitle = "Try saving again"
        compare(alert.visible, true)
        waitForRendering(column)
        mouseClick(findChild(alert, "statusAction"))
        compare(actions, 1)
        column.statusActionTitle = ""
        compare(findChild(alert, "statusAction").visible, false)
    }

    function test_the_conversation_can_be_selected() {
        const column = makeColumn({}, [
            { id: "u", role: "user", text: "Send the notes" },
            { id: "r", role: "companion", text: "First paragraph here.\n\n| A | B |\n|--|--|\n| one | two |\n" },
        ])
        const reply = findChild(rowOf(column, "r"), "reply")
        verify(reply)
        compare(reply.selectedText, "")
        // A drag across the reply selects its blocks' text, a table's cells in reading order.
        mousePress(reply, 1, 3)
        mouseMove(reply, reply.width / 2, reply.height / 2)
        mouseMove(reply, reply.width - 1, reply.height - 1)
        mouseRelease(reply, reply.width - 1, reply.height - 1)
        compare(reply.selectedText, "First paragraph here.\nA\nB\none\ntwo")
        // A double click takes one word.
        mouseDoubleClickSequence(reply, 4, 6)
        compare(reply.selectedText, "First")
        // The person's own text too.
        const bubble = findChild(rowOf(column, "u"), "bubbleText")
        verify(bubble.readOnly && bubble.selectByMouse)
        mouseDoubleClickSequence(bubble, 4, bubble.height / 2)
        compare(bubble.selectedText, "Send")
        // Another text taking the focus ends the reply's selection.
        compare(reply.selectedText, "")
    }

    function test_replies_are_drawn_from_markdown_and_the_persons_text_as_typed() {
        const column = makeColumn({}, [
            { id: "u", role: "user", text: "**not bold** <b>x</b>" },
            { id: "r", role: "companion", text: "# Title\n\n<img src=\"https://example.com/a.png\"> **bold**\n\n```\ncode\n```" },
        ])
        const mine = rowOf(column, "u")
        compare(findChild(mine, "bubble").visible, true)
        const reply = findChild(rowOf(column, "r"), "reply")
        verify(reply)
        const cases = [
            { kind: "heading", text: "Title" },
            { kind: "paragraph", text: "<img src=\"https://example.com/a.png\"> bold" },
            { kind: "code", text: "code" },
        ]
        compare(reply.blockCount, cases.length)
        // Raw HTML is drawn as the text it is, the Markdown marks are not: bold is bold.
        for (let i = 0; i < cases.length; ++i) {
            compare(reply.blockKind(i), cases[i].kind)
            compare(reply.blockText(i), cases[i].text)
        }
        compare(reply.blockStyledText(1, "bold"), ["bold"])
    }

    // A heading of levels 1 to 3 keeps 1 em of its own size above it, the first block too, and
    // half of it below.
    function test_heading_margins_are_measured_in_the_headings_size() {
        const column = makeColumn({}, [{ id: "r", role: "companion", text: "# One\n\nFirst.\n\n## Two\n\nSecond.\n\n### Three\n\nThird." }])
        const reply = findChild(rowOf(column, "r"), "reply")
        compare(reply.blockCount, 6)
        const frames = [0, 1, 2, 3, 4, 5].map(i => reply.blockFrame(i))
        const size = [13 * 1.3, 13 * 1.15, 13 * 1.05]
        fuzzyCompare(frames[0].y, size[0], 0.01, "above the first heading")
        for (let level = 0; level < 3; ++level) {
            const heading = frames[2 * level], after = frames[2 * level + 1]
            fuzzyCompare(after.y - (heading.y + heading.height), size[level] / 2, 0.01, "below heading " + (level + 1))
            if (level > 0) {
                const before = frames[2 * level - 1]
                // The paragraph's own 6 points, then the heading's em.
                fuzzyCompare(heading.y - (before.y + before.height), 6 + size[level], 0.01, "above heading " + (level + 1))
            }
        }
    }

    function test_a_code_block_shows_its_scroll_bar_only_when_the_code_is_wider_than_the_block() {
        // A block that fits must never show the bar, not even while its row is being made: the
        // bar would flash and fade over the reply that just appeared.
        const wide = "./ship.sh " + "--flag value ".repeat(12)
        const cases = [
            { code: "./ship.sh --channel stable", scrolls: false },
            { code: wide, scrolls: true },
        ]
        for (const c of cases) {
            const column = makeColumn({}, [{ id: "r", role: "companion", text: "Run it:\n\n```sh\n" + c.code + "\n```\n" }])
            const row = rowOf(column, "r")
            const reply = findChild(row, "reply")
            compare(reply.blockKind(1), "code")
            const frame = reply.blockFrame(1)
            const bar = findChild(row, "codeScrollBar")
            const shown = bar !== null && bar.visible && bar.contentItem.opacity > 0
            compare(shown, c.scrolls, c.code)
            // One line of code in its 10-point padding; a bar adds 8 points under it.
            compare(frame.height, reply.blockTextHeight(1) + 20 + (c.scrolls ? 8 : 0), c.code)
            if (c.scrolls) {
                const block = findChild(row, "codeBlock")
                const text = findChild(block, "codeText")
                compare(block.height, text.implicitHeight + 28)
                compare(block.height, frame.height)
                // The code moves under the block when scrolled, and stops at its end.
                const flick = findChild(block, "codeScroller")
                flick.contentX = 10000
                flick.returnToBounds()
                tryCompare(flick, "contentX", text.implicitWidth + 20 - block.width)
                const start = text.mapToItem(block, 0, 0).x
                verify(start < 10 - 50, "the code did not move: " + start)
                verify(bar.position > 0)
            }
        }
    }

    function test_table_cells_keep_their_width_and_wrap_only_past_their_limit() {
        // A table whose cells fit is drawn by the reply itself; one with a cell past its limit
        // is a grid of items. Either way a cell keeps its text's width up to 220 points.
        const wide = "the notes draft stops after the privacy section and waits for Dana"
        const column = makeColumn({}, [
            { id: "fits", role: "companion", text: "| Task | Due | Who |\n|--|:-:|--:|\n| Checklist | Thu | you |\n| Notes | Fri |\n" },
            { id: "wraps", role: "companion", text: "| Task | Note |\n|--|--:|\n| Checklist | " + wide + " |\n" },
        ])
        const reply = findChild(rowOf(column, "fits"), "reply")
        compare(findChild(rowOf(column, "fits"), "table"), null)
        const drawn = reply.blockCells(0)
        compare(drawn.map(c => c.text), ["Task", "Due", "Who", "Checklist", "Thu", "you", "Notes", "Fri", ""])
        const frame = reply.blockFrame(0)
        for (let i = 0; i < drawn.length; ++i) {
            const cell = drawn[i], above = drawn[i % 3]
            compare(cell.lineCount <= 1, true, cell.text)
            verify(cell.frame.width >= cell.textWidth + 16, cell.text)
            // Columns line up, rows share their height, and the grid fills the reply's width.
            compare(cell.frame.x, above.frame.x)
            compare(cell.frame.width, above.frame.width)
            compare(cell.frame.height, drawn[i - i % 3].frame.height)
        }
        compare(drawn[2].frame.x + drawn[2].frame.width, frame.width)
        // Each column keeps its alignment: leading, centred and trailing in the column's width.
        for (const i of [3, 4, 5]) {
            const cell = drawn[i], room = cell.frame.width - 16 - cell.textWidth
            if (i > 3) verify(room > 1, cell.text)
            compare(cell.textX, 8 + [0, room / 2, room][i - 3], cell.text)
        }
        compare(drawn[8].frame.y + drawn[8].frame.height, frame.height)

        const table = findChild(rowOf(column, "wraps"), "table")
        verify(table)
        const cells = []
        for (let i = 0; i < table.children.length; ++i) {
            const text = findChild(table.children[i], "cellText")
            if (text) cells.push(text)
        }
        compare(cells.length, 4)
        const cases = [
            { cell: 0, text: "Task", wraps: false },
            { cell: 2, text: "Checklist", wraps: false },
            { cell: 3, text: wide, wraps: true },
        ]
        for (const c of cases) {
            const text = cells[c.cell]
            compare(text.text, c.text)
            compare(text.width, Math.min(text.implicitWidth, 220), c.text)
            compare(text.lineCount > 1, c.wraps, c.text)
        }
        // The trailing column's short header ends at the cell's trailing padding.
        compare(cells[1].x + cells[1].width, cells[1].parent.width - 8)
    }

    // Every text of the column can be selected: the alert, the dividers and the search lines too.
    function test_the_columns_own_lines_can_be_selected() {
        const column = makeColumn({}, [
            { kind: "day", id: "day-1", label: "Today" },
            { id: "m1", role: "user", text: "Hello" },
            { id: "m2", role: "companion", text: "Hi" },
        ])
        const selectsAWord = (item, word) => {
            verify(item, word)
            verify(item.readOnly && item.selectByMouse, word)
            waitForRendering(item)
            mouseDoubleClickSequence(item, 3, 6)
            compare(item.selectedText, word)
        }
        selectsAWord(findChild(rowOf(column, "day-1"), "dividerLabel"), "Today")
        column.statusMessage = "Tarvik couldn't save your latest changes on this computer."
        selectsAWord(findChild(findChild(column, "statusAlert"), "statusText"), "Tarvik")
        column.searchQuery = "number"
        column.isSearching = true
        const results = findChild(column, "searchResults")
        selectsAWord(findChild(results, "searchingText"), "Searching")
        column.isSearching = false
        const none = findChild(results, "noResults")
        tryCompare(none, "visible", true)
        verify(none.readOnly && none.selectByMouse)
        mouseDoubleClickSequence(none, 3, none.height / 2)
        compare(none.selectedText, "No")
    }

    // A reply as drawn in the window: its pixels by the reply's own coordinates.
    function drawnReply(reply) {
        waitForRendering(reply)
        const picture = grabImage(stage)
        return {
            at: (x, y) => {
                const point = reply.mapToItem(stage, x, y)
                return String(picture.pixel(Math.round(point.x), Math.round(point.y)))
            },
        }
    }

    // A quote's bar is as tall as the quote: the margin under it stays clear.
    function test_a_quote_bar_ends_with_the_quote() {
        const column = makeColumn({}, [{ id: "r", role: "companion", text: "> Quoted line\n\nAfter the quote." }])
        const reply = findChild(rowOf(column, "r"), "reply")
        compare(reply.blockCount, 2)
        const quote = reply.blockFrame(0)
        const after = reply.blockFrame(1)
        verify(after.y - (quote.y + quote.height) >= 8, "a margin under the quote")
        const drawn = drawnReply(reply)
        const barAt = y => drawn.at(1, y) !== drawn.at(reply.width - 2, y)
        verify(barAt(quote.y + quote.height / 2), "the bar along the quote")
        verify(!barAt(quote.y + quote.height + 2), "no bar in the margin under the quote")
        verify(!barAt(after.y - 2), "no bar against the next block")
    }

    // The grid of a table draws each line once: an inner line is one pixel, as the outer edge.
    function test_table_lines_are_drawn_once() {
        const column = makeColumn({}, [{ id: "r", role: "companion", text: "| Task | Due |\n|--|--|\n| Checklist | Thu |\n| Notes | Fri |\n" }])
        const reply = findChild(rowOf(column, "r"), "reply")
        compare(findChild(rowOf(column, "r"), "table"), null)
        const frame = reply.blockFrame(0)
        const cells = reply.blockCells(0)
        const drawn = drawnReply(reply)
        const y = Math.round(frame.y + cells[2].frame.y + cells[2].frame.height / 2)
        const inner = Math.round(frame.x + cells[3].frame.x)
        const blank = drawn.at(frame.x + 3, y)
        const inked = x => drawn.at(x, y) !== blank
        compare([inked(inner - 2), inked(inner - 1), inked(inner), inked(inner + 1)].filter(v => v).length, 1, "one inner line")
        const line = [inner - 1, inner].find(inked)
        compare(drawn.at(line, y), drawn.at(frame.x, y), "as strong as the outer edge")
        // Between the rows too.
        const x = Math.round(frame.x + cells[4].frame.x + 4)
        const top = Math.round(frame.y + cells[4].frame.y)
        const across = yy => drawn.at(x, yy) !== drawn.at(x, top + 4)
        compare([across(top - 2), across(top - 1), across(top), across(top + 1)].filter(v => v).length, 1, "one line between rows")
    }
}
