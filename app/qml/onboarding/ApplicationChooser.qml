import QtQuick
import QtQuick.Dialogs
import Tarvik

// Chooses one application's desktop entry to block.
FileDialog {
    id: chooser
    signal chosen(string path)
    signal canceled()
    title: qsTr("Choose an app Tarvik should never read.")
    acceptLabel: qsTr("Block")
    currentFolder: "file:///usr/share/applications"
    nameFilters: [qsTr("Applications (*.desktop)")]
    Component.onCompleted: open()
    // A path with spaces or other escaped characters comes back percent-encoded.
    onAccepted: chosen(decodeURIComponent(selectedFile.toString().replace(/^file:\/\//, "")))
    onRejected: canceled()
    property ChooserPathBar pathBar: ChooserPathBar { target: chooser }
}
