#pragma once

// Text reaches memory.sqlite only as well-formed UTF-8 (ill-formed sequences replaced), so what
// is hashed, indexed and encoded as JSON agrees with what every later read returns.

#include <optional>
#include <string>

#include "foundation/text.hpp"

namespace tarvik {

inline std::string validText(const std::string& value) {
    return text::isValidUtf8(value) ? value : text::replacingInvalidUtf8(value);
}

inline std::optional<std::string> validText(const std::optional<std::string>& value) {
    if (!value) return std::nullopt;
    return validText(*value);
}

}  // namespace tarvik
