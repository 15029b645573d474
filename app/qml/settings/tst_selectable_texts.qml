import QtQuick
import QtTest
import Tarvik

// Every text of the settings window can be selected and copied: the sources' titles and
// models, the model's label, the key check's line, the history's label, the sections' titles,
// the switches' titles and the pause sheet's title among them.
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
    Component { id: privacyTab; PrivacyTab { width: 600; height: 780 } }
    Component { id: pauseSheet; CustomPauseSheet {} }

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
            { tag: "section title", component: generalTab, properties: {}, name: "sectionTitle", settings: true },
            { tag: "switch title", component: generalTab, properties: {}, name: "switchTitle", settings: true },
            { tag: "form section header", component: assistantTab, properties: { presentation: presentation }, name: "sectionHeader" },
            { tag: "command lead", component: assistantTab, properties: { presentation: Object.assign({}, presentation, { chatGPTCommand: "codex login" }) }, name: "commandLead" },
            { tag: "blocked heading", component: privacyTab, properties: {}, name: "blockedHeading", settings: true },
            { tag: "pause sheet title", component: pauseSheet, properties: {}, name: "sheetTitle", settings: true, sheet: true },
        ]
    }
    function test_textsAreSelectable(data) {
        const properties = Object.assign({}, data.properties)
        if (data.settings) properties.settings = fakeSettings.createObject(test, { presentsCustomPauseSheet: !!data.sheet })
        const view = createTemporaryObject(data.component, stage, properties)
        if (data.sheet) tryCompare(view, "opened", true)
        else waitForRendering(view)
        const text = findChild(data.sheet ? view.contentItem : view, data.name)
        verify(text !== null, "no " + data.name)
        verify(text.readOnly && text.selectByMouse, data.name + " is not selectable")
    }
}
