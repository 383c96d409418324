// The tray icon's picture, drawn for each size a tray asks for: the tool's mouse above
// a battery bar a third of the icon high, whose fill shows the level in its colour (red
// at 5 % and below, orange to 15 %, green above), blue with a flash while the mouse
// charges on its cable, and a greyed mouse over an empty bar while no mouse answers.
#pragma once

#include <QColor>
#include <QIcon>
#include <QImage>
#include <QRect>

namespace kestrova {

struct TrayLook {
    bool answering = false;
    // 0-100, or -1 while no level is known.
    int level = -1;
    bool charging = false;
};

// The sizes drawn for the tray; others are scaled from the nearest.
inline constexpr int kTraySizes[] = {16, 22, 24, 32, 48, 64};

// The colour the bar's fill takes for `look`.
QColor LevelColour(const TrayLook& look);
// Where the bar's fill may go in an icon of `size` pixels (the bar without its frame).
QRect LevelBarInside(int size);
QImage DrawTrayPicture(const TrayLook& look, int size);
QIcon TrayIconFor(const TrayLook& look);

}  // namespace kestrova
