import QtQuick
import Tarvik

// The Connections tab's states for the picture program.
QtObject {
    property string view: "connections-tab"

    function row(identity, catalogID, name, text, warning) {
        return { identity: identity, catalogID: catalogID, displayName: name, icon: "", line: { text: text, isWarning: warning } }
    }
    readonly property var three: [
        row("node @anthropic-ai/claude-code", "claude-code", "Claude Code", "Read, change, work log", false),
        row("codex (/usr/lib/node_modules/@openai/codex)", "codex", "Codex", "Needs repair", true),
        row("code (/usr/share/code)", "vscode", "VS Code", "Wants to change tasks", true)
    ]
    // The connect menu as the tab builds it for these three: the catalogue's entries whose
    // application is installed (VS Code is, being listed), each checked when it is in the list.
    readonly property var threeMenu: [["claude-code", "Claude Code"], ["codex", "Codex"], ["vscode", "VS Code"], ["gemini-cli", "Gemini CLI"]]
        .map(e => ({ entryID: e[0], title: e[1], icon: "", isChecked: three.some(c => c.catalogID === e[0]) }))
    readonly property var claudeCodePane: ({
        identity: "node @anthropic-ai/claude-code", displayName: "Claude Code", catalogID: "claude-code", icon: "",
        headline: { text: "Set up", isWarning: false },
        setup: { mark: "ok", text: "Added to Claude Code", detail: "", button: "", isRepair: false,
                 use: { used: true, text: "Used in Claude Code", detail: "5 minutes ago" } },
        switches: { readTasks: true, changeTasks: true, readWorkLog: true, noAccess: false },
        activity: [
            { id: "A", sentence: "Claude Code added “Draft the release notes”", time: "2:05 PM", canUndo: true, undone: false },
            { id: "B", sentence: "Claude Code read open tasks", time: "2:01 PM", canUndo: false, undone: false },
            { id: "C", sentence: "Claude Code marked “Book the venue” done", time: "1:40 PM", canUndo: true, undone: true }
        ]
    })
    readonly property var codexPane: ({
        identity: "codex (/usr/lib/node_modules/@openai/codex)", displayName: "Codex", catalogID: "codex", icon: "",
        headline: { text: "Needs repair", isWarning: true },
        setup: { mark: "warning", text: "Added, but with an old path", detail: "/opt/tarvik-0.9/tarvik-mcp",
                 button: "Repair…", isRepair: true },
        switches: { readTasks: false, changeTasks: false, readWorkLog: false, noAccess: true },
        activity: []
    })
    // An application not yet in the list, which the sheet asks about.
    readonly property var commandSheet: ({
        title: "Connect Gemini CLI", explanation: "", asksRights: true,
        question: "What can Gemini CLI do with your tasks?",
        command: "gemini mcp add --scope user tarvik /usr/lib/tarvik/tarvik-mcp",
        canRun: true, note: "Then: Start a new Gemini CLI session.", mainButton: "Done"
    })

    property list<Sample> samples: [
        Sample {
            name: "empty"
            width: 620
            view: Component { ConnectionsTab { width: 620; height: 480 } }
        },
        Sample {
            name: "three-apps"
            width: 620
            view: Component {
                ConnectionsTab { width: 620; height: 760; connections: three; chosen: claudeCodePane; selection: three[0].identity }
            }
        },
        Sample {
            id: connectMenu
            name: "connect-menu"
            width: 620
            view: Component {
                ConnectionsTab {
                    id: menuTab
                    width: 620; height: 760; connections: three; chosen: claudeCodePane; selection: three[0].identity
                    menu: threeMenu
                    Timer { interval: 0; running: true; onTriggered: connectMenu.named(connectMenu.named(menuTab, "list"), "connectMenu").clicked() }
                }
            }
        },
        Sample {
            id: removeAlert
            name: "remove-alert"
            width: 620
            view: Component {
                ConnectionsTab {
                    id: removeTab
                    width: 620; height: 760; connections: three; chosen: claudeCodePane; selection: three[0].identity
                    Timer { interval: 0; running: true; onTriggered: removeAlert.named(removeTab, "accessPane").confirmsRemove = true }
                }
            }
        },
        Sample {
            name: "needs-repair"
            width: 620
            view: Component {
                ConnectionsTab { width: 620; height: 600; connections: three; chosen: codexPane; selection: three[1].identity }
            }
        },
        Sample {
            name: "connect-command"
            width: 620
            view: Component {
                ConnectionsTab {
                    width: 620; height: 600; connections: three; chosen: claudeCodePane
                    sheet: "app"; sheetEntry: "gemini-cli"; sheetModel: commandSheet
                    runOutput: "MCP server \"tarvik\" added to user settings. (stdio)"
                }
            }
        },
        Sample {
            name: "connect-install-link"
            width: 620
            view: Component {
                ConnectionsTab {
                    width: 620; height: 480
                    sheet: "app"; sheetEntry: "cursor"
                    sheetModel: ({ title: "Connect Cursor", asksRights: true, question: "What can Cursor do with your tasks?",
                                   command: "", canRun: false, note: "", mainButton: "Open in Cursor" })
                }
            }
        },
        Sample {
            name: "connect-other"
            width: 700
            view: Component {
                ConnectionsTab {
                    width: 700; height: 560
                    sheet: "other"
                    otherApps: [{ id: "codingAgent", name: "Coding agent (any)" }, { id: "cline", name: "Cline" },
                                { id: "lmStudio", name: "LM Studio" }, { id: "windsurf", name: "Windsurf" },
                                { id: "zed", name: "Zed" }, { id: "somethingElse", name: "Something else" }]
                    // What the catalogue gives the kind the sheet opens on.
                    snippetsFor: function (app) {
                        return [{ lead: "Paste this into a coding agent that can change its own settings. It may ask you to approve the change.",
                                  text: "Add an MCP server named \"tarvik\" to your own user settings, so it works in every project.\n"
                                        + "It is a local stdio server. Its command is:\n/usr/lib/tarvik/tarvik-mcp\n"
                                        + "It takes no arguments and no environment variables. If a \"tarvik\" server is already there, replace its command with this one.\n"
                                        + "Then tell me to restart you so the new tools load." }]
                    }
                }
            }
        }
    ]
}
