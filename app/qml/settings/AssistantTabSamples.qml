import QtQuick
import Tarvik

// The Assistant tab's states for the picture program.
QtObject {
    id: samples
    property string view: "assistant-tab"

    function line(text, tone) { return { text: text, tone: tone } }
    function presentation(changes) {
        const p = {
            source: "chatGPT", chatGPT: samples.line("Signed in. Uses your ChatGPT plan.", "good"),
            keyState: "none", key: samples.line("No key added.", "quiet"), showsKeyNote: false,
            openRouterModel: "luna", shownModel: "luna", showsModelChoice: false, modelIsUnavailable: false,
            anthropicState: "none", anthropic: samples.line("No key added.", "quiet"),
            canChooseAnthropic: false, showsAnthropicNote: false
        }
        for (const key in changes) p[key] = changes[key]
        return p
    }
    readonly property string orMask: "sk-or-v1-••••••••••••••••wxyz"
    readonly property string antMask: "sk-ant-api••••••••••••••••abcd"

    property list<Sample> samples: [
        Sample {
            name: "chatgpt-no-keys"
            width: 560
            view: Component { AssistantTab { presentation: samples.presentation({}) } }
        },
        Sample {
            name: "chatgpt-api-key"
            width: 560
            view: Component {
                AssistantTab { presentation: samples.presentation({ chatGPT: samples.line("Signed in with an API key. Uses your OpenAI API account.", "good") }) }
            }
        },
        Sample {
            name: "chatgpt-could-not-reach"
            width: 560
            view: Component {
                AssistantTab {
                    presentation: samples.presentation({
                        chatGPT: samples.line("Tarvik could not reach the assistant \u2014 The connection to the service was refused.", "attention") })
                }
            }
        },
        Sample {
            name: "chatgpt-timed-out"
            width: 560
            view: Component {
                AssistantTab { presentation: samples.presentation({ chatGPT: samples.line("Codex did not answer within 5 minutes.", "attention") }) }
            }
        },
        Sample {
            name: "chatgpt-signed-out"
            width: 560
            view: Component {
                AssistantTab {
                    presentation: samples.presentation({
                        chatGPT: samples.line("Codex is signed out. Run codex login and sign in.", "attention"),
                        chatGPTCommand: "codex login",
                        anthropicState: "works", anthropic: samples.line("Key works.", "good"), maskedAnthropicKey: samples.antMask,
                        canChooseAnthropic: true })
                }
            }
        },
        Sample {
            name: "openrouter-limited"
            width: 560
            view: Component {
                AssistantTab {
                    presentation: samples.presentation({
                        source: "key", chatGPT: samples.line("Codex isn't installed. Install it with npm install -g --prefix ~/.local @openai/codex to use Tarvik.", "quiet"),
                        chatGPTCommand: "npm install -g --prefix ~/.local @openai/codex",
                        keyState: "works", key: samples.line("Key works.", "good"), maskedKey: samples.orMask, showsKeyNote: true,
                        showsModelChoice: true,
                        usage: { kind: "limited", headline: "$9.00 of $10.00", fraction: 0.9, isNearLimit: true,
                                 detail: "$1.00 left. Tarvik stops thinking when it runs out." } })
                }
            }
        },
        Sample {
            name: "openrouter-model-blocked"
            width: 560
            view: Component {
                AssistantTab {
                    presentation: samples.presentation({
                        source: "key", keyState: "modelUnavailable", maskedKey: samples.orMask, showsKeyNote: true,
                        key: samples.line("OpenRouter blocks Claude Haiku 5.5 for this key. Pick GPT-6 Luna.", "attention"),
                        openRouterModel: "haiku", shownModel: "haiku", showsModelChoice: true, modelIsUnavailable: true,
                        usage: { kind: "unlimited", usedSoFar: "$3.00" } })
                }
            }
        },
        Sample {
            name: "openrouter-out-of-credit"
            width: 560
            view: Component {
                AssistantTab {
                    presentation: samples.presentation({
                        source: "key", keyState: "noCredit", maskedKey: samples.orMask, showsKeyNote: true,
                        key: samples.line("This key has no credit left.", "attention"), showsModelChoice: true,
                        usage: { kind: "limited", headline: "$10.00 of $10.00", fraction: 1, isNearLimit: true,
                                 detail: "$0.00 left." } })
                }
            }
        },
        Sample {
            name: "claude-chosen"
            width: 560
            view: Component {
                AssistantTab {
                    presentation: samples.presentation({
                        source: "anthropic", anthropicState: "works", anthropic: samples.line("Key works.", "good"),
                        maskedAnthropicKey: samples.antMask, canChooseAnthropic: true, showsAnthropicNote: true,
                        keyState: "rejected", key: samples.line("This key does not work.", "quiet"), maskedKey: samples.orMask,
                        showsModelChoice: true })
                }
            }
        },
        Sample {
            name: "key-entry-empty"
            width: 560
            view: Component {
                AssistantTab {
                    presentation: samples.presentation({})
                    editingSource: "key"
                }
            }
        },
        Sample {
            name: "key-entry-checking"
            width: 560
            view: Component {
                AssistantTab {
                    presentation: samples.presentation({})
                    editingSource: "key"
                    keyDraft: "sk-or-v1-0123456789abcdef"
                    isCheckingKey: true
                }
            }
        },
        Sample {
            name: "key-entry-refused"
            width: 560
            view: Component {
                AssistantTab {
                    presentation: samples.presentation({})
                    editingSource: "anthropic"
                    keyDraft: "\"sk-proj-0123456789abcdef\""
                    entryError: "notAKey"
                    entryErrorText: "That is not a key. A key starts with sk-ant- or sk-or-."
                }
            }
        },
        Sample {
            name: "key-entry-unreachable"
            width: 560
            view: Component {
                AssistantTab {
                    presentation: samples.presentation({ keyState: "works", key: samples.line("Key works.", "good"), maskedKey: samples.orMask,
                                                 showsModelChoice: true })
                    editingSource: "key"
                    keyDraft: "sk-or-v1-0123456789abcdef"
                    entryError: "unreachable"
                    entryErrorText: "Could not reach the service."
                    removeFailedSource: ""
                }
            }
        },
        Sample {
            name: "remove-failed"
            width: 560
            view: Component {
                AssistantTab {
                    presentation: samples.presentation({ source: "anthropic", anthropicState: "works", anthropic: samples.line("Key works.", "good"),
                                                 maskedAnthropicKey: samples.antMask, canChooseAnthropic: true, showsAnthropicNote: true })
                    removeFailedSource: "anthropic"
                }
            }
        }
    ]
}
