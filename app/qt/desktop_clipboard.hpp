#pragma once

// The task list's clipboard on the desktop: Qt's clipboard, which on X11 keeps owning the text
// until another program takes the selection.

#include "presentation/tasks/clipboard.hpp"

namespace tarvik {

class DesktopClipboard final : public Clipboard {
public:
    // Needs a QGuiApplication for as long as it is used.
    bool writeText(const std::string& text) override;
};

}  // namespace tarvik
