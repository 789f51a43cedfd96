#include "app/qt/about_dlg.h"

#include <QIcon>
#include <QLabel>
#include <QPushButton>

#include "app/core/dialog_template.h"
#include "app/core/web_address.h"
#include "app/qt/dialog_font.h"
#include "app/qt/web_links.h"

namespace quill {

CAboutDlg::CAboutDlg(QWidget* parent) : QDialog(parent) {
    // Caption, system menu and close box only: without the customize hint the window manager adds more.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowCloseButtonHint);
    setWindowTitle(tr("关于 Quillmark"));
    setFont(dialogFont());
    const DialogBaseUnits units = dialogBaseUnits(font());
    auto place = [&](QWidget* widget, const DialogUnitRect& rect) {
        widget->setGeometry(toQRect(toPixels(rect, units)));
    };

    auto* icon = new QLabel(this);
    const QRect iconRect = toQRect(toPixels(kAboutIcon, units));
    icon->setPixmap(QIcon(QStringLiteral(":/quillmark/icon.png")).pixmap(iconRect.size()));
    icon->setGeometry(iconRect);

    const std::u16string address = productWebAddress().toStdU16String();
    const std::u16string_view host = withoutScheme(address);
    const std::pair<DialogUnitRect, QString> lines[] = {
        {kAboutVersion, tr("Version: 5.0")},
        {kAboutAuthor, tr("作者: Quillmark 开发组")},
        {kAboutDate, tr("Date: 2010.05.03 16:33:00")},
        {kAboutAddress, tr("地址: 示例路 1 号 (仅作示例)")},
        {kAboutWeb, tr("网址: %1").arg(QStringView(host.data(), static_cast<qsizetype>(host.size())))},
        {kAboutMail, tr("邮箱: support@quillmark.example")},
        {kAboutCode, tr("产品编号: QM-5000")},
    };
    for (const auto& [rect, text] : lines) {
        auto* label = new QLabel(text, this);
        label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        place(label, rect);
    }

    auto* ok = new QPushButton(tr("确定"), this);
    ok->setObjectName(QStringLiteral("1"));
    ok->setDefault(true);
    place(ok, kAboutOk);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    ok->setFocus();

    setFixedSize(toQRect(toPixels(kAboutTemplateSize, units)).size());
}

}  // namespace quill
