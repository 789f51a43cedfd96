#pragma once

#include <utility>
#include <vector>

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
    static QPixmap face(const QString& caption, const QFont& font, const QPalette& palette);
    static constexpr QSize kFaceSize{75, 25};

    // A button showing `caption` as its face, drawn again whenever the palette or the font changes.
    QAction* addFace(const QString& caption);

    // The gripper is the bar's first item, so the layout keeps the buttons clear of it.
    QWidget* gripper() const { return m_gripper; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void applyMargins();
    void drawFaces();

    QWidget* m_gripper = nullptr;
    std::vector<std::pair<QAction*, QString>> m_faces;
};

}  // namespace quill
