#pragma once

#include <functional>
#include <memory>

#include <QString>

class QMessageBox;
class QWidget;

namespace quill {

// The program file's name without folder and extension: the caption of every message.
QString programName();

// Every message of the program: modal, only OK, owned by `owner`, captioned with programName().
void showMessage(QWidget* owner, const QString& text);

// The box showMessage() shows: in the owner's font, wide enough for its caption, with only a close
// button in its frame.
std::unique_ptr<QMessageBox> createMessageBox(QWidget* owner, const QString& caption, const QString& text);

// Replaces the box, so tests read the message instead of waiting for a person. Empty to restore it.
using MessageInterceptor = std::function<void(QWidget* owner, const QString& caption, const QString& text)>;
void setMessageInterceptor(MessageInterceptor interceptor);

}  // namespace quill
