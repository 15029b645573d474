import QtQuick
import Tarvik

// The task row as a list's delegate: each of its values comes from the role of the same name,
// so a change of one row's values rebinds that delegate only.
TaskRow {
    required rowId
    required title
    required isTypedTask
    required summary
    required hasSeenWork
    required hasBackground
    required background
    required hasDescription
    required descriptionText
    required notSeenYet
    required evidenceFacts
    required trackTitle
    required trackTint
    required trackIsWorkstream
    required showsTrack
    required hasOpenCapability
    required openTooltip
    required isOpening
    required openError
    required initiallyExpanded
    required isOnTodoList
    required isSample
    required isCopied
    required renameRequest
    required ageText
    required ageTooltip
    required sourceBundleIdentifier
    required sourceApp
    required destinationURL
}
