#pragma once

#include <QPixmap>

namespace ravonde::artwork {

// The pictures of the windows, drawn by the program itself so that they stay sharp and need no
// files beside it.

// A navigation icon of 70 x 70 by page index (0 welcome, 1 search, 2 document, 3 order, 4 link,
// 5 config, 6 goodcoupon): the highlighted one of ImageList1 or the normal one of ImageList2.
QPixmap NavigationIcon(int page, bool highlighted);
inline constexpr int kNavigationPages = 7;

// A tab picture of 140 x 50 of the welcome page (0 "ask", 1 "learn").
QPixmap TabPicture(int tab, bool highlighted);

QPixmap Logo();               // 124 x 26, white on the title strip's colour
QPixmap MinimiseIcon();       // 22 x 22
QPixmap CloseIcon(int size);  // size x size, white
QPixmap TileIcon(int tile);   // 48 x 48, the four earnings tiles
QPixmap UserIcon();           // 64 x 64
QPixmap ReferralPicture();    // 70 x 70
QPixmap Banner();             // 450 x 70
QPixmap QueryButton();        // 80 x 30, the orders page's query button
QPixmap SearchButton();       // 80 x 30, the search page's search button

}  // namespace ravonde::artwork
