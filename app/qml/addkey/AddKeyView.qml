import QtQuick
import QtQuick.Layouts
import Tarvik

// The add-key window's content: the setup window's key page under "Add your key" (no sample
// link), and a bar with "Cancel" and "Done". Done is offered once the page has a key that works;
// both only close the window, since the page saves a key as soon as its check succeeds.
FocusScope {
    id: view
    // The window's controller (AddKeyWindowController, or a stand-in): key, keyWorks and the
    // key page's actions.
    property QtObject controller: null
    readonly property bool keyWorks: !!controller && controller.keyWorks === true
    signal close()
    // Fields, pop-ups and menus take the window's light or dark colours, as the settings do.
    palette: Style.controls

    Keys.onEscapePressed: view.close()
    Keys.onReturnPressed: if (view.keyWorks) view.close()
    Keys.onEnterPressed: if (view.keyWorks) view.close()

    ColumnLayout {
        anchors.fill: parent
        spacing: 0
        Item {
            objectName: "keyPageSlot"
            Layout.fillWidth: true
            Layout.fillHeight: true
            Layout.leftMargin: 44
            Layout.rightMargin: 44
            KeyPage {
                id: keyPage
                objectName: "keyPage"
                width: parent.width
                anchors.verticalCenter: parent.verticalCenter
                title: qsTr("Add your key")
                showsSkip: false
                focus: true
                key: view.controller ? view.controller.key : ({})
                onInputEdited: function (oldText, newText) { view.controller.keyInputChanged(oldText, newText) }
                onSubmitted: view.controller.checkKey()
                onRetry: view.controller.retryKey()
                onModelPicked: function (model) { view.controller.chooseModel(model) }
                onHelpRequested: function (shown) { helpSheet.way = (view.controller.key || {}).way || "openRouter"; helpSheet.open() }
                onOpenLink: function (url) { view.controller.openLink(url) }
            }
        }
        RowLayout {
            Layout.fillWidth: true
            Layout.preferredHeight: 60
            Layout.leftMargin: 20
            Layout.rightMargin: 20
            spacing: 8
            PillButton {
                objectName: "cancelButton"
                text: "Cancel"
                onClicked: view.close()
            }
            Item { Layout.fillWidth: true }
            PillButton {
                objectName: "doneButton"
                text: "Done"
                role: view.keyWorks ? "primary" : "secondary"
                enabled: view.keyWorks
                onClicked: view.close()
            }
        }
    }
    KeyHelpSheet {
        id: helpSheet
        objectName: "keyHelpSheet"
        onOpenRequested: function (url) { view.controller.openLink(url) }
        onClosed: keyPage.focusField()
    }
}
