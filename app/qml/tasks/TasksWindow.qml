import QtQuick
import QtQuick.Controls
import Tarvik

// The task window; its controller sizes, shows and closes it.
ApplicationWindow {
    id: window
    required property var controller
    title: controller ? controller.title : qsTr("Tasks")
    color: Style.windowBackground

    AppCommandShortcuts {}
    TasksWindowContent {
        objectName: "tasksWindowContent"
        anchors.fill: parent
        controller: window.controller
    }
}
