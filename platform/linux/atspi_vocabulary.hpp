#pragma once

// The one place where AT-SPI's words become the capture engine's: roles and states as numbers on
// the wire, the engine's role names, which roles carry text, links, documents or selections.

#include <glib.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "capture/accessibility_tree_accessing.hpp"

namespace tarvik::atspi {

// AT-SPI role numbers, as sent by GetRole.
enum class Role : uint32_t {
    invalid = 0,
    alert = 2,
    checkBox = 7,
    comboBox = 11,
    desktopFrame = 14,
    dialog = 16,
    filler = 20,
    frame = 23,
    image = 27,
    label = 29,
    list = 31,
    internalFrame = 28,
    listItem = 32,
    menu = 33,
    menuBar = 34,
    menuItem = 35,
    checkMenuItem = 8,
    radioMenuItem = 45,
    tearoffMenuItem = 59,
    pageTab = 37,
    pageTabList = 38,
    panel = 39,
    passwordText = 40,
    popupMenu = 41,
    pushButton = 43,
    radioButton = 44,
    scrollBar = 48,
    scrollPane = 49,
    separator = 50,
    table = 55,
    tableCell = 56,
    terminal = 60,
    text = 61,
    toggleButton = 62,
    toolBar = 63,
    tree = 65,
    treeTable = 66,
    window = 69,
    header = 71,
    footer = 72,
    paragraph = 73,
    application = 75,
    editBar = 77,
    embedded = 78,
    entry = 79,
    caption = 81,
    documentFrame = 82,
    heading = 83,
    section = 85,
    link = 88,
    documentSpreadsheet = 92,
    documentPresentation = 93,
    documentText = 94,
    documentWeb = 95,
    documentEmail = 96,
    listBox = 98,
    notification = 101,
    blockQuote = 105,
    definition = 108,
    article = 109,
    staticText = 116,
    descriptionTerm = 122,
    descriptionValue = 123,
    footnote = 124,
};

// AT-SPI state numbers: bit n of the two 32-bit words GetState sends.
enum class State : uint32_t {
    active = 1,
    busy = 3,
    defunct = 6,
    editable = 7,
    focused = 12,
    multiLine = 17,
    showing = 25,
    visible = 30,
};

// The states an element reported.
struct States {
    uint32_t low = 0;
    uint32_t high = 0;
    bool has(State state) const {
        const auto bit = static_cast<uint32_t>(state);
        return bit < 32 ? (low >> bit) & 1U : (high >> (bit - 32)) & 1U;
    }
};

// The engine's role and subrole for an AT-SPI role: frames and windows are "AXWindow", dialogs
// "AXSheet", web documents "AXWebArea", multi-line text "AXTextArea", a password field an
// "AXTextField" with subrole "AXSecureTextField", tool bars, menu bars and menus their own names,
// a page-tab list "AXTabGroup", a link "AXLink".
AccessibilityElementMetadata metadata(uint32_t role, States states);

// Whether a top-level element of the role is a part of the desktop (its background, a
// notification bubble) rather than an application's window.
bool isDesktopPart(uint32_t role);

// Whether the role's value is the text of its org.a11y.atspi.Text interface (a label's text is
// its name instead). Never true for a password field.
bool hasTextValue(uint32_t role);
// Whether the role's text is a block of a page, read whole in one call: pages keep their blocks
// short, while editable text (fields, editors, terminals) may be long and is read from its end.
bool readsWholeText(uint32_t role);
// Whether the role is a leaf of inline text whose words are also its parent's text (Chromium
// lists them below paragraphs, headings and the like).
bool isInlineText(uint32_t role);
// The text without the object replacement characters (U+FFFC) that stand for embedded children
// such as links, which the walk reads on their own; the spaces around one become one space.
std::string withoutObjectReplacements(std::string_view text);
// Whether the multi-line state decides the role (text and entry fields).
bool dependsOnLines(uint32_t role);
// Whether a placeholder may be there (the "placeholder-text" object attribute).
bool mayHavePlaceholder(uint32_t role);
// Whether the role is a menu bar, a menu, a pop-up menu or one of their items: such an element
// that is not showing is a closed menu's.
bool isMenu(uint32_t role);
// Whether the role's address is a Hyperlink URI.
bool isLink(uint32_t role);
// Whether the role's address is its document's "DocURL" or "URI" attribute.
bool isDocument(uint32_t role);
// Whether the role is one of an application's top-level windows.
bool isWindow(uint32_t role);
// Whether the role may hold a selection of children (asked only when pages are checked).
bool mayHaveSelection(uint32_t role);
// Whether the role's children are a control's own parts, never the rows or cells of a model: its
// whole child list is short enough to ask without its count first.
bool listsOwnPartsOnly(uint32_t role);

// Whether a name has the shape of a toolkit's class name ("GtkScrollbar", "AdwTabBar",
// "EditorPage"): one word of letters and digits in two or more capitalised parts. GTK 4 names an
// element that has no label by its class.
bool looksLikeClassName(std::string_view name);
// Whether the role's name is the text it shows (a label's), never a class name.
bool namesItsText(uint32_t role);

// A document's address among its attributes: "DocURL", else "URI".
std::optional<std::string> documentAddress(GVariant* attributes);

}  // namespace tarvik::atspi
