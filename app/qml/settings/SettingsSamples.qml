import QtQuick
import Tarvik

// The settings window in its notable states, for the picture program.
QtObject {
    id: settingsSamples
    property string view: "settings"

    // Selects every text called one of `names` under `item`, as a person's drag would.
    function selectTexts(item, names) {
        if (names.indexOf(item.objectName) >= 0 && item.selectAll) item.selectAll()
        for (let i = 0; i < item.children.length; ++i) selectTexts(item.children[i], names)
        if (item.contentItem) selectTexts(item.contentItem, names)
    }

    // The window content at its first size over `settings`.
    component Window: Item {
        property alias settings: tabs.settings
        readonly property alias choosers: tabs.choosers
        implicitWidth: 620
        implicitHeight: 520
        Rectangle { anchors.fill: parent; color: Style.windowBackground }
        SettingsTabs { id: tabs; anchors.fill: parent }
    }
    // One tab drawn at its full height.
    component Tab: Item {
        id: holder
        default property Item tab
        implicitWidth: 620
        implicitHeight: tab ? tab.contentHeight + 8 : 400
        onTabChanged: if (tab) { tab.parent = holder; tab.width = 620; tab.height = Qt.binding(function () { return holder.height }) }
    }

    readonly property var healthyRows: [
        { title: "Assistant", state: "healthy", sentence: "Codex is ready.", buttons: [], helpLink: "", usesPausedLayout: false, pausedLine: "" },
        { title: "Screen Reading", state: "healthy", sentence: "Tarvik is reading text from the active app.", buttons: [], helpLink: "", usesPausedLayout: false, pausedLine: "" },
        { title: "Keyboard shortcut", state: "healthy", sentence: "Super+Shift+P is ready.", buttons: [], helpLink: "", usesPausedLayout: false, pausedLine: "" },
        { title: "Input monitoring", state: "healthy", sentence: "Input Monitoring is on. Tarvik records which app and window you moved to, and that you typed, sent, or clicked, never what you typed.", buttons: [], helpLink: "", usesPausedLayout: false, pausedLine: "" }
    ]
    readonly property var unhealthyRows: [
        { title: "Assistant", state: "needsAttention", sentence: "Codex is signed out. Run codex login and sign in.",
          buttons: [{ title: "Codex help", isLink: true }, { title: "Check again", isLink: false }], helpLink: "https://tarvik.app/help/troubleshooting/tarvik-stopped-thinking/", usesPausedLayout: false, pausedLine: "" },
        { title: "Screen Reading", state: "needsAttention", sentence: "The desktop's accessibility is off. Tarvik switches it on when it starts reading; apps opened before that, such as Qt apps, need a restart.",
          buttons: [{ title: "Turn On", isLink: false }, { title: "Open Accessibility Settings", isLink: false }], helpLink: "https://tarvik.app/help/x/", usesPausedLayout: false, pausedLine: "" },
        { title: "Keyboard shortcut", state: "needsAttention", sentence: "Another application holds Super+Shift+P. Tarvik retries when you switch back to it.", buttons: [], helpLink: "https://tarvik.app/help/y/", usesPausedLayout: false, pausedLine: "" },
        { title: "Input monitoring", state: "waiting", sentence: "Input Monitoring is off: Wayland does not let one app see typing and clicks in others. Tarvik only records which app and window you moved to.", buttons: [], helpLink: "", usesPausedLayout: false, pausedLine: "" }
    ]
    readonly property var waylandRows: [healthyRows[0], healthyRows[1],
        { title: "Keyboard shortcut", state: "waiting", sentence: "Wayland gives no app a global shortcut. Open Tarvik from the app launcher, or set a shortcut that runs tarvik in your desktop's keyboard settings.", buttons: [], helpLink: "", usesPausedLayout: false, pausedLine: "" },
        unhealthyRows[3]]
    readonly property var unansweredRows: [
        { title: "Assistant", state: "needsAttention", sentence: "Tarvik could not reach the assistant \u2014 The connection to the service was refused.",
          buttons: [{ title: "Check again", isLink: false }], helpLink: "https://tarvik.app/help/troubleshooting/tarvik-stopped-thinking/", usesPausedLayout: false, pausedLine: "" },
        healthyRows[1], healthyRows[2], healthyRows[3]]
    readonly property var timedOutRows: [
        { title: "Assistant", state: "needsAttention", sentence: "Codex did not answer within 5 minutes.",
          buttons: [{ title: "Check again", isLink: false }], helpLink: "https://tarvik.app/help/troubleshooting/tarvik-stopped-thinking/", usesPausedLayout: false, pausedLine: "" },
        healthyRows[1], healthyRows[2], healthyRows[3]]
    readonly property var pausedRows: [healthyRows[0],
        { title: "Screen Reading", state: "waiting", sentence: "", buttons: [{ title: "Resume", isLink: false }], helpLink: "", usesPausedLayout: true, pausedLine: "Paused until 3:15 PM" },
        healthyRows[2], healthyRows[3]]
    readonly property var pausedPrivacy: ({
        isPaused: true, pausedLine: "Paused until 3:15 PM", pauseTitle: "Pause Longer",
        backfillLine: "Writing accounts for past screens: 3 of 10"
    })
    readonly property var blockedApps: ({
        applications: [
            { displayName: "Signal", matchedByName: false, removeLabel: "Remove Signal from blocked apps", showsDivider: true },
            { displayName: "Banking Notes", matchedByName: true, removeLabel: "Remove Banking Notes from blocked apps", showsDivider: true },
            { displayName: "Element", matchedByName: false, removeLabel: "Remove Element from blocked apps", showsDivider: false }
        ]
    })

    property list<Sample> samples: [
        Sample {
            name: "general"
            width: 620
            view: Component { Tab { GeneralTab { settings: SampleSettings {} } } }
        },
        Sample {
            name: "general-busy"
            width: 620
            view: Component {
                Tab {
                    GeneralTab { settings: SampleSettings {
                        Component.onCompleted: {
                            publish("general", {
                                launchesAtLogin: true,
                                loginNotes: ["Another application holds Super+Shift+P."],
                                priorities: [{ id: "1", text: "Ship the 2.0 release", until: "Until 2026-12-20", removeLabel: "Remove" },
                                             { id: "2", text: "Answer the landlord", until: "", removeLabel: "Remove" },
                                             { id: "3", text: "Finish the quarterly report for the board before the offsite, with the numbers the finance team sent on Monday", until: "Until 2026-12-31", removeLabel: "Remove" }],
                                prioritiesFootnote: "Tarvik keeps these in mind when it writes your tasks and answers in chat. Change them in chat.",
                                retentionDays: 45,
                                historyClearStatus: "Removed 12 observations and 40 activity events from the last hour. \u201cDraft the memo\u201d has no stored sources left. Keep tracking it or stop?",
                                asksSourcelessChoice: true,
                                backupStatus: "Saved a backup to /home/ada/Backups/Tarvik 2026-12-15 0100.tarvikbackup",
                                automaticBackupNotice: "Tarvik has not been able to make its automatic backup for over a day. Free some disk space, or use Save a backup to\u2026 to keep a copy somewhere else."
                            })
                            clearPreviewError = "Tarvik couldn't verify what this clear would affect. Try again."
                        }
                    } }
                }
            }
        },
        Sample {
            name: "general-selected"
            width: 620
            view: Component {
                Tab {
                    GeneralTab {
                        id: selectedGeneral
                        // Selected lines and footnotes, as they read.
                        Timer { interval: 40; running: true; onTriggered: settingsSamples.selectTexts(selectedGeneral, ["priorityText", "prioritiesFootnote", "retentionFootnote"]) }
                        settings: SampleSettings {
                        Component.onCompleted: publish("general", {
                            priorities: [{ id: "1", text: "Ship the 2.0 release", until: "Until 2026-12-20", removeLabel: "Remove" },
                                         { id: "3", text: "Finish the quarterly report for the board before the offsite, with the numbers the finance team sent on Monday", until: "", removeLabel: "Remove" }],
                            prioritiesFootnote: "Tarvik keeps these in mind when it writes your tasks and answers in chat. Change them in chat."
                        })
                    } }
                }
            }
        },
        Sample {
            id: restoreMenu
            name: "restore-menu"
            width: 620
            minimumHeight: 700
            // The backups read after the tab was made, then the menu opened as by its button.
            view: Component {
                Tab {
                    GeneralTab {
                        id: restoreTab
                        settings: SampleSettings { id: restoreSettings }
                        Timer {
                            interval: 0
                            running: true
                            onTriggered: {
                                restoreSettings.restoreBackups = [
                                    { path: "/b/3.tarvikbackup", label: "Dec 17, 2026, 10:55 AM \u00b7 Daily \u00b7 14.2 MB" },
                                    { path: "/b/2.tarvikbackup", label: "Dec 16, 2026, 9:05 AM \u00b7 Before an update \u00b7 14.1 MB" },
                                    { path: "/b/1.tarvikbackup", label: "Dec 10, 2026, 6:40 PM \u00b7 Saved by you \u00b7 13.8 MB" }]
                                restoreMenu.named(restoreTab, "restoreBackup").clicked()
                            }
                        }
                    }
                }
            }
        },
        Sample {
            id: retentionOpen
            name: "retention-open"
            width: 620
            minimumHeight: 700
            // The retention list open as by a press on its box: under the box, clear of it.
            view: Component {
                Tab {
                    GeneralTab {
                        id: retentionTab
                        settings: SampleSettings {}
                        Timer { interval: 0; running: true; onTriggered: retentionOpen.named(retentionTab, "retention").popup.open() }
                    }
                }
            }
        },
        Sample {
            name: "restore-staged"
            width: 620
            view: Component { Window { settings: SampleSettings { selectedRestoreBackup: "/home/ada/old.tarvikbackup" } } }
        },
        Sample {
            name: "backup-chooser"
            width: 620
            view: Component {
                Window {
                    id: chooserShown
                    settings: SampleSettings {}
                    // The settings window gives what opens over it, this chooser among them, its
                    // colours; "Save a backup to…" opened over a folder every build has.
                    Binding { target: chooserShown.Window.window; property: "palette"; value: Style.choosers; when: chooserShown.Window.window !== null }
                    Timer {
                        interval: 50
                        running: true
                        onTriggered: {
                            const choosers = chooserShown.choosers
                            choosers.folderDialog.currentFolder = "qrc:/qt/qml/Tarvik"
                            // The sample is placed in its window after the chooser is made.
                            choosers.folderDialog.parentWindow = chooserShown.Window.window
                            choosers.chooseFolder(function () {})
                        }
                    }
                }
            }
        },
        Sample {
            name: "reset-confirmation"
            width: 620
            view: Component { Window { settings: SampleSettings { confirmsDataReset: true } } }
        },
        Sample {
            name: "health-healthy"
            width: 620
            view: Component { Window { settings: SampleSettings { selectedTab: "health"; healthRows: healthyRows } } }
        },
        Sample {
            name: "health-unhealthy"
            width: 620
            view: Component { Tab { HealthTab { settings: SampleSettings { healthRows: unhealthyRows } } } }
        },
        Sample {
            name: "health-wayland"
            width: 620
            view: Component { Tab { HealthTab { settings: SampleSettings { healthRows: waylandRows } } } }
        },
        Sample {
            name: "health-could-not-reach"
            width: 620
            view: Component { Tab { HealthTab { settings: SampleSettings { healthRows: unansweredRows } } } }
        },
        Sample {
            name: "health-timed-out"
            width: 620
            view: Component { Tab { HealthTab { settings: SampleSettings { healthRows: timedOutRows } } } }
        },
        Sample {
            name: "health-paused"
            width: 620
            view: Component { Tab { HealthTab { settings: SampleSettings { healthRows: pausedRows; Component.onCompleted: publish("privacy", pausedPrivacy) } } } }
        },
        Sample {
            name: "privacy-empty"
            width: 620
            view: Component { Window { settings: SampleSettings { selectedTab: "privacy" } } }
        },
        Sample {
            name: "privacy-apps"
            width: 620
            view: Component {
                Tab {
                    PrivacyTab { settings: SampleSettings { Component.onCompleted: { publish("privacy", blockedApps); publish("privacy", pausedPrivacy) } } }
                }
            }
        },
        Sample {
            id: addAppMenu
            name: "privacy-add-menu"
            width: 620
            minimumHeight: 640
            view: Component {
                Tab {
                    PrivacyTab {
                        id: addAppTab
                        settings: SampleSettings { Component.onCompleted: { publish("privacy", blockedApps); publish("privacy", pausedPrivacy) } }
                        Timer { interval: 0; running: true; onTriggered: addAppMenu.named(addAppTab, "addApp").clicked() }
                    }
                }
            }
        },
        Sample {
            name: "privacy-websites"
            width: 620
            view: Component {
                Tab {
                    PrivacyTab { settings: SampleSettings {
                        selectedList: "Websites"
                        draft: "https://bank.example.com/login"
                        Component.onCompleted: publish("privacy", {
                            canAdd: true, previewLead: "Will block ", previewHost: "bank.example.com", previewTrail: " and its subdomains in browsers.",
                            websites: [{ domain: "mail.example.org", removeLabel: "Remove mail.example.org from blocked websites", showsDivider: true },
                                       { domain: "10.0.0.8", removeLabel: "Remove 10.0.0.8 from blocked websites", showsDivider: false }]
                        })
                    } }
                }
            }
        },
        Sample {
            name: "privacy-websites-empty"
            width: 620
            view: Component { Tab { PrivacyTab { settings: SampleSettings { selectedList: "Websites" } } } }
        },
        Sample {
            name: "privacy-website-refused"
            width: 620
            view: Component {
                Tab {
                    PrivacyTab { settings: SampleSettings {
                        selectedList: "Websites"
                        draft: "com"
                        Component.onCompleted: publish("privacy", { canAdd: true, websiteError: "Enter a specific domain, such as bank.com." })
                    } }
                }
            }
        },
        Sample {
            name: "website-help"
            width: 340
            view: Component { Rectangle { implicitWidth: 338; implicitHeight: help.implicitHeight + 28; radius: 8; color: Style.textBackground; BlockedWebsiteHelp { id: help; x: 14; y: 14 } } }
        },
        Sample {
            name: "pause-sheet"
            width: 620
            view: Component { Window { settings: SampleSettings { selectedTab: "privacy"; presentsCustomPauseSheet: true; customPauseError: "Choose a time in the future." } } }
        },
        Sample {
            name: "window-assistant"
            width: 620
            view: Component { Window { settings: SampleSettings { selectedTab: "assistant" } } }
        },
        Sample {
            name: "window-connections"
            width: 620
            view: Component {
                Window {
                    settings: SampleSettings {
                        selectedTab: "connections"
                        Component.onCompleted: {
                            connectionsHost.connections = [{ identity: "node @anthropic-ai/claude-code", displayName: "Claude Code", icon: "",
                                                             line: { text: "Wants to change tasks", isWarning: true } }]
                            connectionsHost.selection = "node @anthropic-ai/claude-code"
                            connectionsHost.chosen = {
                                identity: "node @anthropic-ai/claude-code", displayName: "Claude Code", catalogID: "claude-code", icon: "",
                                headline: { text: "Wants to change tasks \u00b7 2:05 PM", isWarning: true },
                                setup: { mark: "ok", text: "Added to Claude Code", detail: "", button: "", isRepair: false,
                                         use: { used: true, text: "Used in Claude Code", detail: "5 minutes ago" } },
                                switches: { readTasks: true, changeTasks: false, readWorkLog: false, noAccess: false },
                                activity: [{ id: "A", sentence: "Claude Code read open tasks", time: "2:01 PM", canUndo: false, undone: false }]
                            }
                        }
                    }
                }
            }
        }
    ]
}
