import QtQuick
import QtQuick.Controls
import QtTest
import Tarvik

// What opens over the settings window takes its light or dark colours: the in-window choosers
// a desktop without a portal gets, and the model pop-up, a rounded box like the fields beside it.
TestCase {
    id: test
    name: "SettingsWindowColours"
    width: 640
    height: 540
    when: windowShown

    Component { id: fakeSettings; SampleSettings {} }
    Component { id: windowComponent; SettingsWindow {} }
    Component { id: popUpComponent; ModelPopUp { objectName: "modelPopUp" } }

    // How `color` reads over `ground`, both laid on the window.
    function reads(color, ground) {
        const behind = Style.over(ground, Style.windowBackground)
        return Style.contrast(Style.over(color, behind), behind)
    }
    function named(root, name) {
        if (!root) return null
        if (root.objectName === name) return root
        for (let i = 0; i < root.children.length; ++i) {
            const found = named(root.children[i], name)
            if (found) return found
        }
        return null
    }

    function pathBar(root) {
        if (!root) return null
        if (root.upButton !== undefined && root.textField !== undefined) return root
        for (let i = 0; i < root.children.length; ++i) {
            const found = pathBar(root.children[i])
            if (found) return found
        }
        return null
    }

    function test_choosersReadInEitherAppearance_data() {
        return [
            { tag: "folder, light", dark: false, kind: "folder", row: "folderDialogDelegate" },
            { tag: "folder, dark", dark: true, kind: "folder", row: "folderDialogDelegate" },
            { tag: "backup, light", dark: false, kind: "backup", row: "fileDialogDelegate" },
            { tag: "backup, dark", dark: true, kind: "backup", row: "fileDialogDelegate" },
        ]
    }
    function test_choosersReadInEitherAppearance(data) {
        Appearance.dark = data.dark
        Appearance.reducedMotion = true
        const window = createTemporaryObject(windowComponent, null, { settings: fakeSettings.createObject(test) })
        try {
            window.show()
            tryVerify(() => window.visible)
            let tabs = null
            for (let i = 0; i < window.contentItem.children.length; ++i)
                if (window.contentItem.children[i].choosers !== undefined) tabs = window.contentItem.children[i]
            verify(tabs !== null)
            const choosers = tabs.choosers
            // A folder that lists folders and files, whatever the machine holds.
            const folder = Qt.resolvedUrl("..")
            const dialog = data.kind === "folder" ? choosers.folderDialog : choosers.backupDialog
            dialog.currentFolder = folder
            if (data.kind === "backup") dialog.nameFilters = ["*"]
            if (data.kind === "folder") choosers.chooseFolder(() => {})
            else choosers.chooseBackup(() => {})
            let row = null
            tryVerify(() => (row = named(window.contentItem, data.row + "0")) !== null && row.visible, 3000)
            tryVerify(() => row.highlighted)
            const ground = row.background.color
            verify(reads(row.icon.color, ground) >= 4.5, "the chosen row reads at " + reads(row.icon.color, ground))
            const plain = named(window.contentItem, data.row + "1")
            verify(plain !== null, "a second row")
            verify(reads(plain.icon.color, window.palette.window) >= 4.5, "a row reads at " + reads(plain.icon.color, window.palette.window))
            verify(Style.contrast(Style.over(window.palette.window, Style.windowBackground), data.dark ? Qt.rgba(0, 0, 0, 1) : Qt.rgba(1, 1, 1, 1)) < 2,
                   "the chooser is drawn in the window's appearance")
            // The folders of the path read on their bar.
            const bar = pathBar(window.contentItem)
            verify(bar !== null, "no path bar")
            tryVerify(() => reads(window.palette.buttonText, bar.background.color) >= 4.5,
                      1000, "the path reads on " + bar.background.color)
            dialog.close()
        } finally {
            window.close()
            Appearance.dark = false
        }
    }

    // The model pop-up is a box with corners of 6, as its outline and the fields are, and its
    // list opens with the same corners, in the window's colours.
    function test_modelPopUpIsRounded_data() {
        return [{ tag: "light", dark: false }, { tag: "dark", dark: true }]
    }
    function test_modelPopUpIsRounded(data) {
        Appearance.dark = data.dark
        try {
            const popUp = createTemporaryObject(popUpComponent, test.parent)
            waitForRendering(popUp)
            compare(popUp.background.radius, 6)
            compare(named(popUp, "problemOutline").radius, 6)
            verify(reads(popUp.contentItem.color, popUp.background.color) >= 4.5, "the chosen model reads")
            mouseClick(popUp)
            tryVerify(() => popUp.popup.opened)
            const list = popUp.popup.background
            compare(list.radius, 6)
            verify(reads(Style.secondaryText, list.color) >= 4.5, "the models' second lines read on their list")
            popUp.popup.close()
            tryVerify(() => !popUp.popup.visible)
        } finally {
            Appearance.dark = false
        }
    }
}
