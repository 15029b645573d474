import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Tarvik

// The chat column of the task window: the status alert when something needs the person, the
// conversation (or the search results while a search is typed), and the composer. Everything
// shown comes in through the properties; every action goes out as a signal. The column's own
// state is only whether the conversation is near its end and whether a reply is awaited.
Rectangle {
    id: column
    property ChatTranscriptModel transcript
    property bool isThinking: false
    property bool isChatAvailable: true
    property bool needsKey: false
    property string assistantSource: "chatgpt"
    property string statusMessage
    property string statusActionTitle
    property bool canLoadEarlier: false
    property bool isLoadingEarlier: false
    property string earlierAnchorId
    property string searchQuery
    property bool isSearching: false
    property var searchResults: []
    property string draft
    property bool isChatVisible: true

    property bool isNearBottom: true
    property bool awaitsReply: false
    // The last message the scroll rules have seen; set by them only.
    property string shownLastMessageId
    readonly property bool showsResults: !ChatRules.isBlank(searchQuery)
    readonly property alias conversation: list
    readonly property alias composer: composerView

    signal send(string text)
    signal cancel()
    signal retry()
    signal undo()
    signal loadEarlier()
    signal search(string query)
    signal statusAction()
    signal copyText(string text)
    signal draftEdited(string text)

    color: Style.textBackground
    Accessible.role: Accessible.Pane
    Accessible.name: "Chat"

    function lastMessageIndex() { return transcript ? transcript.indexOf(transcript.lastMessageId) : -1 }
    function refreshNearBottom() {
        column.isNearBottom = ChatRules.isNearBottom(list.contentY - list.originY, list.height, list.contentHeight)
    }
    // Puts the row at `index` at the given edge of the view, gliding there unless told not to.
    // Rows above may change height once built, so the place is taken again when the view settles.
    property int settleIndex: -1
    property int settleMode: ListView.End
    function settle() {
        if (settleIndex >= 0) list.positionViewAtIndex(settleIndex, settleMode)
        else if (settleIndex === -2) list.positionViewAtEnd()
        refreshNearBottom()
    }
    function glideFrom(from) {
        const to = list.contentY
        list.contentY = from
        glide.to = to
        glide.restart()
    }
    function scrollTo(index, mode, animated) {
        if (index < 0) return
        settleIndex = index
        settleMode = mode
        const from = list.contentY
        list.positionViewAtIndex(index, mode)
        if (!animated || Style.reducedMotion) { Qt.callLater(settle); return }
        glideFrom(from)
    }
    function scrollToEnd(animated) {
        settleIndex = -2
        const from = list.contentY
        list.positionViewAtEnd()
        if (!animated || Style.reducedMotion) { Qt.callLater(settle); return }
        glideFrom(from)
    }
    // The last message at the bottom, and what hangs under it (the typing indicator) with it:
    // stopped at the message, the indicator would keep the view off its end and "Jump to latest"
    // over the message.
    function scrollToLatest(animated) {
        const index = lastMessageIndex()
        if (index < 0) return
        if (index === list.count - 1) scrollToEnd(animated)
        else scrollTo(index, ListView.End, animated)
    }
    function jumpToLatest() {
        if (transcript && transcript.messageCount > 0) scrollToLatest(true)
    }

    Component.onCompleted: shownLastMessageId = transcript ? transcript.lastMessageId : ""
    onSearchQueryChanged: column.search(searchQuery)
    onIsChatVisibleChanged: {
        if (isChatVisible && transcript && transcript.messageCount > 0)
            Qt.callLater(function () { column.scrollToLatest(false) })
    }
    onEarlierAnchorIdChanged: {
        if (earlierAnchorId === "" || !transcript) return
        Qt.callLater(function () { column.scrollTo(column.transcript.indexOf(column.earlierAnchorId), ListView.Beginning, false) })
    }
    onIsThinkingChanged: if (isThinking && isNearBottom) Qt.callLater(function () { column.scrollToEnd(true) })

    Connections {
        target: column.transcript
        function onLastMessageChanged() {
            const id = column.transcript.lastMessageId
            if (id === column.shownLastMessageId) return
            column.shownLastMessageId = id
            if (column.transcript.messageCount === 0) return
            const next = ChatRules.lastMessageChanged(column.transcript.lastMessageIsUser, column.awaitsReply, column.isNearBottom)
            column.awaitsReply = next.awaitsReply
            if (next.scroll) Qt.callLater(function () { column.scrollToLatest(true) })
        }
    }

    NumberAnimation {
        id: glide
        target: list
        property: "contentY"
        duration: 250
        easing.type: Easing.InOutQuad
        onFinished: column.settle()
    }

    ColumnLayout {
        anchors.fill: parent
        spacing: 0

        ChatStatusAlert {
            objectName: "statusAlert"
            visible: column.statusMessage !== ""
            Layout.fillWidth: true
            Layout.margins: 10
            message: column.statusMessage
            actionTitle: column.statusActionTitle
            onAction: column.statusAction()
        }

        Item {
            Layout.fillWidth: true
            Layout.fillHeight: true

            ListView {
                id: list
                objectName: "conversation"
                anchors.fill: parent
                visible: !column.showsResults
                clip: true
                model: column.transcript
                leftMargin: 14
                rightMargin: 14
                topMargin: 10
                bottomMargin: 10
                cacheBuffer: 400
                boundsBehavior: Flickable.StopAtBounds
                ScrollBar.vertical: ScrollBar {}
                onContentYChanged: column.refreshNearBottom()
                onContentHeightChanged: column.refreshNearBottom()
                // As the composer grows or shrinks, a conversation read at its end keeps its end
                // in view: its foot stays put and its top moves. Read further up, it stays where
                // it is read.
                property real laidOutHeight: height
                onHeightChanged: {
                    const change = laidOutHeight - height
                    laidOutHeight = height
                    if (change !== 0 && column.isNearBottom && !moving) {
                        const top = originY - topMargin
                        const end = originY + contentHeight + bottomMargin - height
                        contentY = Math.max(top, Math.min(end, contentY + change))
                    }
                    column.refreshNearBottom()
                }

                header: Item {
                    width: ListView.view ? ListView.view.width - 28 : 0
                    height: column.canLoadEarlier ? 34 : 0
                    visible: column.canLoadEarlier
                    Button {
                        objectName: "showEarlier"
                        anchors.centerIn: parent
                        flat: true
                        enabled: !column.isLoadingEarlier
                        text: column.isLoadingEarlier ? "" : "Show earlier"
                        font: Style.font(11)
                        palette.buttonText: Style.secondaryText
                        BusyIndicator {
                            anchors.centerIn: parent
                            visible: column.isLoadingEarlier
                            running: visible
                            implicitWidth: 16
                            implicitHeight: 16
                        }
                        onClicked: column.loadEarlier()
                    }
                }

                delegate: TranscriptRow {
                    required property string itemId
                    required kind
                    required dayLabel
                    required role
                    required text
                    required time
                    required isFirstInRun
                    required isLastInRun
                    required chips
                    required hasUndo
                    required canRetry
                    objectName: "item-" + itemId
                    width: ListView.view.width - 28
                    onUndo: column.undo()
                    onRetry: column.retry()
                    onCopy: function (text) { column.copyText(text) }
                }

                footer: Item {
                    width: ListView.view ? ListView.view.width - 28 : 0
                    height: column.isThinking ? typing.implicitHeight + 12 : 0
                    TypingIndicator {
                        id: typing
                        objectName: "typingIndicator"
                        y: 12
                        visible: column.isThinking
                    }
                }
            }

            IconButton {
                objectName: "jumpToLatest"
                visible: !column.showsResults && !column.isNearBottom
                anchors.right: parent.right
                anchors.bottom: parent.bottom
                anchors.margins: 12
                diameter: 32
                role: "secondary"
                // The conversation's own ground under its faint fill: over a message, the chevron
                // would otherwise sit in the message's text.
                underlay: column.color
                symbol: "chevron.down"
                Accessible.name: "Jump to latest"
                ToolTip.text: "Jump to latest"
                ToolTip.visible: hovered
                onClicked: column.jumpToLatest()
            }

            SearchResults {
                objectName: "searchResults"
                anchors.fill: parent
                visible: column.showsResults
                isSearching: column.isSearching
                results: column.searchResults
            }
        }

        ChatComposer {
            id: composerView
            objectName: "composer"
            Layout.fillWidth: true
            Layout.margins: 12
            draft: column.draft
            isChatAvailable: column.isChatAvailable
            needsKey: column.needsKey
            assistantSource: column.assistantSource
            isThinking: column.isThinking
            onSend: function (text) { column.send(text) }
            onCancel: column.cancel()
            onDraftEdited: function (text) { column.draftEdited(text) }
        }
    }
}
