import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Tarvik

// A modal confirmation: a title, a message, "Cancel" and a destructive confirming button.
// Closing it any other way counts as Cancel; withdrawn by its owner, it answers nothing.
SettingsSheet {
    id: dialog
    property string message
    property string confirmText
    signal confirmed()
    signal cancelled()
    property bool answered: false
    // Open exactly while this holds.
    property bool shown: false
    onShownChanged: {
        if (shown) {
            open()
            return
        }
        // Its owner has its answer already; a Cancel now would publish again while this very
        // binding is being written.
        answered = true
        close()
    }
    Component.onCompleted: if (shown) open()

    width: Math.min(420, parent ? parent.width - 40 : 420)
    onAboutToShow: answered = false
    onClosed: if (!answered) cancelled()

    contentItem: ColumnLayout {
        spacing: 14
        SelectableText {
            objectName: "message"
            text: dialog.message
            wrapMode: TextEdit.Wrap
            font: Style.bodyFont
            color: Style.primaryText
            Layout.fillWidth: true
            Layout.preferredWidth: 360
        }
        RowLayout {
            Layout.alignment: Qt.AlignRight
            spacing: 8
            PillButton {
                objectName: "cancelButton"
                text: "Cancel"
                onClicked: { dialog.answered = true; dialog.close(); dialog.cancelled() }
            }
            PillButton {
                objectName: "confirmButton"
                role: "destructive"
                text: dialog.confirmText
                onClicked: { dialog.answered = true; dialog.close(); dialog.confirmed() }
            }
        }
    }
}
