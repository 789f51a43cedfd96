/*
 * Picks the font for dialogs from the installed families and measures the base units that turn
 * dialog units into pixels.
 */
#include "app/qt/dialog_font.h"

#include <QFontDatabase>
#include <QFontMetrics>
#include <QStringList>

namespace quill {

QFont dialogFont() {
    const QStringList families = QFontDatabase::families();
    QString chosen;
    for (const QString& candidate :
         {QStringLiteral("宋体"), QStringLiteral("SimSun"), QStringLiteral("WenQuanYi Micro Hei")}) {
        // The candidates stand in order of preference, so the first one installed wins.
        if (families.contains(candidate, Qt::CaseInsensitive)) {
            chosen = candidate;
            break;
        }
    }
    if (chosen.isEmpty()) {
        for (const QString& family : families) {
            if (QFontDatabase::writingSystems(family).contains(QFontDatabase::SimplifiedChinese)) {
                chosen = family;
                break;
            }
        }
    }
    // With no suitable family the application's default font is used, also at 9 points.
    QFont font = chosen.isEmpty() ? QFont() : QFont(chosen);
    font.setPointSize(9);
    return font;
}

DialogBaseUnits dialogBaseUnits(const QFont& font) {
    const QFontMetrics metrics(font);
    // The average width of the 52 Latin letters, rounded, as dialog units are defined.
    const int letters =
        metrics.horizontalAdvance(QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"));
    // Halves with rounding up: an advance of 338 gives 338 / 26 = 13, then (13 + 1) / 2 = 7 for an
    // average of 6.5.
    return {(letters / 26 + 1) / 2, metrics.height()};
}

}  // namespace quill
