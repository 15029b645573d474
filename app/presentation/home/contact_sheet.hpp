#pragma once

// What the contact sheet shows for its two kinds: after setup it introduces the maker, after an
// update it names the new version and offers "Don't ask again".

#include <optional>
#include <string>

#include "home/contact_ask.hpp"

namespace tarvik::ContactSheet {

struct Texts {
    bool showsIcon = false;
    std::string title;
    std::string note;
    // The question over the use field, also that field's accessibility label.
    std::string question;
    std::optional<std::string> usePlaceholder;
    bool fieldsSideBySide = false;
    bool showsDecline = false;
    // The sheet's width, padding included.
    double width = 380;
};

Texts texts(ContactAskVariant variant, const std::string& appVersion);

inline constexpr const char* emailPlaceholder = "name@example.com";

}  // namespace tarvik::ContactSheet
