import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Tarvik

// The contact form: name, e-mail, how Tarvik is used and whether to get e-mail about updates.
// It holds the form being filled in and decides when Send is enabled; it saves nothing and
// does not close itself: whoever shows it acts on the three signals and ends it.
FocusScope {
    id: sheet
    // "setup" or "update".
    property string variant: "setup"
    property string appVersion
    readonly property var texts: HomeGuidance.contactTexts(variant, appVersion)

    // The form; every new sheet starts from this.
    property alias name: nameField.text
    property alias email: emailField.text
    property alias use: useField.text
    property alias wantsUpdates: updatesBox.checked
    readonly property bool canSend: HomeGuidance.contactCanSend(name, email, use, wantsUpdates)

    signal send(string name, string email, string use, bool wantsUpdates)
    signal notNow()
    signal decline()

    function trySend() { if (canSend) send(name, email, use, wantsUpdates) }

    implicitWidth: texts.width
    width: texts.width
    implicitHeight: stack.implicitHeight + 40
    Keys.onEscapePressed: notNow()
    Keys.onReturnPressed: trySend()
    Keys.onEnterPressed: trySend()

    // A field's label, left unread: the field it stands over carries the same name.
    component Label: Text {
        font: Style.font(11)
        color: Style.secondaryText
    }
    component Field: TextField {
        font: Style.font(13)
        color: Style.primaryText
        placeholderTextColor: Style.placeholderText
        selectByMouse: true
        leftPadding: 6
        rightPadding: 6
        topPadding: 4
        bottomPadding: 4
        background: Rectangle {
            radius: 5
            color: Style.textBackground
            border.width: parent.activeFocus ? 2 : 1
            border.color: parent.activeFocus ? Style.accentLabel : Style.separator
        }
    }

    ColumnLayout {
        id: stack
        x: 20
        y: 20
        width: sheet.width - 40
        spacing: 0
        // The application's picture is its pet.
        TarvikPetView {
            objectName: "icon"
            visible: sheet.texts.showsIcon
            Accessible.ignored: true
            Layout.preferredWidth: 40
            Layout.preferredHeight: 40
            Layout.bottomMargin: 8
        }
        Text {
            objectName: "title"
            Layout.fillWidth: true
            Layout.bottomMargin: 4
            text: sheet.texts.title
            font: Style.font(13, Font.Bold)
            color: Style.primaryText
            wrapMode: Text.Wrap
            Accessible.role: Accessible.Heading
            Accessible.name: text
        }
        Text {
            objectName: "note"
            Layout.fillWidth: true
            Layout.bottomMargin: 6
            text: sheet.texts.note
            font: Style.font(12)
            color: Style.secondaryText
            wrapMode: Text.Wrap
            Accessible.role: Accessible.StaticText
            Accessible.name: text
        }
        GridLayout {
            Layout.fillWidth: true
            columns: sheet.texts.fieldsSideBySide ? 2 : 1
            columnSpacing: 8
            rowSpacing: 0
            ColumnLayout {
                Layout.fillWidth: true
                Layout.preferredWidth: 1
                Layout.alignment: Qt.AlignTop
                Layout.topMargin: 8
                spacing: 3
                Label { text: "Name" }
                Field {
                    id: nameField
                    objectName: "nameField"
                    Layout.fillWidth: true
                    focus: true
                    Accessible.name: "Name"
                }
            }
            ColumnLayout {
                Layout.fillWidth: true
                Layout.preferredWidth: 1
                Layout.alignment: Qt.AlignTop
                Layout.topMargin: 8
                spacing: 3
                Label { text: "Email" }
                Field {
                    id: emailField
                    objectName: "emailField"
                    Layout.fillWidth: true
                    placeholderText: HomeGuidance.contactEmailPlaceholder()
                    inputMethodHints: Qt.ImhEmailCharactersOnly | Qt.ImhNoAutoUppercase
                    Accessible.name: "Email"
                }
            }
        }
        ColumnLayout {
            Layout.fillWidth: true
            Layout.topMargin: 8
            spacing: 3
            Label { text: sheet.texts.question; Layout.fillWidth: true; wrapMode: Text.Wrap }
            // Room for three lines, always; a longer answer scrolls inside it.
            Rectangle {
                Layout.fillWidth: true
                implicitHeight: 3 * useMetrics.height + 8
                radius: 5
                color: Style.textBackground
                border.width: 1
                border.color: Style.separator
                FontMetrics { id: useMetrics; font: useField.font }
                ScrollView {
                    anchors.fill: parent
                    anchors.leftMargin: 6
                    anchors.rightMargin: 6
                    anchors.topMargin: 4
                    anchors.bottomMargin: 4
                    TextArea {
                        id: useField
                        objectName: "useField"
                        font: Style.font(13)
                        color: Style.primaryText
                        wrapMode: TextEdit.Wrap
                        padding: 0
                        placeholderText: sheet.texts.usePlaceholder
                        placeholderTextColor: Style.placeholderText
                        background: null
                        selectByMouse: true
                        Accessible.name: sheet.texts.question
                        Keys.onEscapePressed: sheet.notNow()
                    }
                }
            }
        }
        CheckBox {
            id: updatesBox
            objectName: "updatesBox"
            Layout.topMargin: 10
            leftPadding: 0
            checked: true
            text: "Email me about updates"
            font: Style.font(13)
            // A box of our own: the base style draws its tick off the box's centre.
            indicator: Rectangle {
                objectName: "updatesBoxIndicator"
                implicitWidth: 16
                implicitHeight: 16
                x: updatesBox.leftPadding
                y: (updatesBox.height - height) / 2
                radius: 4
                color: updatesBox.checked ? Style.accentSolid : Style.textBackground
                border.width: updatesBox.checked ? 0 : 1
                border.color: updatesBox.visualFocus ? Style.accentLabel : Style.alpha(Style.primaryText, 0.3)
                SymbolIcon {
                    objectName: "updatesBoxTick"
                    visible: updatesBox.checked
                    anchors.centerIn: parent
                    symbol: "checkmark"
                    size: 12
                    color: Style.white
                }
            }
            contentItem: Text {
                leftPadding: updatesBox.indicator.width + 8
                text: updatesBox.text
                font: updatesBox.font
                color: Style.primaryText
                verticalAlignment: Text.AlignVCenter
            }
        }
        Text {
            Layout.fillWidth: true
            Layout.topMargin: 6
            text: "I never see your screen. I store only what you type here."
            font: Style.font(10)
            color: Style.tertiaryText
            wrapMode: Text.Wrap
            Accessible.role: Accessible.StaticText
            Accessible.name: text
        }
        RowLayout {
            Layout.fillWidth: true
            Layout.topMargin: 16
            spacing: 8
            FirstRunLink {
                objectName: "declineButton"
                visible: sheet.texts.showsDecline
                text: "Don't ask again"
                onClicked: sheet.decline()
            }
            Item { Layout.fillWidth: true }
            PillButton {
                objectName: "notNowButton"
                text: "Not now"
                onClicked: sheet.notNow()
            }
            PillButton {
                objectName: "sendButton"
                role: "primary"
                text: "Send"
                enabled: sheet.canSend
                onClicked: sheet.trySend()
            }
        }
    }
}
