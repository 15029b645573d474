import QtQuick
import QtQuick.Layouts
import Tarvik

// The add-key window's content: the key page under "Add your key", and a bar with "Cancel"
// and "Done". Done is offered once the page has a key that works; both only close the window,
// since the page saves a key as soon as its check succeeds.
FocusScope {
    id: view
    // The key-entry page, made with the title "Add your key" and no skip action.
    property Component keyPage
    // The page's key works (a usable key is saved).
    property bool keyWorks: false
    signal close()

    Keys.onEscapePressed: view.close()
    Keys.onReturnPressed: if (view.keyWorks) view.close()
    Keys.onEnterPressed: if (view.keyWorks) view.close()

    ColumnLayout {
        anchors.fill: parent
        spacing: 0
        Loader {
            objectName: "keyPage"
            Layout.fillWidth: true
            Layout.fillHeight: true
            Layout.leftMargin: 44
            Layout.rightMargin: 44
            focus: true
            sourceComponent: view.keyPage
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
}
