#pragma once

#include <functional>
#include <string>
#include <vector>

#include <QObject>

class QWidget;

namespace quill {

// Lets files and folders be dropped onto a widget from a file manager. Only local files of a
// `text/uri-list` count, their names byte for byte; the drop is taken as a copy or a link, never
// as a move, so that the sender never deletes what it dragged.
class FileDropTarget : public QObject {
    Q_OBJECT

public:
    using Receiver = std::function<void(const std::vector<std::u16string>& paths)>;

    // Installs itself on `target`, which it belongs to; `receiver` gets the absolute paths dropped.
    FileDropTarget(QWidget* target, Receiver receiver);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    Receiver m_receiver;
    // Whether the drag over the target holds a local file, decided when it enters: reading a drag's
    // data can ask the sending program for it, and a long list takes a while to read.
    bool m_dragListable = false;
};

// The local paths of a `text/uri-list`, absolute and without a trailing slash.
std::vector<std::u16string> droppedPaths(const QByteArray& uriList);

}  // namespace quill
