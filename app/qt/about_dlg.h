#pragma once

#include <QDialog>

namespace quill {

// The about box: the icon, the version, the date and the contact lines, closed by OK, Enter or Esc.
class CAboutDlg : public QDialog {
    Q_OBJECT

public:
    explicit CAboutDlg(QWidget* parent = nullptr);
};

}  // namespace quill
