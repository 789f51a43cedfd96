#include "app/qt/main_tool_bar.h"

#include <QLayout>
#include <QPainter>
#include <QStyleOption>

namespace quill {

MainToolBar::MainToolBar(QWidget* parent) : QToolBar(parent) {
    setMovable(false);
    setFloatable(false);
    setIconSize(kFaceSize);
    setToolButtonStyle(Qt::ToolButtonIconOnly);
    if (layout()) layout()->setContentsMargins(gripperWidth() + 2, 2, 2, 3);
}

int MainToolBar::gripperWidth() const { return style()->pixelMetric(QStyle::PM_ToolBarHandleExtent, nullptr, this); }

QPixmap MainToolBar::face(const QString& caption, const QFont& font) {
    QPixmap pixmap(kFaceSize);
    pixmap.fill(QColor(192, 192, 192));
    QPainter painter(&pixmap);
    painter.setFont(font);
    painter.setPen(Qt::black);
    painter.drawText(pixmap.rect(), Qt::AlignCenter, caption);
    return pixmap;
}

void MainToolBar::paintEvent(QPaintEvent* event) {
    QToolBar::paintEvent(event);
    QPainter painter(this);
    QStyleOption gripper;
    gripper.initFrom(this);
    gripper.rect = QRect(1, 2, gripperWidth(), height() - 5);
    gripper.state |= QStyle::State_Horizontal;
    style()->drawPrimitive(QStyle::PE_IndicatorToolBarHandle, &gripper, &painter, this);
    painter.setPen(palette().color(QPalette::Mid));
    painter.drawLine(0, height() - 1, width() - 1, height() - 1);
}

}  // namespace quill
