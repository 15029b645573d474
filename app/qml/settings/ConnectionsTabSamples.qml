import QtQuick
import Tarvik

// The Connections tab's states for the picture program.
QtObject {
    property string view: "connections-tab"

    function row(identity, name, text, warning) {
        return { identity: identity, displayName: name, icon: "", line: { text: text, isWarning: warning } }
    }
    readonly property var three: [
        row("node @anthropic-ai/claude-code", "Claude Code", "Read, change, work log", false),
        row("codex (/usr/lib/node_modules/@openai/codex)", "Codex", "Needs repair", true),
        row("code (/usr/share/code)", "VS Code", "Wants to change tasks", true)
    ]
    readonly property var claudeCodePane: ({
        identity: "node @anthropic-ai/claude-code", displayName: "Claude Code", catalogID: "claude-code", icon: "",
        headline: { text: "Set up", isWarning: false },
        setup: { mark: "ok", text: "Added to Claude Code", detail: "", button: "", isRepair: false,
                 use: { used: true, text: "Used in Claude Code", detail: "5 minutes ago" } },
        switches: { readTasks: true, changeTasks: true, readWorkLog: true, noAccess: false },
        activity: [
            { id: "A", sentence: "Claude Code added “Draft the release notes”", time: "14:05", canUndo: true, undone: false },
            { id: "B", sentence: "Claude Code read your tasks", time: "14:01", canUndo: false, undone: false },
            { id: "C", sentence: "Claude Code marked “Book the venue” done", time: "13:40", canUndo: true, undone: true }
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
    readonly property var commandSheet: ({
        title: "Connect Claude Code", explanation: "", asksRights: true,
        question: "What can Claude Code do with your tasks?",
        command: "claude mcp add --scope user tarvik -- /usr/lib/tarvik/tarvik-mcp; claude mcp get tarvik",
        canRun: true, note: "Then: Start a new Claude Code session.", mainButton: "Done"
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
                ConnectionsTab { width: 620; height: 600; connections: three; chosen: claudeCodePane; selection: three[0].identity }
            }
        },
        Sample {
            name: "needs-repair"
            width: 620
            view: Component {
                ConnectionsTab { width: 620; height: 520; connections: three; chosen: codexPane; selection: three[1].identity }
            }
        },
        Sample {
            name: "connect-command"
            width: 620
            view: Component {
                ConnectionsTab {
                    width: 620; height: 600; connections: three; chosen: claudeCodePane
                    sheet: "app"; sheetEntry: "claude-code"; sheetModel: commandSheet
                    runOutput: "Added stdio MCP server tarvik with command: /usr/lib/tarvik/tarvik-mcp to user config"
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
                                { id: "somethingElse", name: "Something else" }]
                    snippetsFor: function (app) {
                        return [{ lead: "In the app's MCP settings, add a local (stdio) server named tarvik with this command:",
                                  text: "/usr/lib/tarvik/tarvik-mcp" },
                                { lead: "Or, where the app takes JSON:",
                                  text: "{\"mcpServers\":{\"tarvik\":{\"command\":\"/usr/lib/tarvik/tarvik-mcp\"}}}" }]
                    }
                }
            }
        }
    ]
}
