#include "presentation/pet/pet_sprites.hpp"

#include <cmath>

namespace tarvik {

namespace {

constexpr PetSpriteFrame content{{
    "................", "....oo....oo....", "...offo..offo...", "...offooooffo...",
    "..offfffffffo...", "..offeffefffo...", "..offfffffffo...", "..offfpfffffo...",
    "...offfffffo....", "....offsffo.....", "...offfffffo....", "..offoffoffo....",
    "..oo.oo.oo.oo...", ".....oo.oo......", "................", "................",
}};
constexpr PetSpriteFrame playful{{
    "..............ss", "....oo....oo..ss", "...offo..offo.ss", "...offooooffo.ss",
    "..offfffffffo.ss", "..offeffefffo...", "..offfffffffo...", "..offfppffffo...",
    "...offfffffo....", "..ooffsfffo.....", ".oofffffffo.....", ".oofoffoffo.....",
    "..oo.oo.oo......", ".....oo..oo.....", "................", "................",
}};
constexpr PetSpriteFrame antsy{{
    "....oo....oo....", "...offo..offo...", "...offooooffo...", "..offfffffffo...",
    "..offeffefffo...", "..offfffffffo...", "..offfooofffo...", "...offfffffo....",
    "..oooffsffooo...", ".o..offffffo.o..", "....offffffo....", "...ooffooffoo...",
    "..oo.oo.oo.oo...", ".....oo.oo......", "................", "................",
}};
constexpr PetSpriteFrame thinking{{
    "............s...", "....oo....oo....", "...offo..offo.s.", "...offooooffo...",
    "..offfffffffo...", "..offeffefffo...", "..offfffffffo...", "..offfpoffffo...",
    "...offfffffo....", "....offsffo.....", "...offfffffo....", "..offoffoffo....",
    "..oo.oo.oo.oo...", ".....oo.oo......", "................", "................",
}};
constexpr PetSpriteFrame celebrating{{
    ".p....s...p....s", "...p.o....o.s...", "....oo....oo....", "...offo..offo...",
    "...offooooffo...", "..offfffffffo...", "..offeffefffo...", "..offfffffffo...",
    "..offfppffffo...", "...offfffffo....", ".oo.offsffo.oo..", "..oofffffffoo...",
    "....offoffo.....", "....oo.oo.......", "...oo...oo......", "................",
}};

}  // namespace

namespace PetSpriteLibrary {

const PetSpriteFrame& sprite(PetMood mood) {
    switch (mood) {
        case PetMood::content: return content;
        case PetMood::playful: return playful;
        case PetMood::antsy: return antsy;
        case PetMood::thinking: return thinking;
        case PetMood::celebrating: return celebrating;
    }
    return content;
}

std::optional<PetColor> color(char cell) {
    switch (cell) {
        case 'o':
        case 'e': return PetColor{0.16, 0.12, 0.20};
        case 'f': return PetColor{0.98, 0.78, 0.42};
        case 's': return PetColor{0.86, 0.42, 0.38};
        case 'p': return PetColor{1.00, 0.42, 0.62};
        default: return std::nullopt;
    }
}

std::vector<PetCell> cells(const PetSpriteFrame& frame, double width, double height) {
    const double cellWidth = width * 0.0625;
    const double cellHeight = height * 0.0625;
    std::vector<PetCell> filled;
    for (size_t row = 0; row < frame.rows.size(); ++row) {
        for (size_t column = 0; column < frame.rows[row].size(); ++column) {
            const std::optional<PetColor> fill = color(frame.rows[row][column]);
            if (!fill) continue;
            filled.push_back({static_cast<double>(column) * cellWidth, static_cast<double>(row) * cellHeight,
                              std::ceil(cellWidth), std::ceil(cellHeight), *fill});
        }
    }
    return filled;
}

}  // namespace PetSpriteLibrary

std::string TarvikPetView::accessibilityLabel(PetMood mood) {
    switch (mood) {
        case PetMood::content: return "Tarvik is content";
        case PetMood::playful: return "Tarvik is feeling playful";
        case PetMood::antsy: return "Tarvik is trying to get your attention";
        case PetMood::thinking: return "Tarvik is thinking";
        case PetMood::celebrating: return "Tarvik is celebrating";
    }
    return "Tarvik is content";
}

}  // namespace tarvik
