import QtQuick
import QtQuick.Dialogs
import Tarvik

// The desktop's choosers the settings use (the portal's where one runs): a folder for a new
// backup, a backup file to restore, an application's desktop entry to block. Each calls `done`
// with the chosen address, and not at all when the person cancels.
Item {
    id: choosers
    property var pending: null
    readonly property alias folderDialog: folderDialog
    readonly property alias backupDialog: backupDialog

    function chooseFolder(done) { choosers.pending = done; folderDialog.open() }
    function chooseBackup(done) { choosers.pending = done; backupDialog.open() }
    function chooseApplication(done) { choosers.pending = done; applicationDialog.open() }
    function finish(url) {
        const done = choosers.pending
        choosers.pending = null
        if (done) done(url)
    }

    ChooserPathBar { target: folderDialog }
    ChooserPathBar { target: backupDialog }
    ChooserPathBar { target: applicationDialog }
    FolderDialog {
        id: folderDialog
        title: "Choose where Tarvik should save the backup file."
        acceptLabel: "Save a backup"
        onAccepted: choosers.finish(selectedFolder)
        onRejected: choosers.pending = null
    }
    FileDialog {
        id: backupDialog
        title: "Choose a backup"
        acceptLabel: "Choose a backup"
        nameFilters: ["Tarvik backups (*.tarvikbackup)"]
        fileMode: FileDialog.OpenFile
        onAccepted: choosers.finish(selectedFile)
        onRejected: choosers.pending = null
    }
    FileDialog {
        id: applicationDialog
        title: "Choose an app Tarvik should never read."
        acceptLabel: "Block"
        nameFilters: ["Applications (*.desktop)"]
        fileMode: FileDialog.OpenFile
        currentFolder: "file:///usr/share/applications"
        onAccepted: choosers.finish(selectedFile)
        onRejected: choosers.pending = null
    }
}
