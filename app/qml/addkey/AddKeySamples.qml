import QtQuick
import Tarvik

// The add-key window's content in each state of its key page, for the picture program.
QtObject {
    property string view: "add-key"
    property list<Sample> samples: [
        Sample {
            name: "start"
            width: 640
            view: Component {
                AddKeyView {
                    height: 520
                    controller: AddKeyPreviewController { key: ({ way: "openRouter", input: "", maskedKey: "", maskedKeyIsSaved: false, placeholder: "sk-or-\u2026", inputIsNotAKey: false, notAKeyLine: "That is not a key. A key starts with sk-ant- or sk-or-.", phase: "start", secondDone: false, secondBad: false, secondDetail: "Not yet", showsRetry: false, noLimit: false, privacy: "With a key, the text Tarvik reads goes to OpenRouter and then OpenAI.", keyWorks: false, model: "luna", pickedModel: "" }) }
                }
            }
        },
        Sample {
            id: typed
            name: "typed"
            width: 640
            view: Component {
                AddKeyView {
                    id: typedView
                    height: 520
                    controller: AddKeyPreviewController { key: ({ way: "openRouter", input: "", maskedKey: "", maskedKeyIsSaved: false, placeholder: "sk-or-\u2026", inputIsNotAKey: false, notAKeyLine: "That is not a key. A key starts with sk-ant- or sk-or-.", phase: "start", secondDone: false, secondBad: false, secondDetail: "Not yet", showsRetry: false, noLimit: false, privacy: "With a key, the text Tarvik reads goes to OpenRouter and then OpenAI.", keyWorks: false, model: "luna", pickedModel: "" }) }
                    Timer { interval: 0; running: true; onTriggered: typed.named(typedView, "keyField").text = "sk-or-v1-3f9a0c1d2e7b45a8" }
                }
            }
        },
        Sample {
            name: "not-a-key"
            width: 640
            view: Component {
                AddKeyView {
                    height: 520
                    controller: AddKeyPreviewController { key: ({ way: "openRouter", input: "my openrouter password", maskedKey: "", maskedKeyIsSaved: false, placeholder: "sk-or-\u2026", inputIsNotAKey: true, notAKeyLine: "That is not a key. A key starts with sk-ant- or sk-or-.", phase: "start", secondDone: false, secondBad: false, secondDetail: "Not yet", showsRetry: false, noLimit: false, privacy: "With a key, the text Tarvik reads goes to OpenRouter and then OpenAI.", keyWorks: false, model: "luna", pickedModel: "" }) }
                }
            }
        },
        Sample {
            name: "checking"
            width: 640
            view: Component {
                AddKeyView {
                    height: 520
                    controller: AddKeyPreviewController { key: ({ way: "openRouter", input: "", maskedKey: "sk-or-v1-\u2022\u2022\u2022\u2022\u2022\u2022\u2022\u2022\u2022\u2022\u2022\u2022\u2022\u2022\u2022\u20226789", maskedKeyIsSaved: false, placeholder: "", inputIsNotAKey: false, notAKeyLine: "That is not a key. A key starts with sk-ant- or sk-or-.", phase: "checking", secondDone: false, secondBad: false, secondDetail: "Checking\u2026", showsRetry: false, noLimit: false, privacy: "With a key, the text Tarvik reads goes to OpenRouter and then OpenAI.", keyWorks: false, model: "luna", pickedModel: "" }) }
                }
            }
        },
        Sample {
            name: "rejected"
            width: 640
            view: Component {
                AddKeyView {
                    height: 520
                    controller: AddKeyPreviewController { key: ({ way: "openRouter", input: "", maskedKey: "sk-or-v1-\u2022\u2022\u2022\u2022\u2022\u2022\u2022\u2022\u2022\u2022\u2022\u2022\u2022\u2022\u2022\u20226789", maskedKeyIsSaved: false, placeholder: "", inputIsNotAKey: false, notAKeyLine: "That is not a key. A key starts with sk-ant- or sk-or-.", phase: "rejected", secondDone: false, secondBad: true, secondDetail: "This key does not work.", showsRetry: false, noLimit: false, privacy: "With a key, the text Tarvik reads goes to OpenRouter and then OpenAI.", keyWorks: false, model: "luna", pickedModel: "" }) }
                }
            }
        },
        Sample {
            name: "works-no-limit"
            width: 640
            view: Component {
                AddKeyView {
                    height: 520
                    controller: AddKeyPreviewController { key: ({ way: "openRouter", input: "", maskedKey: "sk-or-v1-\u2022\u2022\u2022\u2022\u2022\u2022\u2022\u2022\u2022\u2022\u2022\u2022\u2022\u2022\u2022\u20226789", maskedKeyIsSaved: true, placeholder: "", inputIsNotAKey: false, notAKeyLine: "That is not a key. A key starts with sk-ant- or sk-or-.", phase: "worksNoLimit", secondDone: true, secondBad: false, secondDetail: "Key works. Tarvik uses GPT-6 Luna.", showsRetry: false, noLimit: true, privacy: "With a key, the text Tarvik reads goes to OpenRouter and then OpenAI.", keyWorks: true, model: "luna", pickedModel: "" }) }
                }
            }
        },
        Sample {
            name: "claude-works"
            width: 640
            view: Component {
                AddKeyView {
                    height: 520
                    controller: AddKeyPreviewController { key: ({ way: "claude", input: "", maskedKey: "sk-ant-api\u2022\u2022\u2022\u2022\u2022\u2022\u2022\u2022\u2022\u2022\u2022\u2022\u2022\u2022\u2022\u20220123", maskedKeyIsSaved: true, placeholder: "", inputIsNotAKey: false, notAKeyLine: "That is not a key. A key starts with sk-ant- or sk-or-.", phase: "works", secondDone: true, secondBad: false, secondDetail: "Key works. Tarvik uses Claude Haiku 5.5.", showsRetry: false, noLimit: false, privacy: "With a Claude key, the text Tarvik reads goes to Anthropic.", keyWorks: true, model: "luna", pickedModel: "" }) }
                }
            }
        }
    ]
}
