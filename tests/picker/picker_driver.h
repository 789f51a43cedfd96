#pragma once

// Drives a real picker the way a person does: waits for its view to list a folder, clicks items and
// buttons. The parts are found by the object names of Qt's file dialog.
#include <gtest/gtest.h>

#include <QDialogButtonBox>
#include <QListView>
#include <QPushButton>
#include <QTest>
#include <QTreeView>

#include "picker/select_dialog.h"

namespace quill::picker_driver {

inline QString q(const char* latin1) {
    return QString::fromLatin1(latin1);
}

inline QListView* listView(CSelectDialog& d) {
    return d.findChild<QListView*>(q("listView"));
}
inline QTreeView* treeView(CSelectDialog& d) {
    return d.findChild<QTreeView*>(q("treeView"));
}

inline QDialogButtonBox* buttonBox(CSelectDialog& d) {
    return d.findChild<QDialogButtonBox*>(q("buttonBox"));
}

inline QPushButton* okButton(CSelectDialog& d) {
    QDialogButtonBox* box = buttonBox(d);
    for (QAbstractButton* b : box->buttons()) {
        if (box->buttonRole(b) == QDialogButtonBox::AcceptRole && b->isVisible())
            return qobject_cast<QPushButton*>(b);
    }
    return nullptr;
}

inline QPushButton* cancelButton(CSelectDialog& d) {
    return buttonBox(d)->button(QDialogButtonBox::Cancel);
}

// The names in the view's order.
inline QStringList shownNames(CSelectDialog& dialog) {
    QListView* view = listView(dialog);
    QStringList names;
    for (int i = 0; i < view->model()->rowCount(view->rootIndex()); ++i)
        names << view->model()->index(i, 0, view->rootIndex()).data().toString();
    return names;
}

// The view lists these names, sorted as the user sees them. Qt lists and sorts in the background.
inline bool waitForNames(CSelectDialog& dialog, const QStringList& names) {
    const bool listed = QTest::qWaitFor([&] { return shownNames(dialog) == names; }, 5000);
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

inline void click(QAbstractItemView* view, const char* name,
                  Qt::KeyboardModifiers mods = Qt::ControlModifier) {
    QTest::mouseClick(view->viewport(), Qt::LeftButton, mods, centreOf(view, name));
}

inline void doubleClick(QAbstractItemView* view, const char* name) {
    // A double click is preceded by the press and release of its first click.
    const QPoint at = centreOf(view, name);
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, at);
    QTest::mouseDClick(view->viewport(), Qt::LeftButton, {}, at);
}

}  // namespace quill::picker_driver
