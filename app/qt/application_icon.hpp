#pragma once

// The application's icon, the content pet: the picture the icon theme holds once installed, and
// the one every window carries so taskbars and window switchers show it.

#include <QIcon>
#include <QImage>

namespace tarvik {

// The sizes the icon is drawn at, as the hicolor theme keeps them.
inline constexpr int applicationIconSides[] = {16, 22, 24, 32, 48, 64, 128, 256};

// The icon `side` pixels square. Each pixel takes the colour of the sprite cell it falls in
// (nearest neighbour), so every size stays crisp, the sizes that are not a multiple of 16 included.
QImage applicationIconImage(int side);
// The icon as the theme has it under `themeName`; drawn at every size when the theme has none
// (a build run from its source tree).
QIcon applicationIcon(const QString& themeName);

}  // namespace tarvik
