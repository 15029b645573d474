import QtQuick
import Tarvik

// The chat column's states for the picture program.
QtObject {
    id: chatSamples
    property string view: "chat-column"

    readonly property string everyKind: "## Plan for Thursday\n\nHere is what I found in **Dana's thread** and the *release notes*, with ~~nothing~~ little left open. See `ship.sh` and [the checklist](https://example.com/list).\n\n1. Finish the checklist\n2. Send it to Dana\n   - attach the notes\n   - copy Sam\n\n> The review moved to Friday at 10.\n\n| Task | Due | Who |\n|:--|:-:|--:|\n| Checklist | Thu | you |\n| Notes | Fri |\n\n```sh\n./ship.sh --channel stable --notes release-notes.md --verbose --and-a-long-option-that-scrolls\n```\n\n---\n\nRaw <b>HTML</b> stays text."

    function conversation(extra) {
        const items = [
            { kind: "day", id: "day-2026-12-14", label: "Today" },
            { id: "m1", role: "user", text: "What's left before Thursday's release?", time: "9:41 AM" },
        ]
        return items.concat(extra)
    }

    // Selects the text of every reply and of the person's messages under `item`.
    function selectAllText(item) {
        if (item.objectName === "reply" || item.objectName === "bubbleText") item.selectAll()
        for (let i = 0; i < item.children.length; ++i) selectAllText(item.children[i])
        if (item.contentItem) selectAllText(item.contentItem)
    }

    property list<Sample> samples: [
        // Read further up: "Jump to latest" stands over the person's own message.
        Sample {
            name: "scrolled-up"
            width: 340
            view: Component {
                ChatColumn {
                    id: scrolled
                    implicitHeight: 420
                    transcript: ChatTranscriptModel {}
                    Component.onCompleted: {
                        const items = [{ kind: "day", id: "day-2026-12-14", label: "Today" }]
                        for (let i = 0; i < 12; ++i)
                            items.push({ id: "m" + i, role: i % 2 ? "companion" : "user", time: "9:" + (30 + i) + " AM",
                                         text: i % 2 ? "Noted. The checklist and the notes are still open for Thursday."
                                                     : "What is left before Thursday's release, and who has the release notes now?" })
                        // Already seen, so the column does not follow it to the end.
                        scrolled.shownLastMessageId = "m11"
                        transcript.setItems(items)
                    }
                    Timer {
                        interval: 0
                        running: true
                        onTriggered: {
                            scrolled.conversation.positionViewAtIndex(3, ListView.Beginning)
                            scrolled.refreshNearBottom()
                        }
                    }
                }
            }
        },
        Sample {
            name: "empty"
            width: 340
            view: Component {
                ChatColumn {
                    implicitHeight: 520
                    transcript: ChatTranscriptModel {}
                }
            }
        },
        Sample {
            name: "every-block"
            width: 400
            view: Component {
                ChatColumn {
                    implicitHeight: 1020
                    isThinking: true
                    transcript: ChatTranscriptModel {}
                    Component.onCompleted: transcript.setItems(chatSamples.conversation([
                        { id: "m2", role: "companion", text: chatSamples.everyKind, time: "9:41 AM" }]))
                }
            }
        },
        Sample {
            name: "chips"
            width: 340
            view: Component {
                ChatColumn {
                    implicitHeight: 520
                    draft: "Also move the notes to Friday"
                    transcript: ChatTranscriptModel {}
                    Component.onCompleted: transcript.setItems(chatSamples.conversation([
                        { id: "m2", role: "user", text: "Close the checklist and the notes", isFirstInRun: false, time: "9:42 AM" },
                        { kind: "unread", id: "unread" },
                        { id: "m3", role: "companion", text: "Done. Both are closed.", time: "9:42 AM",
                          chips: ["Closed: Finish the release checklist", "Added priority: Call the bank",
                                  "Closed: Write the 0.4 release notes and send them to the team before the review"],
                          hasUndo: true }]))
                }
            }
        },
        Sample {
            name: "selected"
            width: 340
            view: Component {
                ChatColumn {
                    id: selectedColumn
                    implicitHeight: 400
                    transcript: ChatTranscriptModel {}
                    Component.onCompleted: transcript.setItems(chatSamples.conversation([
                        { id: "m2", role: "companion", text: "The checklist is **half done**: the notes and the `sign-off` are left.\n\n| Task | Due |\n|:--|--:|\n| Notes | Fri |\n| Sign-off | Thu |", time: "9:41 AM" }]))
                    // Selected text, on a reply and on the person's bubble, as it reads.
                    Timer { interval: 40; running: true; onTriggered: chatSamples.selectAllText(selectedColumn) }
                }
            }
        },
        Sample {
            name: "failed"
            width: 340
            view: Component {
                ChatColumn {
                    implicitHeight: 520
                    statusMessage: "Tarvik couldn't save your latest changes on this computer. Keep Tarvik open and try again."
                    statusActionTitle: "Try saving again"
                    transcript: ChatTranscriptModel {}
                    Component.onCompleted: transcript.setItems(chatSamples.conversation([
                        { id: "m2", role: "system", text: "Tarvik couldn't reach Codex. Check your connection and try again.", time: "9:42 AM", canRetry: true }]))
                }
            }
        },
        Sample {
            name: "searching"
            width: 340
            view: Component {
                ChatColumn {
                    implicitHeight: 520
                    searchQuery: "release"
                    searchResults: [
                        { time: "Dec 14, 2026, 9:41 AM", text: "What's left before Thursday's release?" },
                        { time: "Dec 12, 2026, 4:05 PM", text: "The release notes draft stops after the privacy section. Sam asked for a paragraph on the new sync engine, the known issues and the upgrade steps for teams that pinned 0.3." },
                        { time: "Dec 11, 2026, 10:12 AM", text: "Release plan:\nNotes on Tuesday\nSign-off on Wednesday\nRelease on Thursday" },
                    ]
                    transcript: ChatTranscriptModel {}
                }
            }
        },
        Sample {
            name: "no-key"
            width: 340
            view: Component {
                ChatColumn {
                    implicitHeight: 360
                    isChatAvailable: false
                    needsKey: true
                    transcript: ChatTranscriptModel {}
                }
            }
        }
    ]
}
