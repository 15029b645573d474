import QtQuick
import QtQuick.Controls
import Tarvik

// The row's trail: rename, open, the To-do control, the source icon, the age (or done and stop
// while the pointer is over a closed row) and the where-seen button.
Row {
    id: trail
    required property Item row
    readonly property alias whereSeenButton: whereSeen
    spacing: 8
    height: 17

    // The parts a row shows only at times are made only when it shows them: a list makes many
    // rows, and each of these buttons costs about as much as the rest of the trail.
    Loader {
        active: trail.row.isTypedTask
        visible: active
        anchors.verticalCenter: parent.verticalCenter
        sourceComponent: TrailButton {
            objectName: "renameButton"
            symbol: "pencil.line"
            help: qsTr("Rename")
            opacity: trail.row.isHovering ? 1 : 0
            enabled: trail.row.isHovering
            Accessible.ignored: !trail.row.isHovering
            Accessible.name: qsTr("Rename task")
            onClicked: trail.row.startRenaming()
        }
    }
    Loader {
        active: trail.row.hasOpenCapability
        visible: active
        anchors.verticalCenter: parent.verticalCenter
        sourceComponent: Item {
            width: 20; height: 20
            TrailButton {
                id: openButton
                objectName: "openButton"
                anchors.fill: parent
                tint: Style.accentLabel
                hoverTint: Style.accentLabel
                hoverFill: Style.alpha(Style.accentLabel, 0.14)
                symbol: trail.row.isOpening ? "" : "arrow.up.right"
                symbolSize: 11
                help: trail.row.openTooltip
                enabled: !trail.row.isOpening
                Accessible.name: qsTr("Open %1").arg(trail.row.title)
                Accessible.role: Accessible.Button
                Accessible.onPressAction: if (enabled) trail.row.open()
                onClicked: trail.row.open()
                // The tooltip also shows while an open is under way.
                ToolTip.visible: help !== "" && openHover.hovered
                HoverHandler { id: openHover }
            }
            Loader {
                active: trail.row.isOpening
                anchors.centerIn: parent
                sourceComponent: BusyIndicator {
                    objectName: "openBusy"
                    running: true
                    width: 14; height: 14
                    padding: 0
                }
            }
        }
    }
    Item {
        visible: !trail.row.hasOpenCapability
        width: 22; height: 20
        anchors.verticalCenter: parent.verticalCenter
        Accessible.ignored: true
    }
    AbstractButton {
        id: todo
        anchors.verticalCenter: parent.verticalCenter
        implicitWidth: 22
        implicitHeight: 20
        hoverEnabled: true
        focusPolicy: Qt.NoFocus
        readonly property string help: trail.row.isOnTodoList ? qsTr("Remove from To-do list") : qsTr("Add to To-do list")
        Accessible.name: help
        Accessible.role: Accessible.Button
        Accessible.onPressAction: trail.row.toggleTodo()
        ToolTip.text: help
        ToolTip.visible: hovered
        ToolTip.delay: 700
        onHoveredChanged: trail.row.todoHover = hovered
        onClicked: trail.row.toggleTodo()
        background: Item {}
        contentItem: Item {
            TodoListIcon {
                anchors.centerIn: parent
                width: 14; height: 14
                mark: !trail.row.isOnTodoList ? "plus" : trail.row.todoHover ? "minus" : "check"
                color: !trail.row.isOnTodoList ? Style.secondaryText : trail.row.todoHover ? Style.red : Style.blue
            }
        }
    }
    SourceAppIcon {
        anchors.verticalCenter: parent.verticalCenter
        bundleIdentifier: trail.row.sourceBundleIdentifier
        appName: trail.row.sourceApp
        destinationURL: trail.row.destinationURL
        isDimmed: false
        personWhenMissing: trail.row.isTypedTask
        size: 16
    }
    Item {
        id: ageAndActions
        anchors.verticalCenter: parent.verticalCenter
        // The quick actions' width: two 20-point buttons 2 points apart.
        width: Math.max(age.width, 42)
        height: 20
        EqualDigitsText {
            id: age
            objectName: "age"
            anchors.right: parent.right
            anchors.verticalCenter: parent.verticalCenter
            width: Math.max(implicitWidth, 30)
            horizontalAlignment: Text.AlignRight
            text: trail.row.ageText
            font: Style.font(11)
            color: Style.secondaryText
            opacity: trail.row.showsQuickActions ? 0 : 1
            Accessible.ignored: trail.row.showsQuickActions
            // A view given to another row shows its hover ending at once, not fading over the new row.
            Behavior on opacity { enabled: !trail.row.parked; NumberAnimation { duration: Style.hoverMilliseconds; easing.type: Easing.OutQuad } }
            ToolTip.text: trail.row.ageTooltip
            ToolTip.visible: ageHover.hovered && !trail.row.showsQuickActions
            ToolTip.delay: 700
            HoverHandler { id: ageHover }
        }
        // Made at the row's first hover and kept, so that it fades out as it fades in.
        Loader {
            id: quickActions
            objectName: "quickActions"
            anchors.right: parent.right
            anchors.verticalCenter: parent.verticalCenter
            readonly property bool wanted: trail.row.showsQuickActions && trail.visible
            active: wanted
            onWantedChanged: if (wanted) active = true
            visible: item !== null && item.opacity > 0
            sourceComponent: Row {
                spacing: 2
                // Bound once made, so that the first showing fades in as the later ones do.
                opacity: 0
                Component.onCompleted: opacity = Qt.binding(() => trail.row.showsQuickActions ? 1 : 0)
                enabled: trail.row.showsQuickActions
                Behavior on opacity { enabled: !trail.row.parked; NumberAnimation { duration: Style.hoverMilliseconds; easing.type: Easing.OutQuad } }
                TrailButton {
                    tint: Style.green; hoverTint: Style.green; hoverFill: Style.alpha(Style.green, 0.14)
                    symbol: "checkmark.circle"
                    help: qsTr("Mark done")
                    Accessible.name: qsTr("Mark %1 done").arg(trail.row.title)
                    Accessible.role: Accessible.Button
                    Accessible.ignored: !trail.row.showsQuickActions
                    onClicked: trail.row.done()
                }
                TrailButton {
                    tint: Style.red; hoverTint: Style.red; hoverFill: Style.alpha(Style.red, 0.14)
                    symbol: "circle.slash"
                    help: qsTr("Stop tracking")
                    Accessible.name: qsTr("Stop tracking %1").arg(trail.row.title)
                    Accessible.role: Accessible.Button
                    Accessible.ignored: !trail.row.showsQuickActions
                    onClicked: trail.row.stop()
                }
            }
        }
    }
    TrailButton {
        id: whereSeen
        objectName: "whereSeen"
        anchors.verticalCenter: parent.verticalCenter
        symbol: "info.circle"
        help: qsTr("Where Tarvik saw this")
        isOn: trail.row.showsEvidence
        Accessible.name: qsTr("Where Tarvik saw %1").arg(trail.row.title)
        Accessible.role: Accessible.Button
        Accessible.onPressAction: trail.row.showsEvidence = !trail.row.showsEvidence
        onClicked: trail.row.showsEvidence = !trail.row.showsEvidence
    }
}
