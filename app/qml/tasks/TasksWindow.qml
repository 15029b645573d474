import QtQuick
import QtQuick.Controls
import Tarvik

// The task window; its controller sizes, shows and closes it.
ApplicationWindow {
    id: window
    required property var controller
    title: controller ? controller.title : qsTr("Tasks")
    color: Style.windowBackground
    // Menus, tooltips and pop-ups open over the window and take its light or dark colours.
    palette: Style.controls
    // A window that another one covers gets no leave event: the tooltip of the control under
    // the pointer would stay up over the window that came in front.
    onActiveChanged: if (!active && tipHost.ToolTip.toolTip) tipHost.ToolTip.toolTip.close()

    // The shared tooltip is reached through an item: a window cannot carry the attached object.
    Item { id: tipHost }
    AppCommandShortcuts {}
    TasksWindowContent {
        objectName: "tasksWindowContent"
        anchors.fill: parent
        controller: window.controller
    }
}
