import QtQuick
import QtQuick.Controls
import Tarvik

// The task window's pages over the welcome sample, the sidebar's name editor and a drag in
// progress, for the picture program. `rigs` makes a task list over a known state.
QtObject {
    id: samples
    property string view: "tasks-window"

    // The page of a track of the welcome sample, by its title.
    function trackPage(rig, title) { return rig.trackPage(title) }
    function find(node, name) {
        if (node.objectName === name) return node
        for (let i = 0; i < node.children.length; ++i) {
            const found = find(node.children[i], name)
            if (found) return found
        }
        return null
    }

    component Window: TasksWindowContent {
        id: content
        property string state: "welcome"
        property string page: "home"
        property string trackTitle: ""
        height: 660
        controller: rigs.make(state, page)
        Component.onCompleted: if (trackTitle !== "") controller.tasks.select(controller.trackPage(trackTitle))
    }

    property list<Sample> samples: [
        Sample { name: "home"; width: 996; view: Component { Window {} } },
        Sample { name: "track-ship"; width: 996; view: Component { Window { trackTitle: "Ship Tarvik 0.4" } } },
        Sample { name: "track-passport"; width: 996; view: Component { Window { trackTitle: "Renew passport" } } },
        Sample { name: "track-blog"; width: 996; view: Component { Window { trackTitle: "Blog redesign" } } },
        Sample { name: "track-tax"; width: 996; view: Component { Window { trackTitle: "September tax filing" } } },
        Sample { name: "track-moved"; width: 996; view: Component { Window { trackTitle: "Move to the new flat" } } },
        Sample { name: "area-other"; width: 996; view: Component { Window { page: "track:area-a1" } } },
        Sample { name: "waiting"; width: 996; view: Component { Window { page: "waiting" } } },
        Sample { name: "later"; width: 996; view: Component { Window { page: "later" } } },
        Sample { name: "logbook"; width: 996; view: Component { Window { page: "logbook" } } },
        Sample { name: "paused"; width: 996; view: Component { Window { state: "paused" } } },
        Sample { name: "examples"; width: 996; view: Component { Window { state: "samples" } } },
        Sample { name: "chat-open"; width: 1336; view: Component { Window { state: "chat" } } },
        // The window at its narrowest with the column open.
        Sample { name: "chat-open-narrowest"; width: 1060; view: Component { Window { state: "chat"; height: 520 } } },
        Sample { name: "first-run"; width: 996; view: Component { Window { state: "firstRun" } } },
        Sample { name: "first-run-chat-open"; width: 1336; view: Component { Window { state: "firstRun+chat" } } },
        Sample { name: "notices"; width: 996; view: Component { Window { state: "notices" } } },
        Sample { name: "notices-chat-open"; width: 1336; view: Component { Window { state: "notices+chat" } } },
        Sample {
            name: "no-tray-menu"
            width: 996
            view: Component {
                Window {
                    id: trayless
                    // A desktop without the tray item: the application's menu opened over the list.
                    Component.onCompleted: AppCommands.hasTray = false
                    Component.onDestruction: AppCommands.hasTray = true
                    Timer {
                        running: true
                        interval: 50
                        onTriggered: samples.find(trayless, "applicationMenu").clicked()
                    }
                }
            }
        },
        Sample {
            name: "sidebar-menu"
            width: 996
            view: Component {
                Window {
                    id: menuShown
                    // An area's menu, as a right click on its header opens it.
                    Timer {
                        running: true
                        interval: 50
                        onTriggered: {
                            const list = samples.find(menuShown, "sidebarList")
                            list.parent.showMenu(samples.find(menuShown, "sidebar:area:a1"), 60, 20)
                        }
                    }
                }
            }
        },
        Sample {
            name: "tooltip"
            width: 1336
            view: Component {
                Window {
                    id: tipShown
                    state: "chat"
                    // The search field's tooltip, as the pointer resting on it shows it.
                    Timer {
                        running: true
                        interval: 50
                        onTriggered: {
                            const field = samples.find(tipShown, "searchConversation")
                            // At once: the picture is taken before the pointer's delay would end.
                            field.ToolTip.delay = 0
                            field.ToolTip.show(field.ToolTip.text)
                        }
                    }
                }
            }
        },
        Sample {
            name: "tooltip-updates-pill"
            width: 996
            view: Component {
                Window {
                    id: pillTipShown
                    // The pill's tooltip, as the pointer resting on it shows it.
                    Timer {
                        running: true
                        interval: 50
                        onTriggered: {
                            const pill = samples.find(pillTipShown, "updatesCadence")
                            pill.ToolTip.delay = 0
                            pill.ToolTip.show(pill.ToolTip.text)
                        }
                    }
                }
            }
        },
        Sample {
            name: "name-editor"
            width: 996
            view: Component { Window { Component.onCompleted: controller.tasks.renaming = "area:a1" } }
        },
        Sample {
            name: "drag"
            width: 996
            view: Component {
                Window {
                    id: dragged
                    // Lifts the first To-do row and carries it below the second.
                    Timer {
                        running: true
                        interval: 50
                        onTriggered: {
                            const tasks = dragged.controller.tasks
                            const row = samples.find(dragged, "row:" + dragged.controller.rowId(dragged.controller.todoTitles()[0]))
                            const home = samples.find(dragged, "todoColumn").parent.parent
                            home.reportFrames()
                            const frame = home.frameOf(row)
                            const start = Qt.point(frame.x + frame.width / 2, frame.y + frame.height / 2)
                            tasks.updateTodoDrag(row.rowId, frame, start, Qt.point(0, 0))
                            tasks.updateTodoDrag(row.rowId, frame, Qt.point(start.x + 24, start.y + frame.height * 1.6),
                                                 Qt.point(24, frame.height * 1.6))
                        }
                    }
                }
            }
        }
    ]
}
