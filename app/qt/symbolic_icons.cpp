#include "symbolic_icons.hpp"

#include <algorithm>

namespace tarvik::SymbolicIcons {

const std::vector<Row>& table() {
    static const std::vector<Row> rows = {
        {"accessibility", "preferences-desktop-accessibility-symbolic"},
        {"arrow.right", "go-next-symbolic"},
        // The theme's up arrow is a chevron; sending is an arrow with a shaft.
        {"arrow.up", "tarvik-arrow-up-symbolic"},
        // The theme has no arrow up and to the right, and its right arrow is a chevron that turned
        // reads as a corner: the application draws its own.
        {"arrow.up.right", "tarvik-arrow-up-right-symbolic"},
        {"books.vertical", "accessories-dictionary-symbolic"},
        {"bubble.left", "user-available-symbolic"},
        {"bubble.left.and.bubble.right", "user-available-symbolic"},
        {"checkmark", "object-select-symbolic"},
        // The theme has only a bare check and bare pause bars; the circled forms are drawn here,
        // the filled ones with their mark cut out of the circle.
        {"checkmark.circle", "tarvik-checkmark-circle-symbolic"},
        {"checkmark.circle.fill", "tarvik-checkmark-circle-fill-symbolic"},
        // A chevron is an open stroke; the theme's pan icons are filled triangles.
        {"chevron.down", "tarvik-chevron-down-symbolic"},
        {"chevron.left", "tarvik-chevron-left-symbolic"},
        {"chevron.right", "tarvik-chevron-right-symbolic"},
        {"circle.slash", "action-unavailable-symbolic"},
        {"clock", "preferences-system-time-symbolic"},
        {"cloud", "weather-overcast-symbolic"},
        {"display", "video-display-symbolic"},
        {"doc.on.doc", "edit-copy-symbolic"},
        {"doc.text", "text-x-generic-symbolic"},
        {"exclamationmark.circle.fill", "emblem-important-symbolic"},
        {"exclamationmark.triangle.fill", "dialog-warning-symbolic"},
        {"eye.slash", "view-conceal-symbolic"},
        {"gearshape", "emblem-system-symbolic"},
        {"hand.raised", "preferences-system-privacy-symbolic"},
        {"heart.text.square", "emblem-favorite-symbolic"},
        // The theme has no hourglass (its loading icon is three dots, which reads as a menu) and
        // no tray (its folder is another thing): both are drawn here.
        {"hourglass", "tarvik-hourglass-symbolic"},
        {"house", "go-home-symbolic"},
        {"info.circle", "help-about-symbolic"},
        {"info.circle.fill", "tarvik-info-circle-fill-symbolic"},
        {"key.fill", "dialog-password-symbolic"},
        {"line.3.horizontal", "open-menu-symbolic"},
        {"link", "insert-link-symbolic"},
        {"lock", "system-lock-screen-symbolic"},
        {"lock.fill", "changes-prevent-symbolic"},
        {"magnifyingglass", "system-search-symbolic"},
        {"minus", "list-remove-symbolic"},
        {"pause.circle.fill", "tarvik-pause-circle-fill-symbolic"},
        {"pencil.line", "document-edit-symbolic"},
        {"person.fill", "avatar-default-symbolic"},
        {"plus", "list-add-symbolic"},
        {"powerplug", "tarvik-powerplug-symbolic"},
        {"questionmark.circle", "help-browser-symbolic"},
        {"sidebar.left", "sidebar-show-symbolic"},
        {"sparkles", "starred-symbolic"},
        {"stop.fill", "media-playback-stop-symbolic"},
        {"trash", "user-trash-symbolic"},
        {"tray", "tarvik-tray-symbolic"},
        {"wifi", "network-wireless-symbolic"},
        {"xmark", "window-close-symbolic"},
        // Beside the circled check, a bare cross would not read as its pair; the filled one is a
        // disc with the cross cut out, as the other filled circles.
        {"xmark.circle", "tarvik-xmark-circle-symbolic"},
        {"xmark.circle.fill", "tarvik-xmark-circle-fill-symbolic"},
    };
    return rows;
}

std::optional<Row> row(std::string_view symbol) {
    const auto& rows = table();
    const auto found = std::find_if(rows.begin(), rows.end(), [symbol](const Row& row) { return row.symbol == symbol; });
    if (found == rows.end()) return std::nullopt;
    return *found;
}

std::optional<std::string_view> iconName(std::string_view symbol) {
    const std::optional<Row> found = row(symbol);
    if (!found) return std::nullopt;
    return found->icon;
}

}  // namespace tarvik::SymbolicIcons
