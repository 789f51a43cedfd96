#include "app/qt/progress_box.h"

#include <algorithm>
#include <climits>

#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

#include "app/core/captions.h"

namespace quill {
namespace {

QString fromU16(std::u16string_view text) {
    return QStringView(text.data(), static_cast<qsizetype>(text.size())).toString();
}

}  // namespace

ProgressBox::ProgressBox(QWidget* owner, std::function<void()> onCancel)
    : QDialog(owner, Qt::Dialog | Qt::WindowTitleHint | Qt::CustomizeWindowHint | Qt::WindowCloseButtonHint),
      m_onCancel(std::move(onCancel)) {
    setObjectName(QStringLiteral("progress"));
    setWindowTitle(fromU16(kProgressTitle));
    setFont(owner->font());
    // Not modal: the main window's close box must still reach the window, which asks through this box;
    // everything else the window is sent meanwhile the controller refuses.
    m_question = new QLabel(fromU16(kProgressCloseQuestion), this);
    m_question->setWordWrap(true);
    m_question->hide();
    m_line = new QLabel(this);
    m_bar = new QProgressBar(this);
    m_bar->setTextVisible(false);
    m_cancel = new QPushButton(fromU16(kProgressCancel), this);
    m_cancel->setObjectName(QStringLiteral("cancel"));
    m_cancel->setAutoDefault(false);
    connect(m_cancel, &QPushButton::clicked, this, [this] { m_onCancel(); });

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_question);
    layout->addWidget(m_line);
    layout->addWidget(m_bar);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(m_cancel);
    layout->addLayout(buttons);
    setMinimumWidth(320);
}

void ProgressBox::update(size_t done, size_t total, bool closing) {
    m_bar->setRange(0, static_cast<int>(std::min<size_t>(total, INT_MAX)));
    m_bar->setValue(static_cast<int>(std::min<size_t>(done, INT_MAX)));
    m_line->setText(fromU16(progressText(done, total)));
    m_question->setVisible(closing);
    if (!isVisible()) {
        show();
        m_cancel->setFocus(Qt::OtherFocusReason);
    }
}

QString ProgressBox::lineText() const { return m_line->text(); }
QString ProgressBox::questionText() const { return m_question->isVisible() ? m_question->text() : QString(); }

// Esc and the close button: the box stays until the command has stopped and hides it.
void ProgressBox::reject() { m_onCancel(); }

}  // namespace quill
