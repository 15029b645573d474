import QtQuick
import QtQuick.Controls
import Tarvik

// The setup window's content: the current page over the navigation bar (Back, the progress dots
// and the continue button). Everything it shows comes from the controller; every action goes
// back to it.
Item {
    id: content
    // The window's controller: its `step`, `page` values and navigation, and its actions.
    property QtObject controller
    // The step and page values shown: while a page fades out it keeps its own, and the next
    // page takes the controller's once it has gone.
    readonly property var page: pageLoader.shownPage
    readonly property string step: pageLoader.shownStep
    implicitWidth: 640
    // Fields, pop-ups and menus take the window's light or dark colours, as the settings do.
    palette: Style.controls
    implicitHeight: 492

    Item {
        id: pageArea
        width: parent.width
        height: parent.height - 60
        clip: true
        Loader {
            id: pageLoader
            objectName: "page"
            x: 44
            width: pageArea.width - 88
            anchors.verticalCenter: parent.verticalCenter
            sourceComponent: {
                switch (content.step) {
                case "welcome": return welcomePage
                case "choose": return choosePage
                case "codex": return codexPage
                case "key": return keyPage
                case "screenAwareness": return screenPage
                case "blockedApplications": return privatePage
                case "firstResult": return firstResultPage
                case "finish": return finishPage
                default: return null
                }
            }
            property real slide: 0
            property string shownStep: ""
            property var shownPage: ({})
            Component.onCompleted: follow()
            readonly property string askedStep: content.controller ? content.controller.step : ""
            readonly property var askedPage: content.controller ? content.controller.page : ({})
            // True while the page that goes fades out.
            property bool leaving: false
            onAskedStepChanged: follow()
            onAskedPageChanged: follow()
            // The shown page follows its values at once; another step fades the page out over
            // 0.1 s, then the next one fades (and slides) in. With reduced motion the swap is
            // immediate, as every animation of the windows is. The controller is read here, not
            // through the bindings above: its step and page change together, and either binding
            // may be told first.
            function follow() {
                const step = content.controller ? content.controller.step : ""
                const page = content.controller ? content.controller.page : ({})
                if (step === shownStep) {
                    // The same values again would make the page's lists anew.
                    if (shownPage !== page) shownPage = page
                } else if (Style.reducedMotion || item === null) {
                    swap.stop()
                    leaving = false
                    opacity = 1
                    slide = 0
                    shownPage = page
                    shownStep = step
                } else if (!leaving) {
                    leaving = true
                    swap.restart()
                }
            }
            transform: Translate { x: pageLoader.slide }
            SequentialAnimation {
                id: swap
                NumberAnimation { target: pageLoader; property: "opacity"; to: 0; duration: 100; easing.type: Easing.InQuad }
                ScriptAction {
                    script: {
                        pageLoader.leaving = false
                        pageLoader.slide = (content.controller ? content.controller.navigationDirection : 1) * 14
                        pageLoader.shownPage = content.controller ? content.controller.page : ({})
                        pageLoader.shownStep = content.controller ? content.controller.step : ""
                    }
                }
                ParallelAnimation {
                    NumberAnimation { target: pageLoader; property: "opacity"; to: 1; duration: 220; easing.type: Easing.OutQuad }
                    NumberAnimation { target: pageLoader; property: "slide"; to: 0; duration: 220; easing.type: Easing.OutQuad }
                }
            }
        }
    }
    Item {
        id: navigation
        y: parent.height - 60
        width: parent.width
        height: 60
        PillButton {
            objectName: "back"
            visible: content.controller && content.controller.canGoBack
            x: 20
            anchors.verticalCenter: parent.verticalCenter
            text: qsTr("Back")
            onClicked: content.controller.goBack()
        }
        OnboardingProgressDots {
            anchors.centerIn: parent
            current: content.controller ? content.controller.progressCurrent : 0
            total: content.controller ? content.controller.progressTotal : 0
        }
        PillButton {
            id: continueButton
            objectName: "continue"
            visible: content.controller && content.controller.continueShown
            anchors.right: parent.right
            anchors.rightMargin: 20
            anchors.verticalCenter: parent.verticalCenter
            text: content.controller ? content.controller.continueTitle : ""
            role: content.controller && content.controller.continueProminent ? "primary" : "secondary"
            enabled: content.controller && content.controller.continueProminent
            onClicked: content.controller.continueFromCurrentStep()
        }
    }
    Shortcut {
        sequences: ["Return", "Enter"]
        enabled: continueButton.visible && continueButton.enabled && !(pageLoader.item && pageLoader.item.objectName === "keyPage")
        onActivated: content.controller.continueFromCurrentStep()
    }

    Component { id: welcomePage; WelcomePage { rows: content.page.welcomeRows || [] } }
    Component {
        id: choosePage
        ChoicePage {
            chatGPTSignedIn: content.page.chatGPTSignedIn === true
            onChose: function (source) { content.controller.choose(source) }
        }
    }
    Component {
        id: codexPage
        CodexPage {
            rows: content.page.codexRows || ({})
            isCelebrating: content.page.codexIsCelebrating === true
            canRunInTerminal: content.page.canRunInTerminal === true
            onInstallHelp: content.controller.openCodexInstallPage()
            installCommand: content.page.installCommand || ""
            installNeeds: content.page.installNeeds || ""
            onCopyCommand: content.controller.copySignInCommand()
            onRunInTerminal: content.controller.runSignInCommand()
        }
    }
    Component {
        id: keyPage
        KeyPage {
            objectName: "keyPage"
            key: content.page.key || ({})
            onInputEdited: function (oldText, newText) { content.controller.keyInputChanged(oldText, newText) }
            onSubmitted: content.controller.checkKey()
            onRetry: content.controller.retryKey()
            onModelPicked: function (model) { content.controller.chooseModel(model) }
            onHelpRequested: function (shown) { helpSheet.way = (content.page.key || {}).way || "openRouter"; helpSheet.open() }
            onSkip: content.controller.skipKey()
            onOpenLink: function (url) { content.controller.openLink(url) }
        }
    }
    Component {
        id: screenPage
        ScreenReadingPage {
            isStillOff: content.page.isStillOff === true
            facts: content.page.facts || []
            stillOffLine: content.page.stillOffLine || ""
            stillOffDetail: content.page.stillOffDetail || ""
            canOpenSettings: content.page.canOpenAccessibilitySettings === true
            switchCommand: content.page.stillOffCommand || ""
            analyticsLine: content.page.analyticsLine || ""
            onOpenSettings: content.controller.openAccessibilitySettings()
            onCopySwitchCommand: content.controller.copyAccessibilityCommand()
        }
    }
    Component {
        id: privatePage
        PrivateAppsPage {
            suggestions: content.page.suggestions || []
            blocked: content.page.blocked || []
            running: content.page.running || []
            heights: content.page.heights || ({ suggested: 0, blocked: 1, spare: 0 })
            blockAllLabel: content.page.blockAllLabel || ""
            onBlockAll: content.controller.blockAll()
            onBlock: function (index) { content.controller.blockSuggestion(index) }
            onUnblock: function (index) { content.controller.unblock(index) }
            onBlockRunning: function (index) { content.controller.blockRunning(index) }
            onAddMenuOpening: content.controller.refreshRunning()
            onChooseFromFiles: fileDialogLoader.active = true
        }
    }
    Component {
        id: firstResultPage
        FirstResultPage {
            phase: content.page.firstResultPhase || "reading"
            resultTitle: content.page.resultTitle || ""
            resultAppName: content.page.resultAppName || ""
            resultBundleIdentifier: content.page.resultBundleIdentifier || ""
            title: content.page.firstResultTitle || ""
            line: content.page.firstResultLine || ""
            retryLabel: content.page.firstResultRetry || ""
            onRetry: content.controller.retryFirstLook()
        }
    }
    Component {
        id: finishPage
        FinishPage {
            canFinish: content.page.canFinish === true
            items: content.page.unresolved || []
            opensAtLogin: content.page.opensAtLogin === true
            tiles: content.page.tiles || []
            note: content.page.note || ""
            onOpensAtLoginToggled: function (on) { content.controller.setOpensAtLogin(on) }
            onOpenSettings: content.controller.openSettings()
        }
    }
    KeyHelpSheet {
        id: helpSheet
        objectName: "keyHelpSheet"
        onOpenRequested: function (url) { content.controller.openLink(url) }
        onClosed: if (pageLoader.item && pageLoader.item.objectName === "keyPage") pageLoader.item.focusField()
    }
    Loader {
        id: fileDialogLoader
        active: false
        sourceComponent: ApplicationChooser {
            onChosen: function (path) { content.controller.blockChosenApplication(path); fileDialogLoader.active = false }
            onCanceled: fileDialogLoader.active = false
        }
    }
}
