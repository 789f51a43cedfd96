#pragma once

#include <QToolBar>

namespace quill {

// The window's toolbar: three text faces, flat buttons, a gripper at its left end and a border
// along its bottom edge. It lives in a dialog, where Qt draws neither gripper nor border itself.
class MainToolBar : public QToolBar {
    Q_OBJECT

public:
    explicit MainToolBar(QWidget* parent = nullptr);

    // Each face is its caption in black on light grey, 75 x 25 pixels.
    static QPixmap face(const QString& caption, const QFont& font);
    static constexpr QSize kFaceSize{75, 25};

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    int gripperWidth() const;
};

}  // namespace quill
