#include "app/qt/message_box.h"

#include <QApplication>
#include <QCoreApplication>
#include <QFileInfo>
#include <QFontMetrics>
#include <QGridLayout>
#include <QMessageBox>
#include <QStyle>

namespace quill {
namespace {

MessageInterceptor& interceptor() {
    static MessageInterceptor instance;
    return instance;
}

}  // namespace

QString programName() { return QFileInfo(QCoreApplication::applicationFilePath()).completeBaseName(); }

void showMessage(QWidget* owner, const QString& text) {
    if (interceptor()) {
        interceptor()(owner, programName(), text);
        return;
    }
    createMessageBox(owner, programName(), text)->exec();
}

std::unique_ptr<QMessageBox> createMessageBox(QWidget* owner, const QString& caption, const QString& text) {
    auto box = std::make_unique<QMessageBox>(QMessageBox::NoIcon, caption, text, QMessageBox::Ok, owner);
    box->setWindowModality(Qt::ApplicationModal);
    box->setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    if (owner) box->setFont(owner->window()->font());
    // The frame's caption is as wide as its text plus the room of the frame's icon and close button;
    // QMessageBox sizes itself to its message alone, so a spacer below the message holds the width.
    const QFontMetrics title(QApplication::font("QMdiSubWindowTitleBar"));
    const int buttons = 4 * box->style()->pixelMetric(QStyle::PM_TitleBarHeight);
    if (auto* grid = qobject_cast<QGridLayout*>(box->layout())) {
        grid->addItem(
            new QSpacerItem(title.horizontalAdvance(caption) + buttons, 0, QSizePolicy::Minimum, QSizePolicy::Fixed),
            grid->rowCount(), 0, 1, grid->columnCount());
        // Of fixed size, so no window manager offers to maximise it.
        grid->setSizeConstraint(QLayout::SetFixedSize);
    }
    return box;
}

void setMessageInterceptor(MessageInterceptor replacement) { interceptor() = std::move(replacement); }

}  // namespace quill
