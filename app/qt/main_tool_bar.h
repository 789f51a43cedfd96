#pragma once

#include <utility>
#include <vector>

#include <QIcon>
#include <QToolBar>

namespace quill {

// The window's toolbar: three text faces, flat buttons, a gripper at its left end and a border
// along its bottom edge. It lives in a dialog, where Qt draws neither gripper nor border itself.
class MainToolBar : public QToolBar {
    Q_OBJECT

public:
    explicit MainToolBar(QWidget* parent = nullptr);

    // Each face is its caption in black on light grey, 75 x 25 pixels; under a dark palette, in the
    // palette's button text on its button colour, so the bar does not glare out of a dark window.
    // Drawn for `scale` device pixels to a pixel, so it stays sharp on a scaled screen.
    static QPixmap face(const QString& caption, const QFont& font, const QPalette& palette, qreal scale = 1);
    static constexpr QSize kFaceSize{75, 25};

    // A button showing `caption` as its face, drawn at each scale it is shown at and again whenever
    // the palette, the font or the screen changes; `toolTip` is its tool tip and the name a screen
    // reader speaks. The button takes the focus from the Tab key, and Space or Enter presses it.
    QAction* addFace(const QString& caption, const QString& toolTip);

    // The gripper is the bar's first item, so the layout keeps the buttons clear of it.
    QWidget* gripper() const { return m_gripper; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void applyMargins();
    void drawFaces();
    QIcon faceIcon(const QString& caption) const;
    void watchScreen();

    QWidget* m_gripper = nullptr;
    QObject* m_watchedWindow = nullptr;
    std::vector<std::pair<QAction*, QString>> m_faces;
};

}  // namespace quill
