import QtQuick
import QtTest
import Tarvik

TestCase {
    id: test
    name: "AddKeyView"
    width: 640
    height: 520
    when: windowShown
    readonly property Item stage: parent

    Component {
        id: viewComponent
        AddKeyView {
            width: 640
            height: 520
            property int closes: 0
            onClose: closes += 1
            controller: AddKeyPreviewController {}
        }
    }

    function key(phase, extra) {
        const values = { way: "openRouter", input: "", maskedKey: "", maskedKeyIsSaved: false, placeholder: "sk-or-\u2026",
                         inputIsNotAKey: false, notAKeyLine: "That is not a key. A key starts with sk-ant- or sk-or-.",
                         phase: phase, secondDone: false, secondBad: false, secondDetail: "Not yet", showsRetry: false,
                         noLimit: false, privacy: "", keyWorks: false, model: "luna", pickedModel: "" }
        for (const name in extra || {}) values[name] = extra[name]
        return values
    }

    function make(values) {
        Appearance.reducedMotion = true
        const view = createTemporaryObject(viewComponent, stage)
        verify(view)
        view.controller.key = values
        view.forceActiveFocus()
        waitForRendering(view)
        return view
    }
    function lastCall(view) { return view.controller.calls[view.controller.calls.length - 1] }

    function test_done_waits_for_a_working_key() {
        const cases = [
            { phase: "start", works: false }, { phase: "checking", works: false }, { phase: "rejected", works: false },
            { phase: "noCredit", works: false }, { phase: "unreachable", works: false }, { phase: "saveFailed", works: false },
            { phase: "modelUnavailable", works: false }, { phase: "works", works: true }, { phase: "worksNoLimit", works: true },
            { phase: "modelSwitchFailed", works: true }
        ]
        for (const c of cases) {
            const view = make(key(c.phase, { keyWorks: c.works }))
            const done = findChild(view, "doneButton")
            compare(done.enabled, c.works, c.phase)
            compare(done.role, c.works ? "primary" : "secondary", c.phase)
            findChild(view, "keyField").focus = false
            view.forceActiveFocus()
            keyClick(Qt.Key_Return)
            compare(view.closes, c.works ? 1 : 0, c.phase + ": Return closes only with a working key")
            if (c.works) {
                mouseClick(done)
                compare(view.closes, 2, c.phase)
            }
        }
    }

    function test_cancel_and_escape_close() {
        const view = make(key("start"))
        mouseClick(findChild(view, "cancelButton"))
        compare(view.closes, 1)
        view.forceActiveFocus()
        keyClick(Qt.Key_Escape)
        compare(view.closes, 2)
    }

    function test_the_key_page_under_its_own_title_without_a_sample() {
        const view = make(key("start"))
        const page = findChild(view, "keyPage")
        const slot = findChild(view, "keyPageSlot")
        compare(slot.x, 44)
        compare(slot.width, 640 - 88)
        compare(slot.height, 520 - 60)
        compare(page.title, "Add your key")
        verify(!findChild(view, "sampleLink").visible, "no way to a sample here")

        const field = findChild(view, "keyField")
        verify(field.activeFocus, "an empty field takes focus")
        keyClick(Qt.Key_S)
        compare(lastCall(view), "keyInput:s")
        keyClick(Qt.Key_Return)
        compare(lastCall(view), "checkKey")
        compare(view.closes, 0, "Return in the field checks the key")

        mouseClick(findChild(view, "helpLink"))
        const sheet = findChild(view, "keyHelpSheet")
        tryVerify(() => sheet.opened)
        keyClick(Qt.Key_Return)
        tryVerify(() => !sheet.visible)
        compare(lastCall(view), "openLink:https://openrouter.ai/docs/api-reference/authentication")
        compare(view.closes, 0, "Return in the sheet neither closes the window nor checks the key")
        tryVerify(() => field.activeFocus, 1000, "the key field has the focus back")
    }

    function test_a_malformed_key_shows_the_sentence() {
        const view = make(key("start", { inputIsNotAKey: true }))
        const line = findChild(view, "notAKey")
        verify(line.visible)
        compare(line.text, "That is not a key. A key starts with sk-ant- or sk-or-.")
        verify(!findChild(view, "doneButton").enabled)
    }
}
