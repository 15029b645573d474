#pragma once

#include <string>
#include <string_view>

namespace tarvik::AccountWindowTitle {

// A window title cleaned of what applications decorate it with: leading white space and status
// glyphs (spinner frames, dots, stars), a leading unread count such as "(3) ", a trailing
// "- Audio playing" and a trailing "- High Memory Usage - 1.2 GB"; the words are then joined by
// single spaces. Pure.
std::string normalize(std::string_view title);

// Whether the scalar is one of the 40 spinner and status marks applications put in front of
// titles and lines (stars, dots, circles, braille spinner frames, ellipses).
bool isStatusGlyph(char32_t scalar);

}  // namespace tarvik::AccountWindowTitle
