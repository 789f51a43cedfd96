#pragma once

// Drives a real picker the way a person does: waits for its view to list a folder, clicks items and
// buttons. The parts are found by their object names.
#include <gtest/gtest.h>

#include <QDialogButtonBox>
#include <QListView>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QTreeView>

#include "picker/select_dialog.h"

// Failures print texts as text.
inline void PrintTo(const QString& text, std::ostream* out) { *out << '"' << text.toStdString() << '"'; }

namespace quill::picker_driver {

inline QString q(const char* latin1) { return QString::fromLatin1(latin1); }

inline QListView* listView(CSelectDialog& d) { return d.findChild<QListView*>(q("listView")); }
inline QTreeView* treeView(CSelectDialog& d) { return d.findChild<QTreeView*>(q("treeView")); }

inline QDialogButtonBox* buttonBox(CSelectDialog& d) { return d.findChild<QDialogButtonBox*>(q("buttonBox")); }

inline QPushButton* okButton(CSelectDialog& d) { return buttonBox(d)->button(QDialogButtonBox::Open); }

inline QPushButton* cancelButton(CSelectDialog& d) { return buttonBox(d)->button(QDialogButtonBox::Cancel); }

// The names in the view's order.
inline QStringList shownNames(CSelectDialog& dialog) {
    QListView* view = listView(dialog);
    QStringList names;
    for (int i = 0; i < view->model()->rowCount(view->rootIndex()); ++i)
        names << view->model()->index(i, 0, view->rootIndex()).data().toString();
    return names;
}

// Waits for the model's own signal that the folder is listed, so a loaded machine only makes it slower.
// The bound only turns a listing that never ends into a failure.
inline bool waitForListing(FolderModel& model) {
    if (!model.isLoading()) return true;
    QSignalSpy loaded(&model, &FolderModel::folderLoaded);
    if (loaded.wait(120'000)) return true;
    ADD_FAILURE() << "the folder was never listed";
    return false;
}

// The view lists these names, sorted as the user sees them, once the folder is listed.
inline bool waitForNames(CSelectDialog& dialog, const QStringList& names) {
    if (!waitForListing(dialog.model())) return false;
    const bool listed = shownNames(dialog) == names;
    if (!listed) ADD_FAILURE() << "the picker shows: " << shownNames(dialog).join(u' ').toStdString();
    return listed;
}

inline QPoint centreOf(QAbstractItemView* view, const char* name) {
    const QModelIndex root = view->rootIndex();
    for (int i = 0; i < view->model()->rowCount(root); ++i) {
        const QModelIndex index = view->model()->index(i, 0, root);
        if (index.data().toString() == q(name)) {
            view->scrollTo(index);
            return view->visualRect(index).center();
        }
    }
    ADD_FAILURE() << "no item " << name;
    return {};
}

inline void click(QAbstractItemView* view, const char* name, Qt::KeyboardModifiers mods = Qt::ControlModifier) {
    QTest::mouseClick(view->viewport(), Qt::LeftButton, mods, centreOf(view, name));
}

inline void doubleClick(QAbstractItemView* view, const char* name) {
    // A double click is preceded by the press and release of its first click.
    const QPoint at = centreOf(view, name);
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, at);
    QTest::mouseDClick(view->viewport(), Qt::LeftButton, {}, at);
}

}  // namespace quill::picker_driver
