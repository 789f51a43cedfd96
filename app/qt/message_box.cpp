#include "app/qt/message_box.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QMessageBox>

namespace quill {
namespace {

MessageInterceptor& interceptor() {
    static MessageInterceptor instance;
    return instance;
}

}  // namespace

QString programName() { return QFileInfo(QCoreApplication::applicationFilePath()).completeBaseName(); }

void showMessage(QWidget* owner, const QString& text) {
    if (interceptor()) {
        interceptor()(owner, programName(), text);
        return;
    }
    QMessageBox box(QMessageBox::NoIcon, programName(), text, QMessageBox::Ok, owner);
    box.setWindowModality(Qt::ApplicationModal);
    box.exec();
}

void setMessageInterceptor(MessageInterceptor replacement) { interceptor() = std::move(replacement); }

}  // namespace quill
