// The yardstick of the start-up benchmark: a bare Qt Widgets program, a dialog with a few widgets,
// started and painted under the same display and window manager as the program. With QUILL_PAINTED_FD
// naming a descriptor it writes one byte there after its first paint and ends, as the program does.

#include <QApplication>
#include <QCheckBox>
#include <QDialog>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <optional>

#include "app/qt/first_paint_signal.h"

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QDialog dialog;
    dialog.setWindowTitle(QStringLiteral("Minimal"));
    auto* layout = new QGridLayout(&dialog);
    layout->addWidget(new QLabel(QStringLiteral("Name:")), 0, 0);
    layout->addWidget(new QLineEdit(QStringLiteral("IMG_0001.jpg")), 0, 1);
    layout->addWidget(new QCheckBox(QStringLiteral("Keep extension")), 1, 1);
    layout->addWidget(new QPushButton(QStringLiteral("Start")), 2, 1);
    std::optional<quill::FirstPaintSignal> firstPaint;
    if (const int fd = quill::FirstPaintSignal::requestedDescriptor(); fd >= 0) {
        firstPaint.emplace(fd);
        dialog.installEventFilter(&*firstPaint);
    }
    dialog.show();
    return app.exec();
}
