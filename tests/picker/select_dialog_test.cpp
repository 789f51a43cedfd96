// The picker as a real widget tree on a real temporary folder, driven by mouse and keyboard events.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLibraryInfo>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QToolButton>
#include <QTranslator>

#include "picker/select_dialog.h"
#include "platform/file_name_encoding.h"
#include "tests/picker/picker_driver.h"

namespace quill {
namespace {

using namespace picker_driver;
using Paths = std::vector<std::u16string>;

class SelectDialogTest : public testing::Test {
protected:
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

TEST_F(SelectDialogTest, TheFolderViewWithOkBesideCancelAndFocusInTheView) {
    QTranslator translator;
    ASSERT_TRUE(translator.load(QLocale(QLocale::Chinese, QLocale::China), q("qtbase"), q("_"),
                                QLibraryInfo::path(QLibraryInfo::TranslationsPath)));
    QCoreApplication::installTranslator(&translator);
    CSelectDialog dialog(nullptr, m_state);
    openAndWait(dialog, m_topNames);
    QCoreApplication::removeTranslator(&translator);

    QPushButton* ok = okButton(dialog);
    ASSERT_NE(ok, nullptr);
    QPushButton* cancel = cancelButton(dialog);
    EXPECT_EQ(ok->text(), QString::fromUtf8("打开(&O)"));
    EXPECT_EQ(cancel->text(), QString::fromUtf8("取消"));
    EXPECT_EQ(ok->y(), cancel->y());
    EXPECT_LT(ok->x(), cancel->x());
    EXPECT_TRUE(ok->isEnabled());
    EXPECT_TRUE(ok->isDefault());
    EXPECT_EQ(dialog.windowTitle(), QString::fromUtf8("打开"));
    EXPECT_TRUE(listView(dialog)->hasFocus());
    EXPECT_EQ(dialog.findChild<QComboBox*>(q("lookInCombo"))->currentText(), m_root);
    EXPECT_GE(listView(dialog)->mapTo(&dialog, QPoint(0, listView(dialog)->height())).y(),
              ok->mapTo(&dialog, QPoint()).y() - 40)
        << "the folder view reaches down to the buttons";
}

TEST_F(SelectDialogTest, OkGivesTheSelectedFilesAndFoldersInTheViewsOrder) {
    for (const auto mode : {CSelectDialog::List, CSelectDialog::Detail}) {
        SCOPED_TRACE(mode == CSelectDialog::List ? "list" : "detail");
        m_state.pickedPaths = {u"/left/over"};
        CSelectDialog dialog(nullptr, m_state);
        dialog.setViewMode(mode);
        openAndWait(dialog, m_topNames);
        QAbstractItemView* view = dialog.currentView();
        EXPECT_EQ(view,
                  mode == CSelectDialog::List ? static_cast<QAbstractItemView*>(listView(dialog)) : treeView(dialog));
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

TEST_F(SelectDialogTest, EnterInTheViewTakesTheSelectionAsOkDoes) {
    CSelectDialog dialog(nullptr, m_state);
    openAndWait(dialog, m_topNames);

    // Nothing selected: neither OK nor Enter closes it.
    QTest::mouseClick(okButton(dialog), Qt::LeftButton);
    QTest::keyClick(listView(dialog), Qt::Key_Return);
    EXPECT_TRUE(dialog.isVisible());

    // A double-clicked file is only selected, and a file name never ends the dialog.
    doubleClick(listView(dialog), "b.txt");
    EXPECT_TRUE(dialog.isVisible());
    dialog.accept();
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_TRUE(m_state.pickedPaths.empty());

    // Enter on a selected folder returns the folder; it does not open it.
    click(listView(dialog), "m.dir");
    QTest::keyClick(listView(dialog), Qt::Key_Enter, Qt::KeypadModifier);
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_EQ(m_state.pickedPaths, (Paths{path("m.dir"), path("b.txt")}));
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

TEST_F(SelectDialogTest, UpBackForwardAndATypedFolder) {
    m_state.lastFolder = path("sub");
    CSelectDialog dialog(nullptr, m_state);
    openAndWait(dialog, {q("inner.txt")});
    auto* back = dialog.findChild<QToolButton*>(q("backButton"));
    auto* forward = dialog.findChild<QToolButton*>(q("forwardButton"));
    EXPECT_FALSE(back->isEnabled());

    QTest::keyClick(listView(dialog), Qt::Key_Backspace);
    ASSERT_TRUE(waitForNames(dialog, m_topNames));
    EXPECT_EQ(m_state.lastFolder, m_root.toStdU16String());
    QTest::mouseClick(back, Qt::LeftButton);
    ASSERT_TRUE(waitForNames(dialog, {q("inner.txt")}));
    QTest::mouseClick(forward, Qt::LeftButton);
    ASSERT_TRUE(waitForNames(dialog, m_topNames));
    EXPECT_FALSE(forward->isEnabled());

    // F5 lists the folder again.
    QFile later(m_root + q("/later.txt"));
    ASSERT_TRUE(later.open(QIODevice::WriteOnly));
    QTest::keyClick(listView(dialog), Qt::Key_F5);
    ASSERT_TRUE(waitForNames(dialog, {q("m.dir"), q("sub"), q("a.txt"), q("b.txt"), q("later.txt"), q("z.txt")}));
    ASSERT_TRUE(later.remove());

    // A folder typed into the look-in box, relative to the one shown; Enter there presses no OK.
    click(listView(dialog), "a.txt", {});
    QLineEdit* typed = dialog.findChild<QComboBox*>(q("lookInCombo"))->lineEdit();
    typed->setFocus();
    typed->setText(q("sub"));
    QTest::keyClick(typed, Qt::Key_Return);
    ASSERT_TRUE(waitForNames(dialog, {q("inner.txt")}));
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_TRUE(m_state.pickedPaths.empty());
    EXPECT_TRUE(listView(dialog)->hasFocus());
    typed->setText(q("no such folder"));
    QTest::keyClick(typed, Qt::Key_Return);
    EXPECT_EQ(dialog.GetFolderPath(), m_root + q("/sub"));
    EXPECT_EQ(typed->text(), m_root + q("/sub"));
    dialog.reject();
}

TEST_F(SelectDialogTest, HiddenAndNonUtf8NamesAreListedAndPickedByteExactly) {
    const std::string latin1 = "caf\xe9.txt";  // not UTF-8
    const std::string folder = *platform::encodeFileName(m_root.toStdU16String());
    struct Cleanup {  // QTemporaryDir cannot reach a name that is not UTF-8
        std::string path;
        ~Cleanup() { std::remove(path.c_str()); }
    } cleanup{folder + "/" + latin1};
    for (const std::string& name : {latin1, std::string(".hidden")}) {
        FILE* made = std::fopen((folder + "/" + name).c_str(), "w");
        ASSERT_NE(made, nullptr);
        std::fclose(made);
    }
    CSelectDialog dialog(nullptr, m_state);
    dialog.open();
    ASSERT_TRUE(waitForListing(dialog.model()));
    const QString shown = QString::fromStdU16String(platform::decodeFileName(latin1));
    ASSERT_TRUE(shownNames(dialog).contains(shown)) << shownNames(dialog).join(u' ').toStdString();
    ASSERT_TRUE(shownNames(dialog).contains(q(".hidden")));

    listView(dialog)->selectAll();
    QTest::mouseClick(okButton(dialog), Qt::LeftButton);
    ASSERT_EQ(m_state.pickedPaths.size(), 7u);
    std::vector<std::string> picked;
    for (const std::u16string& p : m_state.pickedPaths) picked.push_back(*platform::encodeFileName(p));
    EXPECT_NE(std::find(picked.begin(), picked.end(), folder + "/" + latin1), picked.end());
    EXPECT_NE(std::find(picked.begin(), picked.end(), folder + "/.hidden"), picked.end());
}

TEST_F(SelectDialogTest, ALastFolderThatIsGoneOpensTheNearestAboveIt) {
    m_state.lastFolder = path("sub/gone/deeper");
    CSelectDialog dialog(nullptr, m_state);
    EXPECT_EQ(dialog.GetFolderPath(), m_root + q("/sub"));
}

TEST_F(SelectDialogTest, TheRootFolderGetsNoSecondSeparator) {
    m_state.lastFolder = u"/";
    CSelectDialog dialog(nullptr, m_state);
    EXPECT_EQ(dialog.GetFolderPath(), q("/"));
    EXPECT_FALSE(dialog.findChild<QToolButton*>(q("toParentButton"))->isEnabled());
    dialog.open();
    ASSERT_TRUE(waitForListing(dialog.model()));
    ASSERT_TRUE(shownNames(dialog).contains(q("tmp")));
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
