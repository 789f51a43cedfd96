/*
 * Finds a main-window control's template entry by id and converts dialog-unit rectangles to
 * pixels.
 */
#include "app/core/dialog_template.h"

namespace quill {
namespace {

// a * b / c rounded half away from zero; c > 0.
int scaleRounded(int a, int b, int c) {
    const long long product = static_cast<long long>(a) * b;
    const long long half = c / 2;
    // Integer division truncates toward zero, so a negative product is negated, rounded and
    // negated back: 9 * 6 / 4 gives (54 + 2) / 4 = 14, and -9 * 6 / 4 gives -14.
    return static_cast<int>(product >= 0 ? (product + half) / c : -((-product + half) / c));
}

}  // namespace

const TemplateControl* findTemplateControl(ControlId id) {
    for (const TemplateControl& control : kMainTemplate) {
        if (control.id == id) return &control;
    }
    return nullptr;
}

Rect toPixels(const DialogUnitRect& rect, const DialogBaseUnits& units) {
    const int left = scaleRounded(rect.x, units.averageCharWidth, 4);
    const int top = scaleRounded(rect.y, units.charHeight, 8);
    const int right = scaleRounded(rect.x + rect.width, units.averageCharWidth, 4);
    const int bottom = scaleRounded(rect.y + rect.height, units.charHeight, 8);
    return {left, top, right - left, bottom - top};
}

}  // namespace quill
