#pragma once

// The pet's look: one still 16 × 16 frame per mood, drawn from text (each character names the
// colour of one cell), its palette, how a frame fills a drawing area, and what the pet says to a
// screen reader.

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "model/pet_mood.hpp"

namespace tarvik {

struct PetSpriteFrame {
    // 16 rows of 16 cells, row 0 at the top, character 0 on the left.
    std::array<std::string_view, 16> rows;
    bool operator==(const PetSpriteFrame&) const = default;
};

// An opaque sRGB colour, each channel 0…1.
struct PetColor {
    double red = 0;
    double green = 0;
    double blue = 0;
    bool operator==(const PetColor&) const = default;
};

// One filled cell of a drawn frame, in the drawing area's units, origin top left.
struct PetCell {
    double x = 0;
    double y = 0;
    double width = 0;
    double height = 0;
    PetColor color;
    bool operator==(const PetCell&) const = default;
};

namespace PetSpriteLibrary {
const PetSpriteFrame& sprite(PetMood mood);
// The colour a cell character names; none for '.' and any character outside the palette.
std::optional<PetColor> color(char cell);
// The filled cells of `frame` over a width × height area: cells one sixteenth of it apart, each
// as wide and high as the next whole unit at or above that, so neighbours overlap at fractional
// sizes rather than leave seams.
std::vector<PetCell> cells(const PetSpriteFrame& frame, double width, double height);
}  // namespace PetSpriteLibrary

namespace TarvikPetView {
// "Tarvik is " and the mood's phrase: "Tarvik is trying to get your attention".
std::string accessibilityLabel(PetMood mood);
}  // namespace TarvikPetView

}  // namespace tarvik
