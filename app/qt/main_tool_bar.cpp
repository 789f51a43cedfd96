#include "app/qt/main_tool_bar.h"

#include <QAction>
#include <QEvent>
#include <QLayout>
#include <QPainter>
#include <QStyleOption>

namespace quill {
namespace {

// Qt draws a toolbar's handle only inside a main window; here an item of the bar's own draws it.
class ToolBarGripper : public QWidget {
public:
    explicit ToolBarGripper(QToolBar* bar) : QWidget(bar) {
        setFocusPolicy(Qt::NoFocus);
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setFixedWidth(style()->pixelMetric(QStyle::PM_ToolBarHandleExtent, nullptr, bar) + 2);
        setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Ignored);
    }

    QSize sizeHint() const override { return {width(), 0}; }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        QStyleOption option;
        option.initFrom(this);
        option.rect = rect().adjusted(1, 1, -1, -1);
        option.state |= QStyle::State_Horizontal;
        style()->drawPrimitive(QStyle::PE_IndicatorToolBarHandle, &option, &painter, this);
    }
};

}  // namespace

MainToolBar::MainToolBar(QWidget* parent) : QToolBar(parent) {
    setMovable(false);
    setFloatable(false);
    setIconSize(kFaceSize);
    setToolButtonStyle(Qt::ToolButtonIconOnly);
    m_gripper = new ToolBarGripper(this);
    addWidget(m_gripper);
    applyMargins();
}

void MainToolBar::applyMargins() {
    // Even margins only: QToolBar's layout takes the left margin for the top offset and the top
    // margin for the left one. One pixel all round keeps the buttons off the bottom border.
    if (!layout()) return;
    layout()->setContentsMargins(1, 1, 1, 1);
    layout()->setSpacing(0);
}

void MainToolBar::changeEvent(QEvent* event) {
    QToolBar::changeEvent(event);
    switch (event->type()) {
        // A style change makes QToolBar put back the style's own margins and spacing.
        case QEvent::StyleChange:
            applyMargins();
            drawFaces();
            break;
        case QEvent::PaletteChange:
        case QEvent::FontChange: drawFaces(); break;
        default: break;
    }
}

QPixmap MainToolBar::face(const QString& caption, const QFont& font, const QPalette& palette) {
    const bool dark = palette.color(QPalette::Window).lightness() < palette.color(QPalette::WindowText).lightness();
    QPixmap pixmap(kFaceSize);
    pixmap.fill(dark ? palette.color(QPalette::Button) : QColor(192, 192, 192));
    QPainter painter(&pixmap);
    painter.setFont(font);
    painter.setPen(dark ? palette.color(QPalette::ButtonText) : QColor(Qt::black));
    painter.drawText(pixmap.rect(), Qt::AlignCenter, caption);
    return pixmap;
}

QAction* MainToolBar::addFace(const QString& caption) {
    // No text on the action: it would become a tool tip, and these buttons have none.
    QAction* action = addAction(QIcon(face(caption, font(), palette())), QString());
    m_faces.emplace_back(action, caption);
    return action;
}

void MainToolBar::drawFaces() {
    for (const auto& [action, caption] : m_faces) action->setIcon(QIcon(face(caption, font(), palette())));
}

void MainToolBar::paintEvent(QPaintEvent* event) {
    QToolBar::paintEvent(event);
    QPainter painter(this);
    painter.setPen(palette().color(QPalette::Mid));
    painter.drawLine(0, height() - 1, width() - 1, height() - 1);
}

}  // namespace quill
