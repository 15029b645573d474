import QtQuick
import Tarvik

// The task row's states for the picture program.
QtObject {
    property string view: "task-row"
    property list<Sample> samples: [
        Sample {
            name: "closed"
            view: Component {
                TaskRow {
                    title: "Reply to Dana about the launch checklist"
                    summary: "Dana asked for the final checklist before Thursday's release review."
                    trackTitle: "Launch"; trackTint: "blue"; trackIsWorkstream: true; showsTrack: true
                    hasOpenCapability: true; openTooltip: "Open in Firefox"
                    ageText: "5m"; ageTooltip: "Dec 14, 2026 at 9:41 AM"
                    sourceBundleIdentifier: "firefox"; sourceApp: "Firefox"
                }
            }
        },
        Sample {
            name: "open"
            view: Component {
                TaskRow {
                    title: "Review the pull request for the sync engine"
                    summary: "Three comments left on the retry logic; CI is green."
                    hasBackground: true
                    background: "The sync engine change replaces the polling loop with a push channel. Reviewers asked for a back-off on reconnects and a test for the offline case."
                    trackTitle: "Sync"; trackTint: "green"; trackIsWorkstream: true
                    hasOpenCapability: true; openTooltip: "Open in Chromium"
                    initiallyExpanded: true
                    ageText: "1h"
                    sourceApp: "Chromium"
                }
            }
        },
        Sample {
            name: "hovered"
            view: Component {
                TaskRow {
                    title: "Fix the flaky upload test"
                    summary: "The upload test failed twice on the nightly run."
                    trackTint: "teal"
                    isHovering: true
                    isOnTodoList: true
                    ageText: "2w"
                }
            }
        },
        Sample {
            name: "renaming"
            view: Component {
                TaskRow {
                    title: "Book the venue for the team offsite"
                    isTypedTask: true
                    trackTint: "purple"
                    ageText: "3d"
                    editingTitle: true
                }
            }
        },
        Sample {
            name: "typed-with-description"
            view: Component {
                TaskRow {
                    title: "Prepare the quarterly budget"
                    isTypedTask: true
                    hasDescription: true
                    descriptionText: "Spreadsheet in the finance folder; ask Priya for the travel numbers."
                    summary: "Spreadsheet in the finance folder; ask Priya for the travel numbers."
                    isOnTodoList: true
                    initiallyExpanded: true
                    ageText: "4h"
                }
            }
        },
        Sample {
            name: "typed-without-description"
            view: Component {
                TaskRow {
                    title: "Call the dentist"
                    isTypedTask: true
                    initiallyExpanded: true
                    ageText: "1d"
                }
            }
        },
        Sample {
            name: "found-with-evidence"
            minimumHeight: 260
            view: Component {
                TaskRow {
                    title: "Answer the security questionnaire"
                    summary: "The vendor's questionnaire is half filled in."
                    evidenceFacts: [
                        { label: "Seen in", value: "Firefox" },
                        { label: "Noticed", value: "2 hours ago" },
                        { label: "Checked", value: "5 minutes ago" },
                    ]
                    hasOpenCapability: true; openTooltip: "Open in Firefox"
                    ageText: "2h"
                    Timer { running: true; interval: 0; onTriggered: parent.showsEvidence = true }
                }
            }
        },
        Sample {
            name: "sample"
            view: Component {
                TaskRow {
                    title: "Send the revised proposal to Acme"
                    summary: "Acme asked for the pricing table in euros."
                    isSample: true
                    ageText: "now"
                }
            }
        },
        Sample {
            name: "copied"
            view: Component {
                TaskRow {
                    title: "Update the onboarding guide"
                    summary: "Two sections still mention the old sign-in screen."
                    isCopied: true
                    ageText: "12m"
                }
            }
        },
        Sample {
            name: "open-error"
            view: Component {
                TaskRow {
                    title: "Reply in the design channel"
                    summary: "Sam asked which icon set we keep."
                    hasOpenCapability: true
                    openError: "Tarvik couldn't open Slack. Try again."
                    ageText: "30m"
                }
            }
        },
        Sample {
            name: "context-menu"
            minimumHeight: 300
            view: Component {
                TaskRow {
                    title: "Reply to Dana about the launch checklist"
                    isTypedTask: true
                    trackTitle: "Launch"; trackTint: "blue"; trackIsWorkstream: true
                    ageText: "5m"
                    menuItems: [
                        { text: "Copy", action: "copy" }, { text: "Rename", action: "rename" }, { divider: true },
                        { text: "Open", action: "open", enabled: false }, { divider: true },
                        { text: "Show Launch", action: "showTrack" }, { divider: true },
                        { text: "Add to To-do list", action: "toggleTodo" }, { divider: true },
                        { text: "Mark Done", action: "done" }, { text: "Stop Tracking", action: "stop", destructive: true },
                    ]
                    // Opened once the row is on the window.
                    Timer { running: true; interval: 0; onTriggered: parent.showMenu(60, 30) }
                }
            }
        },
        Sample {
            name: "settled-rows"
            view: Component {
                Column {
                    spacing: 8
                    SettledRow { width: parent.width; title: "Fix the flaky upload test"; trackTitle: "Sync"; trackIsWorkstream: true; ageText: "2d" }
                    SettledRow { width: parent.width; title: "Call the dentist"; isDone: false; isCopied: true; ageText: "1w" }
                }
            }
        },
        Sample {
            name: "closed-rows"
            width: 420
            view: Component {
                Column {
                    spacing: 6
                    ClosedRowView { width: parent.width; title: "Fix the flaky upload test"; outcome: "done"; reversal: "thread" }
                    ClosedRowView { width: parent.width; title: "Call the dentist"; outcome: "stopped"; reversal: "thread"; undoRefused: true }
                    ClosedRowView { width: parent.width; title: "Prepare the quarterly budget"; outcome: "removed"; reversal: "todo" }
                    ClosedRowView { width: parent.width; title: "Answer the security questionnaire"; outcome: "done"; reversal: "closedElsewhere"; closer: "Claude" }
                    ClosedRowView {
                        width: parent.width
                        title: "Send the signed contract and the onboarding checklist to the new contractor"
                        outcome: "stopped"; reversal: "closedElsewhere"; closer: "Claude Code"
                    }
                }
            }
        },
        Sample {
            name: "recently-closed"
            view: Component {
                Column {
                    spacing: 6
                    RecentlyClosedRow {
                        width: parent.width
                        title: "Review the pull request for the sync engine"
                        trackTitle: "Sync"; trackTint: "green"; trackIsWorkstream: true
                        closedTime: "9:41 AM"; closedTooltip: "Dec 14, 2026 at 9:41 AM"
                    }
                    RecentlyClosedRow {
                        width: parent.width
                        title: "Call the dentist"
                        isDone: false
                        isTypedTask: true
                        closedTime: "8:05 AM"
                        expanded: true
                        detail: "The dentist's office opens at nine."
                    }
                }
            }
        },
        Sample {
            name: "add-task-field"
            width: 420
            view: Component {
                Column {
                    spacing: 8
                    AddTaskField { width: parent.width }
                    AddTaskField { width: parent.width; text: "Book the venue" }
                }
            }
        }
    ]
}
