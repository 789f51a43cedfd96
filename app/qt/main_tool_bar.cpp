#include "app/qt/main_tool_bar.h"

#include <map>
#include <utility>

#include <QAction>
#include <QApplication>
#include <QEvent>
#include <QGuiApplication>
#include <QIconEngine>
#include <QKeyEvent>
#include <QLayout>
#include <QPainter>
#include <QScreen>
#include <QStyleOption>
#include <QToolButton>
#include <QWindow>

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

// A face drawn for a scale when a button first shows it there, and kept: drawn at the screen's own
// scale, it never scales a bitmap up. Drawing one for every scale a screen might have before the
// window showed took a good part of its start. The other modes are the style's, as Qt makes them
// for an icon that has none of its own.
class FaceEngine : public QIconEngine {
public:
    FaceEngine(QString caption, QFont font, QPalette palette)
        : m_caption(std::move(caption)), m_font(std::move(font)), m_palette(std::move(palette)) {}

    QIconEngine* clone() const override { return new FaceEngine(*this); }
    QString key() const override { return QStringLiteral("quillmark-face"); }

    QList<QSize> availableSizes(QIcon::Mode, QIcon::State) override { return {MainToolBar::kFaceSize}; }

    QSize actualSize(const QSize& size, QIcon::Mode, QIcon::State) override { return fitted(size); }

    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override {
        return scaledPixmap(size, mode, state, 1);
    }

    // `size` is in device pixels.
    QPixmap scaledPixmap(const QSize& size, QIcon::Mode mode, QIcon::State, qreal scale) override {
        QPixmap& drawn = m_drawn[{static_cast<int>(mode), scale}];
        if (drawn.isNull()) {
            drawn = MainToolBar::face(m_caption, m_font, m_palette, scale);
            if (mode != QIcon::Normal) {
                QStyleOption option(0);
                option.palette = QGuiApplication::palette();
                drawn = QApplication::style()->generatedIconPixmap(mode, drawn, &option);
            }
        }
        const QSize shown = fitted(size / scale) * scale;
        if (drawn.size() == shown) return drawn;
        QPixmap smaller = drawn.scaled(shown, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        smaller.setDevicePixelRatio(scale);
        return smaller;
    }

    void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State state) override {
        const qreal scale = painter->device() ? painter->device()->devicePixelRatioF() : 1;
        painter->drawPixmap(rect, scaledPixmap(rect.size() * scale, mode, state, scale));
    }

private:
    // The face's size within `size`, its proportions kept; never larger than the face.
    static QSize fitted(const QSize& size) {
        const QSize face = MainToolBar::kFaceSize;
        return face.width() <= size.width() && face.height() <= size.height() ? face
                                                                              : face.scaled(size, Qt::KeepAspectRatio);
    }

    QString m_caption;
    QFont m_font;
    QPalette m_palette;
    std::map<std::pair<int, qreal>, QPixmap> m_drawn;  // by mode and scale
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
        case QEvent::ShowToParent: watchScreen(); break;
        default: break;
    }
}

QPixmap MainToolBar::face(const QString& caption, const QFont& font, const QPalette& palette, qreal scale) {
    const bool dark = palette.color(QPalette::Window).lightness() < palette.color(QPalette::WindowText).lightness();
    QPixmap pixmap(kFaceSize * scale);
    pixmap.setDevicePixelRatio(scale);
    pixmap.fill(dark ? palette.color(QPalette::Button) : QColor(192, 192, 192));
    QPainter painter(&pixmap);
    painter.setFont(font);
    painter.setPen(dark ? palette.color(QPalette::ButtonText) : QColor(Qt::black));
    painter.drawText(QRect(QPoint(0, 0), kFaceSize), Qt::AlignCenter, caption);
    return pixmap;
}

QIcon MainToolBar::faceIcon(const QString& caption) const { return QIcon(new FaceEngine(caption, font(), palette())); }

QAction* MainToolBar::addFace(const QString& caption, const QString& toolTip) {
    QAction* action = addAction(faceIcon(caption), caption);
    action->setToolTip(toolTip);
    QWidget* button = widgetForAction(action);
    button->setAccessibleName(toolTip);
    button->setFocusPolicy(Qt::TabFocus);
    button->installEventFilter(this);
    m_faces.emplace_back(action, caption);
    return action;
}

bool MainToolBar::eventFilter(QObject* watched, QEvent* event) {
    // Space presses a focused tool button already; Enter does as on every other button of the window.
    if (event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        const bool plain = (key->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier;
        if (plain && (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter)) {
            if (auto* button = qobject_cast<QToolButton*>(watched); button && button->isEnabled()) {
                button->click();
                return true;
            }
        }
    }
    return QToolBar::eventFilter(watched, event);
}

void MainToolBar::drawFaces() {
    for (const auto& [action, caption] : m_faces) action->setIcon(faceIcon(caption));
}

// A screen of a scale not drawn yet (the window moved there, or the screen's scale changed).
void MainToolBar::watchScreen() {
    QWindow* window = this->window()->windowHandle();
    if (!window || m_watchedWindow == window) return;
    m_watchedWindow = window;
    connect(window, &QWindow::screenChanged, this, [this](QScreen* screen) {
        drawFaces();
        if (screen) connect(screen, &QScreen::physicalDotsPerInchChanged, this, &MainToolBar::drawFaces);
    });
}

void MainToolBar::paintEvent(QPaintEvent* event) {
    QToolBar::paintEvent(event);
    QPainter painter(this);
    painter.setPen(palette().color(QPalette::Mid));
    painter.drawLine(0, height() - 1, width() - 1, height() - 1);
}

}  // namespace quill
