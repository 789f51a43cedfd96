#pragma once

#include <unistd.h>

#include <cstdlib>

#include <QEvent>
#include <QObject>
#include <QTimer>

namespace quill {

// For the start-up benchmark, which starts the program and a bare Qt program alike: installed on a
// window, its first paint writes one byte to `fd` and ends the process. The byte goes once the whole
// frame has been painted and handed to the display (the zero timer runs after the paint's flush).
class FirstPaintSignal : public QObject {
public:
    explicit FirstPaintSignal(int fd) : m_fd(fd) {}

    // The descriptor QUILL_PAINTED_FD names, or -1 when it names none.
    static int requestedDescriptor() {
        const char* fd = std::getenv("QUILL_PAINTED_FD");
        return fd && *fd ? std::atoi(fd) : -1;
    }

    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Paint && !m_seen) {
            m_seen = true;
            const int fd = m_fd;
            QTimer::singleShot(0, [fd] {
                [[maybe_unused]] const ssize_t written = ::write(fd, "p", 1);
                std::_Exit(0);
            });
        }
        return QObject::eventFilter(watched, event);
    }

private:
    int m_fd;
    bool m_seen = false;
};

}  // namespace quill
