import QtQuick
import Tarvik

// The task window's chat column over its controller's chat. The window loads it by its address
// when the column first opens: a window whose column stays shut loads none of the chat's views.
ChatColumn {
    required property var controller
    readonly property var chat: controller.chat
    objectName: "chatColumn"
    transcript: chat.transcript
    isThinking: chat.isThinking
    isChatAvailable: chat.isChatAvailable
    needsKey: chat.needsKey
    assistantSource: chat.assistantSource
    statusMessage: chat.statusMessage
    statusActionTitle: chat.statusActionTitle
    canLoadEarlier: chat.canLoadEarlier
    isLoadingEarlier: chat.isLoadingEarlier
    earlierAnchorId: chat.earlierAnchorId
    searchQuery: controller.chatColumn.searchQuery
    isSearching: chat.isSearching
    searchResults: chat.searchResults
    draft: chat.draft
    isChatVisible: chat.isChatVisible
    onSend: function (text) { chat.send(text) }
    onCancel: chat.cancel()
    onRetry: chat.retry()
    onUndo: chat.undo()
    onLoadEarlier: chat.loadEarlier()
    onSearch: function (query) { chat.search(query) }
    onStatusAction: chat.runStatusAction()
    onCopyText: function (text) { chat.copy(text) }
    onDraftEdited: function (text) { chat.draft = text }
}
