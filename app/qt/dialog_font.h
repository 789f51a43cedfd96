#pragma once

#include <QFont>
#include <QRect>

#include "app/core/dialog_template.h"
#include "app/core/geometry.h"

namespace quill {

// 宋体 9 pt where it is installed, else a font that covers Simplified Chinese.
QFont dialogFont();

// The font's base units as the dialog-unit conversion needs them.
DialogBaseUnits dialogBaseUnits(const QFont& font);

inline QRect toQRect(const Rect& r) { return {r.left, r.top, r.width, r.height}; }
inline Rect fromQRect(const QRect& r) { return {r.x(), r.y(), r.width(), r.height()}; }

}  // namespace quill
