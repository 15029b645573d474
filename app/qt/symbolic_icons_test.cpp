#include "symbolic_icons.hpp"

#include <gtest/gtest.h>

#include <QFile>

#include <filesystem>
#include <string>

namespace tarvik {
namespace {

// The fallback theme must carry every icon the table names, or a symbol draws as nothing.
TEST(SymbolicIcons, EveryIconIsInTheFallbackTheme) {
    const std::filesystem::path adwaita = "/usr/share/icons/Adwaita";
    if (!std::filesystem::exists(adwaita)) GTEST_SKIP() << "the Adwaita icon theme is not installed";
    for (const SymbolicIcons::Row& row : SymbolicIcons::table()) {
        bool found = false;
        for (const auto& entry : std::filesystem::recursive_directory_iterator(adwaita)) {
            if (entry.path().stem() == std::string(row.icon)) {
                found = true;
                break;
            }
        }
        // A symbol no theme draws is drawn by the application's own icons.
        found = found || QFile::exists(QStringLiteral(":/icons/") + QString::fromUtf8(row.icon.data(), qsizetype(row.icon.size())) + QStringLiteral(".svg"));
        EXPECT_TRUE(found) << row.symbol << " -> " << row.icon;
    }
}

TEST(SymbolicIcons, UnknownSymbolHasNoIcon) {
    EXPECT_EQ(SymbolicIcons::iconName("magnifyingglass"), "system-search-symbolic");
    EXPECT_FALSE(SymbolicIcons::iconName("no.such.symbol"));
    // The open arrow points up and to the right, drawn by the application: the theme's arrows are
    // chevrons, and one turned reads as a corner.
    ASSERT_TRUE(SymbolicIcons::row("arrow.up.right"));
    EXPECT_EQ(SymbolicIcons::row("arrow.up.right")->icon, "tarvik-arrow-up-right-symbolic");
    EXPECT_EQ(SymbolicIcons::row("arrow.up.right")->rotation, 0);
}

// Where the theme has only the bare shape (a chevron for an arrow, a check, cross or pause bars
// without their circle, a filled triangle for a chevron) or none (an hourglass, a tray), the
// application draws the symbol as named.
TEST(SymbolicIcons, CircledAndArrowSymbolsAreTheApplicationsOwn) {
    const struct {
        const char* symbol;
        const char* icon;
    } cases[] = {
        {"arrow.up", "tarvik-arrow-up-symbolic"},
        {"checkmark.circle", "tarvik-checkmark-circle-symbolic"},
        {"xmark.circle", "tarvik-xmark-circle-symbolic"},
        {"hourglass", "tarvik-hourglass-symbolic"},
        {"tray", "tarvik-tray-symbolic"},
        {"pause.circle.fill", "tarvik-pause-circle-fill-symbolic"},
        {"checkmark.circle.fill", "tarvik-checkmark-circle-fill-symbolic"},
        {"info.circle.fill", "tarvik-info-circle-fill-symbolic"},
        {"xmark.circle.fill", "tarvik-xmark-circle-fill-symbolic"},
        {"chevron.right", "tarvik-chevron-right-symbolic"},
        {"chevron.left", "tarvik-chevron-left-symbolic"},
        {"chevron.down", "tarvik-chevron-down-symbolic"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(SymbolicIcons::iconName(c.symbol), c.icon) << c.symbol;
        EXPECT_TRUE(QFile::exists(QStringLiteral(":/icons/") + QString::fromUtf8(c.icon) + QStringLiteral(".svg"))) << c.icon;
    }
}

}  // namespace
}  // namespace tarvik
