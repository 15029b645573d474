#pragma once

#include <array>
#include <compare>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace tarvik {

// A 128-bit identifier, written in canonical upper-case form and read in either case.
struct Uuid {
    std::array<uint8_t, 16> bytes{};

    // A random version-4 identifier from the system's random source.
    static Uuid random();
    // Reads "8-4-4-4-12" hexadecimal groups in either case; nothing for any other text.
    static std::optional<Uuid> parse(std::string_view text);

    // "E621E1F8-C36C-495A-93FC-0C247A3E6E5F".
    std::string text() const;
    // The same text's 36 characters, without an allocation.
    std::array<char, 36> characters() const;

    auto operator<=>(const Uuid&) const = default;
};

}  // namespace tarvik

template <>
struct std::hash<tarvik::Uuid> {
    size_t operator()(const tarvik::Uuid& uuid) const noexcept;
};
