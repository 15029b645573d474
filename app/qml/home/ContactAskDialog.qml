import QtQuick
import QtQuick.Controls
import Tarvik

// The contact sheet as a modal dialog over the task window, drawn as the settings' sheets are:
// a raised card with its edge and shadow over the window dimmed behind it. Every opening starts
// from an empty form; the dialog closes only when the window ends it after acting on the answer.
SettingsSheet {
    id: dialog
    property string variant: "setup"
    property string appVersion
    signal send(string name, string email, string use, bool wantsUpdates)
    signal notNow()
    signal decline()

    closePolicy: Popup.NoAutoClose
    padding: 0
    topPadding: 0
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
