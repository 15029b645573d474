import QtQuick
import QtTest
import Tarvik

// Every text of the settings window can be selected and copied: the sources' titles and
// models, the model's label, the key check's line and the history's label among them.
TestCase {
    id: test
    name: "SettingsSelectableTexts"
    width: 640
    height: 800
    when: windowShown
    readonly property Item stage: parent

    Component { id: fakeSettings; SampleSettings {} }
    Component { id: assistantTab; AssistantTab { width: 560 } }
    Component { id: generalTab; GeneralTab { width: 600; height: 780 } }

    function test_textsAreSelectable_data() {
        const presentation = {
            source: "key", chatGPT: { text: "Signed in.", tone: "good" }, keyState: "works", key: { text: "Key works.", tone: "good" },
            maskedKey: "sk-or-v1-\u2022\u2022\u2022\u2022wxyz", showsKeyNote: true, openRouterModel: "luna", shownModel: "luna",
            showsModelChoice: true, modelIsUnavailable: false, anthropicState: "none", anthropic: { text: "No key added.", tone: "quiet" },
            canChooseAnthropic: false, showsAnthropicNote: false
        }
        return [
            { tag: "source title", component: assistantTab, properties: { presentation: presentation }, name: "sourceTitle" },
            { tag: "source model", component: assistantTab, properties: { presentation: presentation }, name: "sourceModel" },
            { tag: "model label", component: assistantTab, properties: { presentation: presentation }, name: "modelLabel" },
            { tag: "checking", component: assistantTab, properties: { presentation: presentation }, name: "checkingLine" },
            { tag: "history label", component: generalTab, properties: {}, name: "retentionLabel", settings: true },
        ]
    }
    function test_textsAreSelectable(data) {
        const properties = Object.assign({}, data.properties)
        if (data.settings) properties.settings = fakeSettings.createObject(test)
        const view = createTemporaryObject(data.component, stage, properties)
        waitForRendering(view)
        const text = findChild(view, data.name)
        verify(text !== null, "no " + data.name)
        verify(text.readOnly && text.selectByMouse, data.name + " is not selectable")
    }
}
