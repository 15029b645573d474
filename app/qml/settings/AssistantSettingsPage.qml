import QtQuick
import QtQuick.Controls
import Tarvik

// The Assistant tab in the settings window: the tab over its controller, scrolling when the
// window is shorter than the form. Every showing asks the controller for fresh key states.
ScrollView {
    id: page
    // An AssistantSettingsController.
    required property var host
    contentWidth: availableWidth
    // Room above and below the form.
    contentHeight: tab.implicitHeight + 34
    clip: true

    AssistantTab {
        id: tab
        objectName: "assistantTab"
        x: 20
        y: 14
        width: Math.max(page.availableWidth, 540) - 40
        presentation: page.host.presentation
        modelSwitchRunning: page.host.modelSwitchRunning
        onSaveKeyRequested: text => page.host.checkAndSaveKey(text)
        onRemoveKeyRequested: source => page.host.removeKey(source)
        onChooseSource: source => page.host.chooseSource(source)
        onPickModel: model => page.host.pickModel(model)
        onOpenKeysPage: page.host.openKeysPage()
        onRecheckCodex: page.host.recheckCodex()
    }

    Connections {
        target: page.host
        function onKeyChecked(errorCase, sentence) { tab.finishKeyCheck(errorCase, sentence) }
        function onKeyRemoved(source, removed) { tab.finishKeyRemoval(source, removed) }
    }
    Component.onCompleted: page.host.refresh()
}
