#include "symbolic_icons.hpp"

#include <algorithm>

namespace tarvik::SymbolicIcons {

const std::vector<std::pair<std::string_view, std::string_view>>& table() {
    static const std::vector<std::pair<std::string_view, std::string_view>> rows = {
        {"accessibility", "preferences-desktop-accessibility-symbolic"},
        {"arrow.right", "go-next-symbolic"},
        {"arrow.up", "go-up-symbolic"},
        {"arrow.up.right", "send-to-symbolic"},
        {"books.vertical", "folder-documents-symbolic"},
        {"bubble.left", "chat-message-new-symbolic"},
        {"bubble.left.and.bubble.right", "chat-message-new-symbolic"},
        {"checkmark", "object-select-symbolic"},
        {"checkmark.circle", "emblem-ok-symbolic"},
        {"checkmark.circle.fill", "emblem-ok-symbolic"},
        {"chevron.down", "pan-down-symbolic"},
        {"chevron.left", "go-previous-symbolic"},
        {"chevron.right", "pan-end-symbolic"},
        {"circle.slash", "action-unavailable-symbolic"},
        {"clock", "preferences-system-time-symbolic"},
        {"cloud", "weather-overcast-symbolic"},
        {"display", "video-display-symbolic"},
        {"doc.on.doc", "edit-copy-symbolic"},
        {"doc.text", "text-x-generic-symbolic"},
        {"exclamationmark.circle.fill", "emblem-important-symbolic"},
        {"exclamationmark.triangle.fill", "dialog-warning-symbolic"},
        {"eye.slash", "view-conceal-symbolic"},
        {"gearshape", "preferences-system-symbolic"},
        {"hand.raised", "preferences-system-privacy-symbolic"},
        {"heart.text.square", "emblem-favorite-symbolic"},
        {"hourglass", "content-loading-symbolic"},
        {"house", "go-home-symbolic"},
        {"info.circle", "help-about-symbolic"},
        {"info.circle.fill", "help-about-symbolic"},
        {"key.fill", "dialog-password-symbolic"},
        {"link", "insert-link-symbolic"},
        {"lock", "system-lock-screen-symbolic"},
        {"lock.fill", "changes-prevent-symbolic"},
        {"magnifyingglass", "system-search-symbolic"},
        {"minus", "list-remove-symbolic"},
        {"pause.circle.fill", "media-playback-pause-symbolic"},
        {"pencil.line", "document-edit-symbolic"},
        {"person.fill", "avatar-default-symbolic"},
        {"plus", "list-add-symbolic"},
        {"powerplug", "tarvik-powerplug-symbolic"},
        {"questionmark.circle", "help-browser-symbolic"},
        {"sidebar.left", "view-dual-symbolic"},
        {"sparkles", "starred-symbolic"},
        {"stop.fill", "media-playback-stop-symbolic"},
        {"trash", "user-trash-symbolic"},
        {"tray", "folder-symbolic"},
        {"wifi", "network-wireless-symbolic"},
        {"xmark", "window-close-symbolic"},
        {"xmark.circle", "window-close-symbolic"},
        {"xmark.circle.fill", "window-close-symbolic"},
    };
    return rows;
}

std::optional<std::string_view> iconName(std::string_view symbol) {
    const auto& rows = table();
    const auto found = std::find_if(rows.begin(), rows.end(), [symbol](const auto& row) { return row.first == symbol; });
    if (found == rows.end()) return std::nullopt;
    return found->second;
}

}  // namespace tarvik::SymbolicIcons
