/*
 * Filters the drag events of a widget and hands the local paths of a drop to the receiver.
 * Entering parses the list once and keeps the verdict in m_dragListable, which the moves that
 * follow reuse; the drop parses the list afresh for the paths themselves. Enter, move and drop all
 * let harmlessAction() choose the action.
 */
#include "app/qt/file_drop.h"

#include <unistd.h>

#include <climits>
#include <string_view>

#include <QDropEvent>
#include <QMimeData>
#include <QWidget>

#include "app/core/uri_list.h"
#include "platform/file_name_encoding.h"
#include "platform/path_arguments.h"

namespace quill {
namespace {

const QString kUriList = QStringLiteral("text/uri-list");

std::string hostName() {
    char name[HOST_NAME_MAX + 1] = {};
    // The length passed is one less than the zeroed buffer, so the last byte stays zero even if a
    // long name is cut without a terminator. On failure the empty name leaves only an empty host
    // or "localhost" to match.
    if (gethostname(name, sizeof name - 1) != 0) return {};
    return name;
}

// The action the drop is taken as, or IgnoreAction when the sender allows only a move.
Qt::DropAction harmlessAction(Qt::DropActions possible) {
    // Copy comes before link: a sender offering copy and move gets a copy, one offering only a
    // move gets IgnoreAction.
    if (possible & Qt::CopyAction) return Qt::CopyAction;
    if (possible & Qt::LinkAction) return Qt::LinkAction;
    return Qt::IgnoreAction;
}

}  // namespace

std::vector<std::u16string> droppedPaths(const QByteArray& uriList) {
    std::vector<std::u16string> paths;
    const std::string_view bytes(uriList.constData(), static_cast<size_t>(uriList.size()));
    for (const std::string& path : localPathsOfUriList(bytes, hostName())) {
        // Already absolute: only repeated and trailing slashes and "." parts go, as on the command line.
        paths.push_back(platform::decodeFileName(platform::absolutePath(path, "/")));
    }
    return paths;
}

FileDropTarget::FileDropTarget(QWidget* target, Receiver receiver) : QObject(target), m_receiver(std::move(receiver)) {
    // Without this the widget gets no drag events for the filter to see.
    target->setAcceptDrops(true);
    target->installEventFilter(this);
}

bool FileDropTarget::eventFilter(QObject* watched, QEvent* event) {
    switch (event->type()) {
        case QEvent::DragEnter:
        case QEvent::DragMove: {
            // The pointer says "no" over the list unless something in the drag could be listed.
            auto* drag = static_cast<QDropEvent*>(event);
            if (event->type() == QEvent::DragEnter) {
                m_dragListable =
                    drag->mimeData()->hasFormat(kUriList) && !droppedPaths(drag->mimeData()->data(kUriList)).empty();
            }
            const Qt::DropAction action = harmlessAction(drag->possibleActions());
            if (action != Qt::IgnoreAction && m_dragListable) {
                // Set explicitly, because the action the sender proposes may be a move.
                drag->setDropAction(action);
                drag->accept();
            } else {
                drag->ignore();
            }
            // True keeps the event from the widget's own handlers, which could answer it
            // differently.
            return true;
        }
        case QEvent::DragLeave: m_dragListable = false; return QObject::eventFilter(watched, event);
        case QEvent::Drop: {
            m_dragListable = false;
            auto* drop = static_cast<QDropEvent*>(event);
            const Qt::DropAction action = harmlessAction(drop->possibleActions());
            if (action == Qt::IgnoreAction || !drop->mimeData()->hasFormat(kUriList)) {
                drop->ignore();
                return true;
            }
            drop->setDropAction(action);
            drop->accept();
            const std::vector<std::u16string> paths = droppedPaths(drop->mimeData()->data(kUriList));
            // A drop without a usable local path is still accepted, but the receiver is not
            // called, so it never gets an empty list.
            if (!paths.empty()) m_receiver(paths);
            return true;
        }
        default: return QObject::eventFilter(watched, event);
    }
}

}  // namespace quill
