#include "app/core/layout.h"

#include <algorithm>

namespace quill {

std::array<Rect, 8> attributeColumn(Point origin, Size button) {
    std::array<Rect, 8> column{};
    int top = origin.y;
    for (size_t i = 0; i < column.size(); ++i) {
        column[i] = {origin.x, top, button.width, button.height};
        const bool afterSetButton = i % 2 == 0;
        top = column[i].bottom() + (afterSetButton ? 6 : 13);
    }
    return column;
}

std::array<Rect, 5> caseColumn(Point origin, Size checkBox, Size button) {
    std::array<Rect, 5> column{};
    column[0] = {origin.x, origin.y, checkBox.width, checkBox.height};
    column[1] = {origin.x, column[0].bottom() + 6, checkBox.width, checkBox.height};
    column[2] = {origin.x, column[1].bottom() + 8, button.width, button.height};
    column[3] = {origin.x, column[2].bottom() + 6, button.width, button.height};
    column[4] = {origin.x, column[3].bottom() + 6, button.width, button.height};
    return column;
}

Rect tabAfterResize(const Rect& tab, int clientHeight) {
    return {tab.left, tab.top, tab.width, std::max(0, clientHeight - 4 - tab.top)};
}

Rect listAfterResize(const Rect& list, int clientWidth, int clientHeight) {
    return {list.left, list.top, std::max(0, clientWidth - 5 - list.left), std::max(0, clientHeight - 5 - list.top)};
}

std::array<int, 4> columnWidths(int width) {
    const int third = std::max(0, width) / 3;
    return {third, third, std::max(0, third - 8), 2};
}

AttachedUpDown attachUpDown(const Rect& field, const Rect& upDown) {
    const int width = std::min(upDown.width, field.width);
    return {{field.left, field.top, field.width - width, field.height},
            {field.right() - width, field.top, width, field.height}};
}

}  // namespace quill
