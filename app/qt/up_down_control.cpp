/*
 * Draws the two arrows and turns a held left button into a stream of stepped signals. A press
 * records its direction in m_pressed and emits at once, then the timer repeats that direction
 * until stop clears both. Release, disabling, hiding and losing the mouse grab all end in stop.
 */
#include "app/qt/up_down_control.h"

#include <QMouseEvent>
#include <QPainter>
#include <QStyle>
#include <QStyleOption>

namespace quill {
namespace {

constexpr int kFirstRepeatMs = 400;
constexpr int kRepeatMs = 60;

}  // namespace

UpDownControl::UpDownControl(QWidget* parent) : QWidget(parent) {
    setFocusPolicy(Qt::NoFocus);
    m_repeat.setSingleShot(false);
    connect(&m_repeat, &QTimer::timeout, this, [this] {
        // The first timeout comes after 400 ms and later ones every 60 ms, so holding for one
        // second gives about 12 steps, counting the one at the press.
        m_repeat.setInterval(kRepeatMs);
        if (m_pressed != 0) emit stepped(m_pressed);
    });
}

QSize UpDownControl::sizeHint() const { return {16, 22}; }

QRect UpDownControl::upperHalf() const { return {0, 0, width(), height() / 2}; }

// Takes the odd pixel: a height of 23 splits into 11 above and 12 below, with no gap.
QRect UpDownControl::lowerHalf() const { return {0, height() / 2, width(), height() - height() / 2}; }

void UpDownControl::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    for (const int arrow : {+1, -1}) {
        QStyleOptionButton button;
        button.initFrom(this);
        button.rect = arrow > 0 ? upperHalf() : lowerHalf();
        button.state |= m_pressed == arrow ? QStyle::State_Sunken : QStyle::State_Raised;
        style()->drawPrimitive(QStyle::PE_PanelButtonCommand, &button, &painter, this);
        QStyleOption indicator = button;
        // Insets the arrow within its panel: 16 by 11 leaves 12 by 9.
        indicator.rect = button.rect.adjusted(2, 1, -2, -1);
        style()->drawPrimitive(arrow > 0 ? QStyle::PE_IndicatorArrowUp : QStyle::PE_IndicatorArrowDown, &indicator,
                               &painter, this);
    }
}

void UpDownControl::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return;
    // Whatever is not in the upper half counts as the lower arrow.
    m_pressed = upperHalf().contains(event->position().toPoint()) ? +1 : -1;
    update();
    emit stepped(m_pressed);
    m_repeat.start(kFirstRepeatMs);
}

void UpDownControl::mouseReleaseEvent(QMouseEvent*) { stop(); }

// The release that would end the repeat never comes once the control is disabled, hidden or has
// lost the mouse to someone else.
void UpDownControl::changeEvent(QEvent* event) {
    if (event->type() == QEvent::EnabledChange && !isEnabled()) stop();
    QWidget::changeEvent(event);
}

void UpDownControl::hideEvent(QHideEvent* event) {
    stop();
    QWidget::hideEvent(event);
}

bool UpDownControl::event(QEvent* event) {
    if (event->type() == QEvent::UngrabMouse) stop();
    return QWidget::event(event);
}

void UpDownControl::stop() {
    m_repeat.stop();
    m_pressed = 0;
    update();
}

}  // namespace quill
