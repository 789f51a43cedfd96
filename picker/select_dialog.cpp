#include "picker/select_dialog.h"

#include <algorithm>

#include <QDialogButtonBox>
#include <QDir>
#include <QFileSystemModel>
#include <QGridLayout>
#include <QItemSelectionModel>
#include <QListView>
#include <QPushButton>
#include <QScreen>
#include <QShowEvent>
#include <QTreeView>

namespace quill {
namespace {

template <typename T>
T* part(QObject* dialog, const char* name) {
    return dialog->findChild<T*>(QString::fromLatin1(name));
}

}  // namespace

CSelectDialog::CSelectDialog(QWidget* parent, PickerState& state)
    : QFileDialog(parent, QString(), QString::fromStdU16String(state.lastFolder)), m_state(state) {
    setOption(QFileDialog::DontUseNativeDialog);
    // The program changes files only by renaming listed rows: no deleting, renaming or new folders here.
    setOption(QFileDialog::ReadOnly);
    setFileMode(QFileDialog::ExistingFiles);

    m_view = part<QListView>(this, "listView");
    if (m_view) m_view->setSelectionMode(QAbstractItemView::ExtendedSelection);
    if (auto* details = part<QTreeView>(this, "treeView"))
        details->setSelectionMode(QAbstractItemView::ExtendedSelection);

    for (const char* name : {"fileNameEdit", "fileTypeCombo", "fileTypeLabel", "fileNameLabel"}) {
        if (auto* w = part<QWidget>(this, name)) w->hide();
    }

    // Qt enables its Open button only for what its own acceptance would take, so OK is a button of our
    // own with Qt's caption; the standard one leaves the box (Qt's code finds none then) and stays hidden.
    if (auto* box = part<QDialogButtonBox>(this, "buttonBox")) {
        box->setOrientation(Qt::Horizontal);
        if (auto* grid = qobject_cast<QGridLayout*>(layout())) {
            grid->removeWidget(box);
            grid->addWidget(box, grid->rowCount(), 0, 1, grid->columnCount());
        }
        QPushButton* open = box->button(QDialogButtonBox::Open);
        auto* ok = new QPushButton(open ? open->text() : QString(), box);
        if (open) {
            box->removeButton(open);  // which also takes it from its parent
            open->setParent(box);
            open->hide();
        }
        box->addButton(ok, QDialogButtonBox::AcceptRole);
        ok->setDefault(true);
        connect(ok, &QPushButton::clicked, this, &CSelectDialog::takeSelection);
    }

    if (auto* model = findChild<QFileSystemModel*>()) {
        connect(model, &QFileSystemModel::rootPathChanged, this, [this] { OnFolderChange(); });
    }
    OnFolderChange();
}

QString CSelectDialog::GetFolderPath() const {
    const auto* model = findChild<QFileSystemModel*>();
    return model ? QDir::toNativeSeparators(model->rootPath()) : QString();
}

void CSelectDialog::accept() {}

void CSelectDialog::OnFolderChange() {
    onFolderShown(m_state, GetFolderPath().toStdU16String());
}

void CSelectDialog::showEvent(QShowEvent* event) {
    QFileDialog::showEvent(event);
    // Qt places a dialog before its layout gives it its final size, so it is centred again here, kept
    // on the owner's screen.
    QWidget* owner = parentWidget() ? parentWidget()->window() : nullptr;
    if (owner && !event->spontaneous()) {
        QRect frame = frameGeometry();
        frame.moveCenter(owner->frameGeometry().center());
        if (const QScreen* screen = owner->screen()) {
            const QRect area = screen->availableGeometry();
            frame.moveLeft(std::max(area.left(), std::min(frame.left(), area.right() - frame.width() + 1)));
            frame.moveTop(std::max(area.top(), std::min(frame.top(), area.bottom() - frame.height() + 1)));
        }
        move(frame.topLeft());
    }
    if (m_view) m_view->setFocus();  // the file-name box, where Qt puts the focus, is hidden
}

void CSelectDialog::takeSelection() {
    if (!m_view || !m_view->model() || !m_view->selectionModel()) {
        m_state.pickedPaths.clear();
        return;
    }
    const QAbstractItemModel* model = m_view->model();
    const QModelIndex root = m_view->rootIndex();

    // One pass over the selection's ranges, so a selection of many separate items stays linear.
    std::vector<bool> selected;
    for (const QItemSelectionRange& range : m_view->selectionModel()->selection()) {
        if (range.parent() != root || range.left() > 0) continue;
        if (selected.size() <= static_cast<size_t>(range.bottom())) selected.resize(range.bottom() + 1);
        for (int row = range.top(); row <= range.bottom(); ++row)
            selected[row] = true;
    }

    // The file name, not the display text, which for some entries (drives) is decorated.
    const PickerItems items{[&] { return static_cast<size_t>(model->rowCount(root)); },
                            [&](size_t i) {
                                return model->index(static_cast<int>(i), 0, root)
                                    .data(QFileSystemModel::FileNameRole)
                                    .toString()
                                    .toStdU16String();
                            },
                            [&](size_t i) { return i < selected.size() && selected[i]; }};
    if (acceptPicked(m_state, items)) done(QDialog::Accepted);
}

std::optional<std::vector<std::u16string>> runSelectDialog(QWidget* parent, PickerState& state) {
    CSelectDialog dialog(parent, state);
    if (dialog.exec() != QDialog::Accepted) return std::nullopt;
    return state.pickedPaths;
}

}  // namespace quill
