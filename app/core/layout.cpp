/*
 * Computes pixel rectangles and column widths from the sizes passed in, scaling the fixed gaps to
 * the screen's DPI; it holds no state, and applying the results is left to the caller.
 */
#include "app/core/layout.h"

#include <algorithm>

namespace quill {

std::array<Rect, 8> attributeColumn(Point origin, Size button, int dpi) {
    std::array<Rect, 8> column{};
    int top = origin.y;
    for (size_t i = 0; i < column.size(); ++i) {
        column[i] = {origin.x, top, button.width, button.height};
        // Even slots are the set buttons, as the attribute page's ids alternate set and clear:
        // 20-pixel buttons from top 0 at 96 DPI get the tops 0, 26, 59, 85.
        const bool afterSetButton = i % 2 == 0;
        top = column[i].bottom() + scaledPixels(afterSetButton ? 6 : 13, dpi);
    }
    return column;
}

std::array<Rect, 5> caseColumn(Point origin, Size checkBox, Size button, int dpi) {
    const int gap = scaledPixels(6, dpi), beforeButtons = scaledPixels(8, dpi);
    std::array<Rect, 5> column{};
    column[0] = {origin.x, origin.y, checkBox.width, checkBox.height};
    column[1] = {origin.x, column[0].bottom() + gap, checkBox.width, checkBox.height};
    column[2] = {origin.x, column[1].bottom() + beforeButtons, button.width, button.height};
    column[3] = {origin.x, column[2].bottom() + gap, button.width, button.height};
    column[4] = {origin.x, column[3].bottom() + gap, button.width, button.height};
    return column;
}

Rect tabAfterResize(const Rect& tab, int clientHeight, int dpi) {
    return {tab.left, tab.top, tab.width, std::max(0, clientHeight - scaledPixels(4, dpi) - tab.top)};
}

Rect listAfterResize(const Rect& list, int clientWidth, int clientHeight, int dpi) {
    const int margin = scaledPixels(5, dpi);
    return {list.left, list.top, std::max(0, clientWidth - margin - list.left),
            std::max(0, clientHeight - margin - list.top)};
}

std::array<int, 4> columnWidths(int width, int dpi) {
    // The division drops a remainder: 300 pixels at 96 DPI give 100, 100, 92 and 2, a sum of 294.
    const int third = std::max(0, width) / 3;
    return {third, third, std::max(0, third - scaledPixels(8, dpi)), scaledPixels(2, dpi)};
}

AttachedUpDown attachUpDown(const Rect& field, const Rect& upDown) {
    // Capped so that the field's width can't go negative: a field of 80 with an up-down of 16
    // splits into 64 and 16.
    const int width = std::min(upDown.width, field.width);
    return {{field.left, field.top, field.width - width, field.height},
            {field.right() - width, field.top, width, field.height}};
}

}  // namespace quill
