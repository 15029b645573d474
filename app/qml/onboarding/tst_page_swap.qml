import QtQuick
import QtTest
import Tarvik

// A change of step fades the page that goes out over 0.1 s, still showing its own values, and
// only then fades the next one in.
TestCase {
    id: test
    name: "OnboardingPageSwap"
    width: 660
    height: 540
    when: windowShown
    readonly property Item stage: parent

    Component { id: contentComponent; OnboardingContent {} }
    Component { id: controllerComponent; OnboardingPreviewController {} }

    function cleanup() { Appearance.reducedMotion = true }

    function test_theOldPageFadesOutBeforeTheNextComesIn() {
        Appearance.reducedMotion = false
        const rows = [{ title: "Fix the build", trackTitle: "Ship the app", tint: "blue", appName: "GNOME Builder", bundleIdentifier: "org.gnome.Builder", age: "4m" }]
        const controller = createTemporaryObject(controllerComponent, test, { step: "welcome", page: { welcomeRows: rows } })
        const content = createTemporaryObject(contentComponent, stage, { controller: controller })
        waitForRendering(content)
        const loader = findChild(content, "page")
        tryCompare(loader, "opacity", 1)
        const welcome = loader.item
        controller.step = "choose"
        controller.page = { chatGPTSignedIn: false }
        // The welcome page stays, with its own rows, while it fades.
        compare(content.step, "welcome")
        compare(loader.item, welcome)
        compare(content.page.welcomeRows, rows)
        tryVerify(() => loader.opacity < 1 && loader.opacity > 0, 100)
        compare(loader.item, welcome)
        // Then the next page comes in and fades up.
        tryCompare(content, "step", "choose", 400)
        verify(loader.item !== welcome)
        verify(loader.opacity < 1)
        tryCompare(loader, "opacity", 1, 600)
        compare(content.page.chatGPTSignedIn, false)
    }

    function test_reducedMotionSwapsAtOnce() {
        Appearance.reducedMotion = true
        const controller = createTemporaryObject(controllerComponent, test, { step: "welcome", page: { welcomeRows: [] } })
        const content = createTemporaryObject(contentComponent, stage, { controller: controller })
        waitForRendering(content)
        controller.step = "choose"
        compare(content.step, "choose")
        compare(findChild(content, "page").opacity, 1)
    }
}
