/*
 * Builds the whole about box in its constructor, without a layout: rectangles in dialog units are
 * turned into pixels and set as fixed geometry. The order matters, because the units are measured
 * from the dialog's font, and that has to be set before anything is placed.
 */
#include "app/qt/about_dlg.h"

#include <QIcon>
#include <QLabel>
#include <QPushButton>

#include "app/core/captions.h"
#include "app/core/dialog_template.h"
#include "app/core/web_address.h"
#include "app/qt/dialog_font.h"
#include "app/qt/web_links.h"

namespace quill {
namespace {

QString fromU16(std::u16string_view text) {
    return QStringView(text.data(), static_cast<qsizetype>(text.size())).toString();
}

}  // namespace

CAboutDlg::CAboutDlg(QWidget* parent) : QDialog(parent) {
    // Caption, system menu and close box only: without the customize hint the window manager adds more.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowCloseButtonHint);
    setWindowTitle(fromU16(kAboutTitle));
    setFont(dialogFont());
    // Measured from the font set just above, which the labels and the button inherit, so the
    // rectangles grow with the text they hold.
    const DialogBaseUnits units = dialogBaseUnits(font());
    auto place = [&](QWidget* widget, const DialogUnitRect& rect) {
        widget->setGeometry(toQRect(toPixels(rect, units)));
    };

    auto* icon = new QLabel(this);
    // Converted ahead of the pixmap, so that the icon is requested at the size of its place.
    const QRect iconRect = toQRect(toPixels(kAboutIcon, units));
    icon->setPixmap(QIcon(QStringLiteral(":/quillmark/icon.png")).pixmap(iconRect.size()));
    icon->setGeometry(iconRect);

    const std::u16string address = productWebAddress().toStdU16String();
    // A view into `address`, which therefore has to be a named string that lives until the label
    // text is built.
    const std::u16string_view host = withoutScheme(address);
    const std::pair<DialogUnitRect, QString> lines[] = {
        {kAboutVersion, fromU16(kAboutVersionLine)},
        {kAboutAuthor, fromU16(kAboutAuthorLine)},
        {kAboutDate, fromU16(kAboutDateLine)},
        {kAboutAddress, fromU16(kAboutAddressLine)},
        {kAboutWeb, fromU16(kAboutWebPrefix) + fromU16(host)},
        {kAboutMail, fromU16(kAboutMailLine)},
        {kAboutCode, fromU16(kAboutCodeLine)},
    };
    for (const auto& [rect, text] : lines) {
        auto* label = new QLabel(text, this);
        label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        place(label, rect);
    }

    auto* ok = new QPushButton(fromU16(kAboutOkCaption), this);
    ok->setObjectName(QStringLiteral("1"));
    ok->setDefault(true);
    place(ok, kAboutOk);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    ok->setFocus();

    // The children sit at fixed pixels and would not follow a resize.
    setFixedSize(toQRect(toPixels(kAboutTemplateSize, units)).size());
}

}  // namespace quill
