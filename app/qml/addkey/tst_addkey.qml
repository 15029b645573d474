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
            keyPage: Component { Item { objectName: "page"; focus: true } }
        }
    }

    function make(properties) {
        Appearance.reducedMotion = true
        const view = createTemporaryObject(viewComponent, stage, properties || {})
        verify(view)
        view.forceActiveFocus()
        waitForRendering(view)
        return view
    }

    function test_done_waits_for_a_working_key() {
        const view = make({ keyWorks: false })
        const done = findChild(view, "doneButton")
        verify(!done.enabled)
        keyClick(Qt.Key_Return)
        compare(view.closes, 0, "Return does nothing without a working key")
        view.keyWorks = true
        verify(done.enabled)
        compare(done.role, "primary")
        mouseClick(done)
        compare(view.closes, 1)
        keyClick(Qt.Key_Return)
        compare(view.closes, 2)
    }

    function test_cancel_and_escape_close() {
        const view = make({ keyWorks: false })
        mouseClick(findChild(view, "cancelButton"))
        compare(view.closes, 1)
        view.forceActiveFocus()
        keyClick(Qt.Key_Escape)
        compare(view.closes, 2)
    }

    function test_the_page_fills_the_window_above_the_bar() {
        const view = make({})
        const page = findChild(view, "keyPage")
        compare(page.x, 44)
        compare(page.width, 640 - 88)
        compare(page.height, 520 - 60)
    }
}
