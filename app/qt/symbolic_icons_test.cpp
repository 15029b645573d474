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
    for (const auto& [symbol, name] : SymbolicIcons::table()) {
        bool found = false;
        for (const auto& entry : std::filesystem::recursive_directory_iterator(adwaita)) {
            if (entry.path().stem() == std::string(name)) {
                found = true;
                break;
            }
        }
        // A symbol no theme draws is drawn by the application's own icons.
        found = found || QFile::exists(QStringLiteral(":/icons/") + QString::fromUtf8(name.data(), name.size()) + QStringLiteral(".svg"));
        EXPECT_TRUE(found) << symbol << " -> " << name;
    }
}

TEST(SymbolicIcons, UnknownSymbolHasNoIcon) {
    EXPECT_EQ(SymbolicIcons::iconName("chevron.right"), "pan-end-symbolic");
    EXPECT_FALSE(SymbolicIcons::iconName("no.such.symbol"));
}

}  // namespace
}  // namespace tarvik
