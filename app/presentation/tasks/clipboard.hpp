#pragma once

// The desktop clipboard, as the task list writes to it: one plain text at a time.

#include <string>

namespace tarvik {

class Clipboard {
public:
    virtual ~Clipboard() = default;
    // Replaces the clipboard's contents with `text`; false when the clipboard refused it.
    virtual bool writeText(const std::string& text) = 0;
};

}  // namespace tarvik
