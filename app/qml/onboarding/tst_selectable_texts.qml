import QtQuick
import QtTest
import Tarvik

// Text anywhere in the setup window can be selected: the model's label, the first result's
// title, the screen-reading facts, the applications' names and headers, the key page's heading
// and labels, the steps' titles and the open-at-login lines among them.
TestCase {
    id: test
    name: "OnboardingSelectableTexts"
    width: 660
    height: 540
    when: windowShown
    readonly property Item stage: parent

    Component { id: contentComponent; OnboardingContent {} }
    Component { id: controllerComponent; OnboardingPreviewController {} }

    function test_textsAreSelectable_data() {
        return [
            { tag: "model label", step: "key", name: "modelLabel",
              page: { key: { way: "openRouter", input: "", maskedKey: "", phase: "idle", model: "luna" } } },
            { tag: "first result title", step: "firstResult", name: "resultTitle",
              page: { firstResultPhase: "result", resultTitle: "Reply to Dana about the launch" } },
            { tag: "fact cell", step: "screenAwareness", name: "factCell", page: { facts: ["On this computer", "Deleted after a day", "Sent only to your assistant"] } },
            { tag: "application row", step: "blockedApplications", name: "appName",
              page: { suggestions: [], blocked: [{ bundleIdentifier: "org.signal.Signal", displayName: "Signal" }], running: [], heights: { suggested: 0, blocked: 1, spare: 0 } } },
            { tag: "application header", step: "blockedApplications", name: "headerTitle",
              page: { suggestions: [], blocked: [], running: [], heights: { suggested: 0, blocked: 0, spare: 0 } } },
            { tag: "key heading", step: "key", name: "keyHeading", page: { key: { way: "openRouter", input: "", maskedKey: "", phase: "idle", model: "luna" } } },
            { tag: "key label", step: "key", name: "keyLabel", page: { key: { way: "openRouter", input: "", maskedKey: "", phase: "idle", model: "luna" } } },
            { tag: "step title", step: "key", name: "stepTitle", page: { key: { way: "openRouter", input: "", maskedKey: "", phase: "idle", model: "luna" } } },
            { tag: "analytics line", step: "screenAwareness", name: "analyticsLine", page: { facts: [], analyticsLine: "Tarvik sends anonymous usage counts." } },
            { tag: "restart line", step: "screenAwareness", name: "restartLine", page: { facts: [] } },
            { tag: "login title", step: "finish", name: "loginTitle", page: { canFinish: true, unresolved: [], opensAtLogin: true, tiles: [], note: "" } },
            { tag: "login detail", step: "finish", name: "loginDetail", page: { canFinish: true, unresolved: [], opensAtLogin: true, tiles: [], note: "" } },
            { tag: "none yet", step: "blockedApplications", name: "noneYet",
              page: { suggestions: [], blocked: [], running: [], heights: { suggested: 0, blocked: 1, spare: 0 } } },
            { tag: "tile label", step: "finish", name: "tileLabel",
              page: { canFinish: true, unresolved: [], opensAtLogin: true, note: "",
                      tiles: [{ kind: "launcher", label: "App launcher", spokenLabel: "Open Tarvik from the application launcher" }] } },
        ]
    }
    function test_textsAreSelectable(data) {
        Appearance.reducedMotion = true
        const controller = createTemporaryObject(controllerComponent, test, { step: data.step, page: data.page })
        const content = createTemporaryObject(contentComponent, stage, { controller: controller })
        waitForRendering(content)
        const text = findChild(content, data.name)
        verify(text !== null, "no " + data.name)
        verify(text.readOnly && text.selectByMouse, data.name + " is not selectable")
    }
}
