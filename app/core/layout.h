#pragma once

#include <array>

#include "app/core/geometry.h"

namespace quill {

// The layout rules' pixel sizes are those of a screen of 96 dots per inch; on a denser one (a window
// that is aware of its screen's DPI) each is scaled by dpi / 96, rounded.
inline constexpr int kBaseDpi = 96;
constexpr int scaledPixels(int pixels, int dpi) { return (pixels * dpi + kBaseDpi / 2) / kBaseDpi; }

// The attribute buttons stacked in one column from `origin`, each `button` in size: 6 pixels below a
// set button, 13 below a clear button, so the pairs read as pairs. The gaps do not scale with the font.
std::array<Rect, 8> attributeColumn(Point origin, Size button, int dpi = kBaseDpi);

// The two case check boxes and the three case buttons in one column from `origin`: 6 pixels between
// the check boxes, 8 before the first button, 6 between buttons.
std::array<Rect, 5> caseColumn(Point origin, Size checkBox, Size button, int dpi = kBaseDpi);

// After a size change to a client area of clientWidth x clientHeight: the tab control ends 4 pixels
// above the bottom, the list 5 pixels inside the right and bottom edges; left, top (and the tab's
// width) stay. Sizes that would fall below zero, as in a minimised window, are zero.
Rect tabAfterResize(const Rect& tab, int clientHeight, int dpi = kBaseDpi);
Rect listAfterResize(const Rect& list, int clientWidth, int clientHeight, int dpi = kBaseDpi);

// Column widths of the file list for a client area `width` pixels wide (inside its frame, without the
// vertical scroll bar, so the columns fit and no horizontal one shows): a third each for the names and
// the status less 8, and 2 for the folder, which is thereby practically hidden.
std::array<int, 4> columnWidths(int width, int dpi = kBaseDpi);

// An up-down attached inside the right end of its field: the field narrows by the up-down's width and
// the up-down takes the field's height.
struct AttachedUpDown {
    Rect field;
    Rect upDown;
};
AttachedUpDown attachUpDown(const Rect& field, const Rect& upDown);

}  // namespace quill
