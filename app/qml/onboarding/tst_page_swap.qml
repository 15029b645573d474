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
        // Which page each opacity step showed, so a slow frame cannot make the check look at the
        // wrong moment.
        const steps = []
        const record = () => steps.push({ welcome: loader.item === welcome, opacity: loader.opacity })
        loader.opacityChanged.connect(record)
        controller.step = "choose"
        controller.page = { chatGPTSignedIn: false }
        // The welcome page stays, with its own rows, while it fades.
        compare(content.step, "welcome")
        compare(loader.item, welcome)
        compare(content.page.welcomeRows, rows)
        // Then the next page comes in and fades up.
        tryCompare(content, "step", "choose", 1000)
        verify(loader.item !== welcome)
        tryCompare(loader, "opacity", 1, 1000)
        loader.opacityChanged.disconnect(record)
        compare(content.page.chatGPTSignedIn, false)

        const firstOfNext = steps.findIndex(step => !step.welcome)
        verify(firstOfNext > 0, JSON.stringify(steps))
        verify(steps.slice(0, firstOfNext).some(step => step.opacity > 0 && step.opacity < 1), "the welcome page faded: " + JSON.stringify(steps))
        verify(steps.slice(firstOfNext).every(step => !step.welcome), "the welcome page came back: " + JSON.stringify(steps))
        verify(steps[firstOfNext].opacity < 1, "the next page faded up: " + JSON.stringify(steps))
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
