// The pet's frames, palette and drawing, its spoken label, the tray head with its signs, and the
// launch greeting.

#include <gtest/gtest.h>

#include <map>

#include "presentation/pet/head_image.hpp"
#include "presentation/pet/launch_greeting.hpp"
#include "presentation/pet/pet_sprites.hpp"

namespace tarvik {
namespace {

TEST(PetSpriteLibraryTest, EachMoodHasItsFrameRowForRow) {
    const std::map<PetMood, std::array<std::string_view, 16>> frames = {
        {PetMood::content,
         {"................", "....oo....oo....", "...offo..offo...", "...offooooffo...",
          "..offfffffffo...", "..offeffefffo...", "..offfffffffo...", "..offfpfffffo...",
          "...offfffffo....", "....offsffo.....", "...offfffffo....", "..offoffoffo....",
          "..oo.oo.oo.oo...", ".....oo.oo......", "................", "................"}},
        {PetMood::playful,
         {"..............ss", "....oo....oo..ss", "...offo..offo.ss", "...offooooffo.ss",
          "..offfffffffo.ss", "..offeffefffo...", "..offfffffffo...", "..offfppffffo...",
          "...offfffffo....", "..ooffsfffo.....", ".oofffffffo.....", ".oofoffoffo.....",
          "..oo.oo.oo......", ".....oo..oo.....", "................", "................"}},
        {PetMood::antsy,
         {"....oo....oo....", "...offo..offo...", "...offooooffo...", "..offfffffffo...",
          "..offeffefffo...", "..offfffffffo...", "..offfooofffo...", "...offfffffo....",
          "..oooffsffooo...", ".o..offffffo.o..", "....offffffo....", "...ooffooffoo...",
          "..oo.oo.oo.oo...", ".....oo.oo......", "................", "................"}},
        {PetMood::thinking,
         {"............s...", "....oo....oo....", "...offo..offo.s.", "...offooooffo...",
          "..offfffffffo...", "..offeffefffo...", "..offfffffffo...", "..offfpoffffo...",
          "...offfffffo....", "....offsffo.....", "...offfffffo....", "..offoffoffo....",
          "..oo.oo.oo.oo...", ".....oo.oo......", "................", "................"}},
        {PetMood::celebrating,
         {".p....s...p....s", "...p.o....o.s...", "....oo....oo....", "...offo..offo...",
          "...offooooffo...", "..offfffffffo...", "..offeffefffo...", "..offfffffffo...",
          "..offfppffffo...", "...offfffffo....", ".oo.offsffo.oo..", "..oofffffffoo...",
          "....offoffo.....", "....oo.oo.......", "...oo...oo......", "................"}},
    };
    for (const auto& [mood, rows] : frames) {
        SCOPED_TRACE(std::string(rawValue(mood)));
        for (size_t row = 0; row < 16; ++row) EXPECT_EQ(PetSpriteLibrary::sprite(mood).rows[row], rows[row]) << "row " << row;
    }
}

TEST(PetSpriteLibraryTest, ThePaletteNamesFiveCharactersAndLeavesEveryOtherCellClear) {
    const PetColor outline{0.16, 0.12, 0.20};
    EXPECT_EQ(PetSpriteLibrary::color('o'), outline);
    EXPECT_EQ(PetSpriteLibrary::color('e'), outline) << "the eyes are the outline's colour";
    EXPECT_EQ(PetSpriteLibrary::color('f'), (PetColor{0.98, 0.78, 0.42}));
    EXPECT_EQ(PetSpriteLibrary::color('s'), (PetColor{0.86, 0.42, 0.38}));
    EXPECT_EQ(PetSpriteLibrary::color('p'), (PetColor{1.00, 0.42, 0.62}));
    for (char other : {'.', ' ', 'O', 'x', '\0'}) EXPECT_EQ(PetSpriteLibrary::color(other), std::nullopt) << other;
}

TEST(PetSpriteLibraryTest, CellsFillTheAreaInSixteenthsRoundedUpSoFractionalCellsOverlap) {
    const PetSpriteFrame& content = PetSpriteLibrary::sprite(PetMood::content);
    const std::vector<PetCell> exact = PetSpriteLibrary::cells(content, 64, 64);
    // Row 0 of the content pet is empty: its ears start on the second row.
    ASSERT_FALSE(exact.empty());
    EXPECT_EQ(exact.front(), (PetCell{16, 4, 4, 4, *PetSpriteLibrary::color('o')}));

    const std::vector<PetCell> fractional = PetSpriteLibrary::cells(content, 50, 50);
    ASSERT_EQ(fractional.size(), exact.size());
    EXPECT_DOUBLE_EQ(fractional.front().x, 12.5);
    EXPECT_DOUBLE_EQ(fractional.front().y, 3.125);
    EXPECT_EQ(fractional.front().width, 4) << "3.125 rounds up, so neighbours overlap";
    EXPECT_EQ(fractional[1].x - fractional[0].x, 3.125);

    // The celebrating pet uses rows 0 to 14.
    double lowest = 0;
    for (const PetCell& cell : PetSpriteLibrary::cells(PetSpriteLibrary::sprite(PetMood::celebrating), 16, 16))
        lowest = std::max(lowest, cell.y);
    EXPECT_EQ(lowest, 14);
}

TEST(TarvikPetViewTest, ThePetSaysItsMoodInWords) {
    const std::vector<std::pair<PetMood, std::string>> labels = {
        {PetMood::content, "Tarvik is content"},
        {PetMood::playful, "Tarvik is feeling playful"},
        {PetMood::antsy, "Tarvik is trying to get your attention"},
        {PetMood::thinking, "Tarvik is thinking"},
        {PetMood::celebrating, "Tarvik is celebrating"},
    };
    for (const auto& [mood, label] : labels) EXPECT_EQ(TarvikPetView::accessibilityLabel(mood), label);
}

// Counts of each ink in a head picture.
std::map<std::optional<HeadInk>, int> inks(const TarvikHeadImage::Grid& grid) {
    std::map<std::optional<HeadInk>, int> counted;
    for (const auto& row : grid)
        for (const auto& pixel : row) ++counted[pixel];
    return counted;
}

TEST(TarvikHeadImageTest, TheHeadCarriesThePauseBadgeOrElseTheUpdateDot) {
    using Grid = TarvikHeadImage::Grid;
    const Grid plain = TarvikHeadImage::pixels(false, false);
    // The 36 squares, read from the bottom left: (5, 13) is row 4 from the top.
    EXPECT_EQ(inks(plain)[HeadInk::outline], 36);
    EXPECT_EQ(plain[17 - 13][5], HeadInk::outline);
    EXPECT_EQ(plain[17 - 9][6], HeadInk::outline) << "an eye";
    EXPECT_EQ(plain[17 - 9][7], HeadInk::face);
    EXPECT_EQ(plain[17 - 12][5], HeadInk::face) << "inside the left ear";
    EXPECT_EQ(plain[17 - 4][8], HeadInk::rim) << "right below the chin";
    EXPECT_EQ(plain[17 - 3][8], std::nullopt);
    EXPECT_EQ(plain[0][0], std::nullopt);
    EXPECT_EQ(inks(plain)[HeadInk::badge] + inks(plain)[HeadInk::dot], 0);

    struct Case {
        bool dot;
        bool badge;
        int outline;
        int bars;
        int dots;
    };
    for (const Case& c : {Case{false, false, 36, 0, 0}, Case{true, false, 36, 0, 9}, Case{false, true, 35, 8, 0},
                          Case{true, true, 35, 8, 0}}) {
        SCOPED_TRACE(::testing::Message() << "dot " << c.dot << ", badge " << c.badge);
        const Grid grid = TarvikHeadImage::pixels(c.dot, c.badge);
        std::map<std::optional<HeadInk>, int> counted = inks(grid);
        EXPECT_EQ(counted[HeadInk::outline], c.outline) << "the badge takes the ear square (13, 12)";
        EXPECT_EQ(counted[HeadInk::badge], c.bars);
        EXPECT_EQ(counted[HeadInk::dot], c.dots);
        // On a panel as dark as the outline the silhouette still shows: the outline never meets
        // the clear panel, a light rim or ground always lies between.
        for (int row = 0; row < TarvikHeadImage::size; ++row) {
            for (int column = 0; column < TarvikHeadImage::size; ++column) {
                if (grid[row][column] != HeadInk::outline) continue;
                for (int dy = -1; dy <= 1; ++dy) {
                    for (int dx = -1; dx <= 1; ++dx) {
                        const int r = row + dy, k = column + dx;
                        if (r < 0 || k < 0 || r >= TarvikHeadImage::size || k >= TarvikHeadImage::size) continue;
                        EXPECT_TRUE(grid[r][k].has_value()) << "the outline at row " << row << ", column " << column
                                                            << " meets the panel at row " << r << ", column " << k;
                    }
                }
            }
        }
    }
    // The pause sign's bars stand at x 14 and 17, four squares high from y 13.
    const Grid paused = TarvikHeadImage::pixels(false, true);
    for (const int y : {13, 14, 15, 16}) {
        EXPECT_EQ(paused[17 - y][14], HeadInk::badge) << y;
        EXPECT_EQ(paused[17 - y][17], HeadInk::badge) << y;
        EXPECT_EQ(paused[17 - y][15], HeadInk::badgeGround) << y;
        EXPECT_EQ(paused[17 - y][16], HeadInk::badgeGround) << y;
    }
    EXPECT_EQ(paused[17 - 12][13], HeadInk::badgeGround);
    EXPECT_EQ(paused[17 - 17][17], HeadInk::badgeGround);
    EXPECT_EQ(paused[17 - 12][17], HeadInk::badgeGround);
    const Grid update = TarvikHeadImage::pixels(true, false);
    EXPECT_EQ(update[17 - 14][15], HeadInk::dot);
    EXPECT_EQ(update[17 - 16][17], HeadInk::dot);
    EXPECT_EQ(update[17 - 12][13], HeadInk::outline) << "the dot stays clear of the ear";
}

TEST(TarvikHeadImageTest, EachTraySizeTakesWholePixelsPerCellAndKeepsEverySquare) {
    using Placement = TarvikHeadImage::Placement;
    struct Case {
        int side;
        Placement placed;
    };
    const Case cases[] = {
        // Too small for the whole grid: its clear margin is left out.
        {16, {.cell = 1, .firstColumn = 2, .firstRow = 0, .columns = 16, .rows = 14, .x = 0, .y = 1}},
        {18, {.cell = 1, .columns = 18, .rows = 18}},
        {22, {.cell = 1, .columns = 18, .rows = 18, .x = 2, .y = 2}},
        {24, {.cell = 1, .columns = 18, .rows = 18, .x = 3, .y = 3}},
        {32, {.cell = 2, .firstColumn = 2, .columns = 16, .rows = 14, .x = 0, .y = 2}},
        {36, {.cell = 2, .columns = 18, .rows = 18}},
        {48, {.cell = 3, .firstColumn = 2, .columns = 16, .rows = 14, .x = 0, .y = 3}},
    };
    for (const Case& c : cases) EXPECT_EQ(TarvikHeadImage::placement(c.side), c.placed) << c.side;
    for (const int side : TarvikHeadImage::traySides("")) {
        const Placement placed = TarvikHeadImage::placement(side);
        EXPECT_LE(placed.x + placed.columns * placed.cell, side) << side;
        EXPECT_LE(placed.y + placed.rows * placed.cell, side) << side;
        for (const bool badge : {false, true}) {
            const TarvikHeadImage::Grid grid = TarvikHeadImage::pixels(!badge, badge);
            for (int row = 0; row < TarvikHeadImage::size; ++row) {
                for (int column = 0; column < TarvikHeadImage::size; ++column) {
                    if (!grid[row][column]) continue;
                    EXPECT_TRUE(row >= placed.firstRow && row < placed.firstRow + placed.rows &&
                                column >= placed.firstColumn && column < placed.firstColumn + placed.columns)
                        << "side " << side << " leaves out the square at row " << row << ", column " << column;
                }
            }
        }
    }
}

TEST(TarvikHeadImageTest, TheXfcePanelGetsOnlyAPictureItNeverScales) {
    const std::vector<int> every{16, 18, 20, 22, 24, 32, 36, 48};
    const struct {
        const char* desktop;
        std::vector<int> sides;
    } cases[] = {
        {"XFCE", {16}},
        {"xfce", {16}},
        {"X-Generic:XFCE", {16}},
        {"", every},
        {"KDE", every},
        {"ubuntu:GNOME", every},
        {"X-Cinnamon", every},
    };
    for (const auto& c : cases) EXPECT_EQ(TarvikHeadImage::traySides(c.desktop), c.sides) << c.desktop;
}

TEST(TarvikCopyTest, TheGreetingFollowsTheAssistantsHealthOnceSetupIsDone) {
    using H = CodexHealthState;
    const std::string stillGettingReady = "hey! i'm Tarvik. i'm still getting chat ready";
    const std::vector<std::pair<H, std::string>> lines = {
        {H::Ready{}, "hey! i'm Tarvik. what should i help you remember today?"},
        {H::UsageLimited{}, "hey! i'm Tarvik. your ChatGPT usage is used up, so i'm resting until it resets"},
        {H::UsageLimited{Date{1'800'000'000}}, "hey! i'm Tarvik. your ChatGPT usage is used up, so i'm resting until it resets"},
        {H::NotInstalled{}, "hey! i'm Tarvik. install Codex to use chat with me"},
        {H::SignedOut{}, "hey! i'm Tarvik. run codex login and sign in so i can finish waking up"},
        {H::CodexOutdated{}, "hey! i'm Tarvik. update Codex so i can wake up"},
        {H::Recovering{}, stillGettingReady},
        {H::ModelUnavailable{}, stillGettingReady},
        {H::KeyMissing{}, stillGettingReady},
        {H::KeyRejected{}, stillGettingReady},
        {H::KeyNoCredit{}, stillGettingReady},
    };
    for (const auto& [health, line] : lines) {
        EXPECT_EQ(TarvikCopy::launchGreeting(health, false), line);
        EXPECT_EQ(TarvikCopy::launchGreeting(health, true), std::nullopt) << "no greeting before setup";
    }
}

}  // namespace
}  // namespace tarvik
