#pragma once

#include <QTimer>
#include <QWidget>

namespace quill {

// Two arrow buttons stacked, for stepping the number in the field beside it. Holding an arrow keeps
// stepping. The stepping itself is the controller's; this only reports the arrows.
class UpDownControl : public QWidget {
    Q_OBJECT

public:
    explicit UpDownControl(QWidget* parent = nullptr);

    QSize sizeHint() const override;

signals:
    void stepped(int delta);  // +1 for the upper arrow, -1 for the lower

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void changeEvent(QEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    bool event(QEvent* event) override;

private:
    QRect upperHalf() const;
    QRect lowerHalf() const;
    void stop();

    int m_pressed = 0;  // the arrow held down: +1, -1 or 0
    QTimer m_repeat;
};

}  // namespace quill
