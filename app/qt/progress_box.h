#pragma once

#include <cstddef>
#include <functional>

#include <QDialog>

class QLabel;
class QProgressBar;
class QPushButton;

namespace quill {

// The box of a long command over the main window: the line "已完成 n / m" over a bar, and "取消".
// 取消, Esc and the box's close button all stop the command; with the close question shown, a line
// above says the window closes once the command ends.
class ProgressBox : public QDialog {
public:
    ProgressBox(QWidget* owner, std::function<void()> onCancel);

    void update(size_t done, size_t total, bool closing);
    QString lineText() const;
    QString questionText() const;
    QPushButton* cancelButton() const { return m_cancel; }

    void reject() override;

private:
    std::function<void()> m_onCancel;
    QLabel* m_question = nullptr;
    QLabel* m_line = nullptr;
    QProgressBar* m_bar = nullptr;
    QPushButton* m_cancel = nullptr;
};

}  // namespace quill
