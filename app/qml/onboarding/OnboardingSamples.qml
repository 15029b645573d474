import QtQuick
import Tarvik

// Every setup page in each of its states, in the window with its navigation bar, for the picture
// program.
QtObject {
    property string view: "onboarding"
    property list<Sample> samples: [
        Sample {
            name: "welcome"
            width: 640
            view: Component {
                OnboardingContent {
                    controller: OnboardingPreviewController {
                        step: "welcome"
                        page: ({ welcomeRows: [   { title: "Fix notarization failure on build 214", trackTitle: "Ship the app", tint: "blue", appName: "GNOME Builder", bundleIdentifier: "org.gnome.Builder", age: "4m" },   { title: "Send the August invoices to Brenna", trackTitle: "Quarterly taxes", tint: "indigo", appName: "Thunderbird", bundleIdentifier: "org.mozilla.Thunderbird", age: "5d" },   { title: "Book a passport renewal appointment", trackTitle: "", tint: "gray", appName: "Firefox", bundleIdentifier: "org.mozilla.firefox", age: "6d" } ] })
                    }
                }
            }
        },
        Sample {
            name: "choose"
            width: 640
            view: Component {
                OnboardingContent {
                    controller: OnboardingPreviewController {
                        step: "choose"
                        progressCurrent: 2
                        page: ({ chatGPTSignedIn: false })
                    }
                }
            }
        },
        Sample {
            name: "choose-signed-in"
            width: 640
            view: Component {
                OnboardingContent {
                    controller: OnboardingPreviewController {
                        step: "choose"
                        progressCurrent: 2
                        page: ({ chatGPTSignedIn: true })
                    }
                }
            }
        },
        Sample {
            name: "codex-not-installed"
            width: 640
            view: Component {
                OnboardingContent {
                    controller: OnboardingPreviewController {
                        step: "codex"
                        progressCurrent: 3
                        progressTotal: 7
                        continueProminent: false
                        page: ({ codexRows: { codexFound: false, codexDetail: "Install the Codex command-line tool", signIn: "notYet", signInDetail: "Not yet", installAction: true, signInAction: false }, canRunInTerminal: true, installCommand: "npm install -g --prefix ~/.local @openai/codex", installNeeds: "It needs Node.js and npm (sudo apt install nodejs npm)." })
                    }
                }
            }
        },
        Sample {
            name: "codex-signed-out"
            width: 640
            view: Component {
                OnboardingContent {
                    controller: OnboardingPreviewController {
                        step: "codex"
                        progressCurrent: 3
                        progressTotal: 7
                        continueProminent: false
                        page: ({ codexRows: { codexFound: true, codexDetail: "Found", signIn: "notYet", signInDetail: "Not yet", installAction: false, signInAction: true }, canRunInTerminal: true })
                    }
                }
            }
        },
        Sample {
            name: "codex-waiting"
            width: 640
            view: Component {
                OnboardingContent {
                    controller: OnboardingPreviewController {
                        step: "codex"
                        progressCurrent: 3
                        progressTotal: 7
                        continueProminent: false
                        page: ({ codexRows: { codexFound: true, codexDetail: "Found", signIn: "waiting", signInDetail: "Waiting\u2026", installAction: false, signInAction: false }, canRunInTerminal: true })
                    }
                }
            }
        },
        Sample {
            name: "codex-signed-in"
            width: 640
            view: Component {
                OnboardingContent {
                    controller: OnboardingPreviewController {
                        step: "codex"
                        progressCurrent: 3
                        progressTotal: 7
                        page: ({ codexRows: { codexFound: true, codexDetail: "Found", signIn: "signedIn", signInDetail: "Signed in", installAction: false, signInAction: false }, canRunInTerminal: true })
                    }
                }
            }
        },
        Sample {
            name: "key-start"
            width: 640
            view: Component {
                OnboardingContent {
                    controller: OnboardingPreviewController {
                        step: "key"
                        progressCurrent: 3
                        progressTotal: 7
                        continueProminent: false
                        page: ({ key: { way: "openRouter", input: "", maskedKey: "", maskedKeyIsSaved: false, placeholder: "sk-or-\u2026", inputIsNotAKey: false, notAKeyLine: "That is not a key. A key starts with sk-ant- or sk-or-.", phase: "start", secondDone: false, secondBad: false, secondDetail: "Not yet", showsRetry: false, noLimit: false, privacy: "With a key, the text Tarvik reads goes to OpenRouter and then OpenAI.", keyWorks: false, model: "luna", pickedModel: "" } })
                    }
                }
            }
        },
        Sample {
            id: keyTyped
            name: "key-typed"
            width: 640
            view: Component {
                OnboardingContent {
                    id: typedContent
                    controller: OnboardingPreviewController {
                        step: "key"
                        progressCurrent: 3
                        progressTotal: 7
                        continueProminent: false
                        page: ({ key: { way: "openRouter", input: "", maskedKey: "", maskedKeyIsSaved: false, placeholder: "sk-or-\u2026", inputIsNotAKey: false, notAKeyLine: "That is not a key. A key starts with sk-ant- or sk-or-.", phase: "start", secondDone: false, secondBad: false, secondDetail: "Not yet", showsRetry: false, noLimit: false, privacy: "With a key, the text Tarvik reads goes to OpenRouter and then OpenAI.", keyWorks: false, model: "luna", pickedModel: "" } })
                    }
                    // A key being pasted, before its check.
                    Timer { interval: 0; running: true; onTriggered: keyTyped.named(typedContent, "keyField").text = "sk-or-v1-3f9a0c1d2e7b45a8" }
                }
            }
        },
        Sample {
            name: "key-checking"
            width: 640
            view: Component {
                OnboardingContent {
                    controller: OnboardingPreviewController {
                        step: "key"
                        progressCurrent: 3
                        progressTotal: 7
                        continueProminent: false
                        page: ({ key: { way: "openRouter", input: "", maskedKey: "sk-or-v1-\u2022\u2022\u2022\u2022\u2022\u2022\u2022\u2022\u2022\u2022\u2022\u2022\u2022\u2022\u2022\u20226789", maskedKeyIsSaved: false, placeholder: "", inputIsNotAKey: false, notAKeyLine: "That is not a key. A key starts with sk-ant- or sk-or-.", phase: "checking", secondDone: false, secondBad: false, secondDetail: "Checking\u2026", showsRetry: false, noLimit: false, privacy: "With a key, the text Tarvik reads goes to OpenRouter and then OpenAI.", keyWorks: false, model: "luna", pickedModel: "" } })
                    }
                }
            }
        },
        Sample {
            name: "key-works-no-limit"
            width: 640
            view: Component {
                OnboardingContent {
                    controller: OnboardingPreviewController {
                        step: "key"
                        progressCurrent: 3
                        progressTotal: 7
                        page: ({ key: { way: "openRouter", input: "", maskedKey: "sk-or-v1-\u2022\u2022\u2022\u2022\u2022\u2022\u2022\u2022\u2022\u2022\u2022\u2022\u2022\u2022\u2022\u20226789", maskedKeyIsSaved: true, placeholder: "", inputIsNotAKey: false, notAKeyLine: "That is not a key. A key starts with sk-ant- or sk-or-.", phase: "worksNoLimit", secondDone: true, secondBad: false, secondDetail: "Key works. Tarvik uses GPT-6 Luna.", showsRetry: false, noLimit: true, privacy: "With a key, the text Tarvik reads goes to OpenRouter and then OpenAI.", keyWorks: true, model: "luna", pickedModel: "" } })
                    }
                }
            }
        },
        Sample {
            name: "key-rejected"
            width: 640
            view: Component {
                OnboardingContent {
                    controller: OnboardingPreviewController {
                        step: "key"
                        progressCurrent: 3
                        progressTotal: 7
                        continueProminent: false
                        page: ({ key: { way: "openRouter", input: "", maskedKey: "sk-or-v1-\u2022\u2022\u2022\u2022\u2022\u2022\u2022\u2022\u2022\u2022\u2022\u2022\u2022\u2022\u2022\u20226789", maskedKeyIsSaved: false, placeholder: "", inputIsNotAKey: false, notAKeyLine: "That is not a key. A key starts with sk-ant- or sk-or-.", phase: "rejected", secondDone: false, secondBad: true, secondDetail: "This key does not work.", showsRetry: false, noLimit: false, privacy: "With a key, the text Tarvik reads goes to OpenRouter and then OpenAI.", keyWorks: false, model: "luna", pickedModel: "" } })
                    }
                }
            }
        },
        Sample {
            name: "key-unreachable"
            width: 640
            view: Component {
                OnboardingContent {
                    controller: OnboardingPreviewController {
                        step: "key"
                        progressCurrent: 3
                        progressTotal: 7
                        continueProminent: false
                        page: ({ key: { way: "openRouter", input: "", maskedKey: "sk-or-v1-\u2022\u2022\u2022\u2022\u2022\u2022\u2022\u2022\u2022\u2022\u2022\u2022\u2022\u2022\u2022\u20226789", maskedKeyIsSaved: false, placeholder: "", inputIsNotAKey: false, notAKeyLine: "That is not a key. A key starts with sk-ant- or sk-or-.", phase: "unreachable", secondDone: false, secondBad: true, secondDetail: "Could not reach the service.", showsRetry: true, noLimit: false, privacy: "With a key, the text Tarvik reads goes to OpenRouter and then OpenAI.", keyWorks: false, model: "luna", pickedModel: "" } })
                    }
                }
            }
        },
        Sample {
            name: "key-not-a-key"
            width: 640
            view: Component {
                OnboardingContent {
                    controller: OnboardingPreviewController {
                        step: "key"
                        progressCurrent: 3
                        progressTotal: 7
                        continueProminent: false
                        page: ({ key: { way: "openRouter", input: "my openrouter password", maskedKey: "", maskedKeyIsSaved: false, placeholder: "sk-or-\u2026", inputIsNotAKey: true, notAKeyLine: "That is not a key. A key starts with sk-ant- or sk-or-.", phase: "start", secondDone: false, secondBad: false, secondDetail: "Not yet", showsRetry: false, noLimit: false, privacy: "With a key, the text Tarvik reads goes to OpenRouter and then OpenAI.", keyWorks: false, model: "luna", pickedModel: "" } })
                    }
                }
            }
        },
        Sample {
            name: "key-claude-works"
            width: 640
            view: Component {
                OnboardingContent {
                    controller: OnboardingPreviewController {
                        step: "key"
                        progressCurrent: 3
                        progressTotal: 7
                        page: ({ key: { way: "claude", input: "", maskedKey: "sk-ant-api\u2022\u2022\u2022\u2022\u2022\u2022\u2022\u2022\u2022\u2022\u2022\u2022\u2022\u2022\u2022\u20220123", maskedKeyIsSaved: true, placeholder: "", inputIsNotAKey: false, notAKeyLine: "That is not a key. A key starts with sk-ant- or sk-or-.", phase: "works", secondDone: true, secondBad: false, secondDetail: "Key works. Tarvik uses Claude Haiku 5.5.", showsRetry: false, noLimit: false, privacy: "With a Claude key, the text Tarvik reads goes to Anthropic.", keyWorks: true, model: "luna", pickedModel: "" } })
                    }
                }
            }
        },
        Sample {
            name: "screen-asking"
            width: 640
            view: Component {
                OnboardingContent {
                    controller: OnboardingPreviewController {
                        step: "screenAwareness"
                        progressCurrent: 3
                        continueTitle: "Allow Access"
                        page: ({ isStillOff: false, facts: ["Saved on this computer", "Screen text: 3 days", "Excerpts to ChatGPT"] })
                    }
                }
            }
        },
        Sample {
            name: "screen-still-off"
            width: 640
            view: Component {
                OnboardingContent {
                    controller: OnboardingPreviewController {
                        step: "screenAwareness"
                        progressCurrent: 3
                        continueTitle: "Check Again"
                        page: ({ isStillOff: true, facts: [], stillOffLine: "Tarvik could not switch on your desktop's accessibility.", stillOffDetail: "One switch lets every app be read, and Tarvik sets it itself. Apps opened before it was on, such as Qt apps, need a restart before Tarvik can read them. You can also turn it on in your desktop's accessibility settings.", stillOffCommand: "gsettings set org.gnome.desktop.interface toolkit-accessibility true", canOpenAccessibilitySettings: true })
                    }
                }
            }
        },
        Sample {
            name: "screen-still-off-no-settings"
            width: 640
            view: Component {
                OnboardingContent {
                    controller: OnboardingPreviewController {
                        step: "screenAwareness"
                        progressCurrent: 3
                        continueTitle: "Check Again"
                        page: ({ isStillOff: true, facts: [], stillOffLine: "Tarvik could not switch on your desktop's accessibility.", stillOffDetail: "One switch lets every app be read, and Tarvik sets it itself. Apps opened before it was on, such as Qt apps, need a restart before Tarvik can read them.", stillOffCommand: "gsettings set org.gnome.desktop.interface toolkit-accessibility true", canOpenAccessibilitySettings: false })
                    }
                }
            }
        },
        Sample {
            name: "private-none"
            width: 640
            view: Component {
                OnboardingContent {
                    controller: OnboardingPreviewController {
                        step: "blockedApplications"
                        progressCurrent: 4
                        page: ({ suggestions: [], blocked: [], running: [], heights: { suggested: 0, blocked: 1, spare: 0 }, blockAllLabel: "" })
                    }
                }
            }
        },
        Sample {
            name: "private-suggested"
            width: 640
            view: Component {
                OnboardingContent {
                    controller: OnboardingPreviewController {
                        step: "blockedApplications"
                        progressCurrent: 4
                        page: ({ suggestions: [{ bundleIdentifier: "org.signal.Signal", displayName: "Signal" }, { bundleIdentifier: "network.loki.Session", displayName: "Session" }, { bundleIdentifier: "skypeforlinux", displayName: "Skype" }], blocked: [{ bundleIdentifier: "org.telegram.desktop", displayName: "Telegram" }], running: [], heights: { suggested: 3, blocked: 1, spare: 0 }, blockAllLabel: "Block All 3 suggested apps" })
                    }
                }
            }
        },
        Sample {
            name: "private-many"
            width: 640
            view: Component {
                OnboardingContent {
                    controller: OnboardingPreviewController {
                        step: "blockedApplications"
                        progressCurrent: 4
                        page: ({ suggestions: [{ bundleIdentifier: "a1", displayName: "Private app 1" }, { bundleIdentifier: "a2", displayName: "Private app 2" }, { bundleIdentifier: "a3", displayName: "Private app 3" }, { bundleIdentifier: "a4", displayName: "Private app 4" }, { bundleIdentifier: "a5", displayName: "Private app 5" }, { bundleIdentifier: "a6", displayName: "Private app 6" }, { bundleIdentifier: "a7", displayName: "Private app 7" }, { bundleIdentifier: "a8", displayName: "Private app 8" }, { bundleIdentifier: "a9", displayName: "Private app 9" }, { bundleIdentifier: "a10", displayName: "Private app 10" }], blocked: [{ bundleIdentifier: "", displayName: "Banking" }], running: [], heights: { suggested: 4.5, blocked: 1, spare: 0.5 }, blockAllLabel: "Block All 10 suggested apps" })
                    }
                }
            }
        },
        Sample {
            id: privateAddMenu
            name: "private-add-menu"
            width: 640
            view: Component {
                OnboardingContent {
                    id: addMenuContent
                    controller: OnboardingPreviewController {
                        step: "blockedApplications"
                        progressCurrent: 4
                        page: ({ suggestions: [], blocked: [{ bundleIdentifier: "org.telegram.desktop", displayName: "Telegram" }], running: [{ displayName: "Firefox" }, { displayName: "Signal" }, { displayName: "Thunderbird" }], heights: { suggested: 0, blocked: 1, spare: 0 }, blockAllLabel: "" })
                    }
                    Timer { interval: 0; running: true; onTriggered: privateAddMenu.named(addMenuContent, "addApp").clicked() }
                }
            }
        },
        Sample {
            name: "first-reading"
            width: 640
            view: Component {
                OnboardingContent {
                    controller: OnboardingPreviewController {
                        step: "firstResult"
                        progressCurrent: 5
                        page: ({ firstResultPhase: "reading", firstResultTitle: "Reading your screen\u2026" })
                    }
                }
            }
        },
        Sample {
            name: "first-result"
            width: 640
            view: Component {
                OnboardingContent {
                    controller: OnboardingPreviewController {
                        step: "firstResult"
                        progressCurrent: 5
                        page: ({ firstResultPhase: "result", firstResultTitle: "Here is what I see", resultTitle: "Reply to Ilse's notes on the chat bubble spacing", resultAppName: "Thunderbird", resultBundleIdentifier: "org.mozilla.Thunderbird" })
                    }
                }
            }
        },
        Sample {
            name: "first-quiet"
            width: 640
            view: Component {
                OnboardingContent {
                    controller: OnboardingPreviewController {
                        step: "firstResult"
                        progressCurrent: 5
                        page: ({ firstResultPhase: "quiet", firstResultTitle: "Tarvik is reading now", firstResultLine: "Your rows come as you work." })
                    }
                }
            }
        },
        Sample {
            name: "first-unanswered"
            width: 640
            view: Component {
                OnboardingContent {
                    controller: OnboardingPreviewController {
                        step: "firstResult"
                        progressCurrent: 5
                        page: ({ firstResultPhase: "unanswered", firstResultTitle: "The assistant did not answer in time", firstResultLine: "It did not answer within 30 seconds.", firstResultRetry: "Try Again" })
                    }
                }
            }
        },
        Sample {
            name: "first-unreachable"
            width: 640
            view: Component {
                OnboardingContent {
                    controller: OnboardingPreviewController {
                        step: "firstResult"
                        progressCurrent: 5
                        page: ({ firstResultPhase: "unreachable", firstResultTitle: "Tarvik could not reach the assistant", firstResultLine: "Codex said: stream disconnected before completion: error sending request for url (http://127.0.0.1:9/v1/responses).", firstResultRetry: "Try Again" })
                    }
                }
            }
        },
        Sample {
            name: "first-sample"
            width: 640
            view: Component {
                OnboardingContent {
                    controller: OnboardingPreviewController {
                        step: "firstResult"
                        progressCurrent: 5
                        page: ({ firstResultPhase: "sample", firstResultTitle: "Rows look like this" })
                    }
                }
            }
        },
        Sample {
            name: "finish"
            width: 640
            view: Component {
                OnboardingContent {
                    controller: OnboardingPreviewController {
                        step: "finish"
                        progressCurrent: 6
                        page: ({ canFinish: true, unresolved: [], opensAtLogin: true, note: "",
                                 tiles: [{ kind: "tray", label: "Tray", spokenLabel: "Tray: Tarvik's head, beside the clock" },
                                         { kind: "shortcut", label: "Shortcut", spokenLabel: "Shortcut: Super Shift P" },
                                         { kind: "launcher", label: "App launcher", spokenLabel: "App launcher: open Tarvik again to bring its window forward" }] })
                    }
                }
            }
        },
        Sample {
            name: "finish-gnome-wayland"
            width: 640
            view: Component {
                OnboardingContent {
                    controller: OnboardingPreviewController {
                        step: "finish"
                        progressCurrent: 6
                        page: ({ canFinish: true, unresolved: [], opensAtLogin: true,
                                 note: "This desktop shows no tray, so Tarvik opens its window when it starts. For a shortcut, set one that runs tarvik in your desktop's keyboard settings.",
                                 tiles: [{ kind: "launcher", label: "App launcher", spokenLabel: "App launcher: open Tarvik again to bring its window forward" }] })
                    }
                }
            }
        },
        Sample {
            name: "finish-unresolved"
            width: 640
            view: Component {
                OnboardingContent {
                    controller: OnboardingPreviewController {
                        step: "finish"
                        progressCurrent: 6
                        continueProminent: false
                        page: ({ canFinish: false, unresolved: [{ id: "codex", title: "ChatGPT", detail: "Not connected" }, { id: "access", title: "Screen Reading", detail: "Access is off" }], opensAtLogin: true })
                    }
                }
            }
        }
    ]
}
