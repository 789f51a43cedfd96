// The picker as a real widget tree on a real temporary folder, driven by mouse and keyboard events.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileSystemModel>
#include <QLibraryInfo>
#include <QLineEdit>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTranslator>

#include "picker/select_dialog.h"
#include "tests/picker/picker_driver.h"

namespace quill {
namespace {

using namespace picker_driver;
using Paths = std::vector<std::u16string>;

class SelectDialogTest : public testing::Test {
protected:
    static void SetUpTestSuite() {
        // Qt's file dialog keeps its history in the user's settings; keep the tests out of them.
        QStandardPaths::setTestModeEnabled(true);
    }

    void SetUp() override {
        ASSERT_TRUE(m_dir.isValid());
        m_root = QDir(m_dir.path()).canonicalPath();
        for (const char* d : {"m.dir", "sub"}) ASSERT_TRUE(QDir(m_root).mkdir(q(d)));
        for (const char* f : {"a.txt", "b.txt", "z.txt", "sub/inner.txt"}) {
            QFile file(m_root + u'/' + q(f));
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        }
        m_state.lastFolder = m_root.toStdU16String();
    }

    std::u16string path(const char* name) const { return (m_root + u'/' + q(name)).toStdU16String(); }

    // Shows the dialog and waits until its view lists `names`, sorted as the user sees them.
    static void openAndWait(CSelectDialog& dialog, const QStringList& names) {
        dialog.open();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
        ASSERT_TRUE(waitForNames(dialog, names));
    }

    QTemporaryDir m_dir;
    QString m_root;
    PickerState m_state;
    const QStringList m_topNames = {q("m.dir"), q("sub"), q("a.txt"), q("b.txt"), q("z.txt")};
};

TEST_F(SelectDialogTest, OnlyTheFolderViewAndOkBesideCancelRemain) {
    QTranslator translator;
    ASSERT_TRUE(translator.load(QLocale(QLocale::Chinese, QLocale::China), q("qtbase"), q("_"),
                                QLibraryInfo::path(QLibraryInfo::TranslationsPath)));
    QCoreApplication::installTranslator(&translator);
    CSelectDialog dialog(nullptr, m_state);
    openAndWait(dialog, m_topNames);
    QCoreApplication::removeTranslator(&translator);

    for (const char* name : {"fileNameEdit", "fileTypeCombo", "fileTypeLabel", "fileNameLabel"}) {
        auto* w = dialog.findChild<QWidget*>(q(name));
        ASSERT_NE(w, nullptr) << name;
        EXPECT_FALSE(w->isVisible()) << name;
    }
    QPushButton* ok = okButton(dialog);
    ASSERT_NE(ok, nullptr);
    QPushButton* cancel = cancelButton(dialog);
    EXPECT_EQ(ok->text(), QString::fromUtf8("打开(&O)"));
    EXPECT_EQ(cancel->text(), QString::fromUtf8("取消"));
    EXPECT_EQ(ok->y(), cancel->y());
    EXPECT_TRUE(ok->isEnabled());
    EXPECT_TRUE(ok->isDefault());
    EXPECT_GE(listView(dialog)->mapTo(&dialog, QPoint(0, listView(dialog)->height())).y(),
              ok->mapTo(&dialog, QPoint()).y() - 40)
        << "the folder view reaches down to the buttons";

    // Nothing in the picker may delete, rename or create entries.
    auto* model = dialog.findChild<QFileSystemModel*>();
    ASSERT_NE(model, nullptr);
    EXPECT_TRUE(model->isReadOnly());
    if (auto* newFolder = dialog.findChild<QWidget*>(q("newFolderButton"))) {
        EXPECT_FALSE(newFolder->isVisible() && newFolder->isEnabled());
    }
}

TEST_F(SelectDialogTest, OkGivesTheSelectedFilesAndFoldersInTheViewsOrder) {
    for (const auto mode : {QFileDialog::List, QFileDialog::Detail}) {
        SCOPED_TRACE(mode == QFileDialog::List ? "list" : "detail");
        m_state.pickedPaths = {u"/left/over"};
        CSelectDialog dialog(nullptr, m_state);
        dialog.setViewMode(mode);
        openAndWait(dialog, m_topNames);
        QAbstractItemView* view =
            mode == QFileDialog::List ? static_cast<QAbstractItemView*>(listView(dialog)) : treeView(dialog);
        click(view, "z.txt", {});
        click(view, "sub");
        click(view, "a.txt");
        QTest::mouseClick(okButton(dialog), Qt::LeftButton);

        EXPECT_FALSE(dialog.isVisible());
        EXPECT_EQ(dialog.result(), QDialog::Accepted);
        EXPECT_EQ(m_state.pickedPaths, (Paths{path("sub"), path("a.txt"), path("z.txt")}));
        EXPECT_EQ(m_state.lastFolder, m_root.toStdU16String());
    }
}

TEST_F(SelectDialogTest, NothingSelectedOrAFileNameKeepsTheDialogOpen) {
    CSelectDialog dialog(nullptr, m_state);
    openAndWait(dialog, m_topNames);

    QTest::mouseClick(okButton(dialog), Qt::LeftButton);
    EXPECT_TRUE(dialog.isVisible());

    // Qt's own acceptance would take a double-clicked file, Enter on a file or a typed name; the picker
    // takes none of them.
    doubleClick(listView(dialog), "a.txt");
    EXPECT_TRUE(dialog.isVisible());
    QTest::keyClick(listView(dialog), Qt::Key_Return);
    EXPECT_TRUE(dialog.isVisible());
    dialog.findChild<QLineEdit*>(q("fileNameEdit"))->setText(q("b.txt"));
    dialog.accept();
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_NE(dialog.result(), QDialog::Accepted);
    EXPECT_TRUE(m_state.pickedPaths.empty());
    dialog.reject();
}

TEST_F(SelectDialogTest, DoubleClickOpensAFolderAndTheNextPickerOpensThere) {
    {
        CSelectDialog dialog(nullptr, m_state);
        openAndWait(dialog, m_topNames);
        click(listView(dialog), "a.txt", {});
        doubleClick(listView(dialog), "sub");
        ASSERT_TRUE(waitForNames(dialog, {q("inner.txt")}));
        EXPECT_EQ(dialog.GetFolderPath(), m_root + q("/sub"));
        EXPECT_EQ(m_state.lastFolder, path("sub"));
        QTest::mouseClick(cancelButton(dialog), Qt::LeftButton);
        EXPECT_EQ(dialog.result(), QDialog::Rejected);
    }
    {
        CSelectDialog dialog(nullptr, m_state);
        EXPECT_EQ(dialog.GetFolderPath(), m_root + q("/sub"));
        openAndWait(dialog, {q("inner.txt")});
        click(listView(dialog), "inner.txt", {});
        QTest::mouseClick(okButton(dialog), Qt::LeftButton);
        EXPECT_EQ(m_state.pickedPaths, Paths{path("sub/inner.txt")});
    }
    // The next run's first folder drops what the earlier run picked.
    CSelectDialog dialog(nullptr, m_state);
    EXPECT_TRUE(m_state.pickedPaths.empty());
}

TEST_F(SelectDialogTest, TheRootFolderGetsNoSecondSeparator) {
    m_state.lastFolder = u"/";
    CSelectDialog dialog(nullptr, m_state);
    EXPECT_EQ(dialog.GetFolderPath(), q("/"));
    dialog.open();
    ASSERT_TRUE(QTest::qWaitFor([&] { return shownNames(dialog).contains(q("tmp")); }, 5000));
    click(listView(dialog), "tmp", {});
    QTest::mouseClick(okButton(dialog), Qt::LeftButton);
    EXPECT_EQ(m_state.pickedPaths, Paths{u"/tmp"});
}

TEST_F(SelectDialogTest, CentredOverTheMainWindow) {
    QWidget window;
    window.setGeometry(40, 30, 720, 540);  // inside the offscreen screen, so nothing is clamped
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    CSelectDialog dialog(&window, m_state);
    openAndWait(dialog, m_topNames);
    const QPoint offset = dialog.frameGeometry().center() - window.frameGeometry().center();
    EXPECT_LE(offset.manhattanLength(), 4) << offset.x() << "," << offset.y();
}

}  // namespace
}  // namespace quill
