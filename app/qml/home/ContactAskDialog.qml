import QtQuick
import QtQuick.Controls
import Tarvik

// The contact sheet as a modal dialog over the task window. Every opening starts from an empty
// form; the dialog closes only when the window ends it after acting on the answer.
Dialog {
    id: dialog
    property string variant: "setup"
    property string appVersion
    signal send(string name, string email, string use, bool wantsUpdates)
    signal notNow()
    signal decline()

    modal: true
    closePolicy: Popup.NoAutoClose
    anchors.centerIn: parent
    padding: 0
    background: Rectangle {
        radius: 10
        color: Style.windowBackground
        border.width: 0.5
        border.color: Style.separator
    }
    contentItem: Loader {
        id: loader
        active: dialog.visible
        focus: true
        sourceComponent: ContactAskSheet {
            focus: true
            variant: dialog.variant
            appVersion: dialog.appVersion
            onSend: (name, email, use, wantsUpdates) => dialog.send(name, email, use, wantsUpdates)
            onNotNow: dialog.notNow()
            onDecline: dialog.decline()
        }
    }
}
