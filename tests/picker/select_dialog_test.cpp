// The picker as a real widget tree on a real temporary folder, driven by mouse and keyboard events.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>

#include <QAccessible>
#include <QApplication>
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

// Runs CSelectDialog against a small folder tree on disk and checks three things: what its views
// list, which folder it reports, and what it leaves in the shared m_state. SetUp builds the tree
// and stores its root as the last folder, and a dialog constructed on m_state starts from there.
// Going into a folder writes lastFolder, and OK writes pickedPaths, so a test sets m_state before
// constructing a dialog and reads it after acting. Listings arrive some time after the dialog
// opens or changes folder, so the tests wait for the expected names before they click on one.
class SelectDialogTest : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(m_dir.isValid());
        // Links in the temporary path are resolved once here, so the paths the tests expect are
        // all built from one spelling of the root.
        m_root = QDir(m_dir.path()).canonicalPath();
        // The folders come first because sub/inner.txt cannot be created until sub exists. The dot
        // in m.dir makes a folder whose name looks like a file's.
        for (const char* d : {"m.dir", "sub"}) ASSERT_TRUE(QDir(m_root).mkdir(q(d)));
        for (const char* f : {"a.txt", "b.txt", "z.txt", "sub/inner.txt"}) {
            QFile file(m_root + u'/' + q(f));
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        }
        // The dialog takes its start folder from here in its constructor, so a test that wants
        // another one sets it before constructing.
        m_state.lastFolder = m_root.toStdU16String();
    }

    // Gives the UTF-16 form in which PickerState holds paths. The name may contain a slash, as in
    // "sub/inner.txt".
    std::u16string path(const char* name) const { return (m_root + u'/' + q(name)).toStdU16String(); }

    // Shows the dialog and waits until its view lists `names`, sorted as the user sees them.
    static void openAndWait(CSelectDialog& dialog, const QStringList& names) {
        // open() returns at once, where exec() would block until the dialog closed and leave the
        // test no chance to send events.
        dialog.open();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
        ASSERT_TRUE(waitForNames(dialog, names));
    }

    QTemporaryDir m_dir;
    QString m_root;
    // Lives in the fixture, so it outlasts the dialogs that tests create as locals and can still
    // be read once they are gone.
    PickerState m_state;
    // Folders come before files, each group by name: a.txt follows sub although "a" sorts before
    // "m".
    const QStringList m_topNames = {q("m.dir"), q("sub"), q("a.txt"), q("b.txt"), q("z.txt")};
};

TEST_F(SelectDialogTest, TheFolderViewWithOkBesideCancelAndFocusInTheView) {
    QTranslator translator;
    ASSERT_TRUE(translator.load(QLocale(QLocale::Chinese, QLocale::China), q("qtbase"), q("_"),
                                QLibraryInfo::path(QLibraryInfo::TranslationsPath)));
    // Must be in place before the dialog is constructed, since the button texts and title are
    // looked up while it is being built. It is taken out again so that later tests do not run
    // translated.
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
    // OK is enabled although nothing is selected yet; pressing it in that state simply leaves the
    // dialog open, as the Enter test checks.
    EXPECT_TRUE(ok->isEnabled());
    EXPECT_TRUE(ok->isDefault());
    EXPECT_EQ(dialog.windowTitle(), QString::fromUtf8("打开"));
    EXPECT_TRUE(listView(dialog)->hasFocus());
    EXPECT_EQ(dialog.findChild<QComboBox*>(q("lookInCombo"))->currentText(), m_root);
    // Maps the view's bottom edge and the button's top edge into dialog coordinates. With the
    // button's top at 400, the view has to reach 360 or lower, which leaves 40 pixels for margins.
    EXPECT_GE(listView(dialog)->mapTo(&dialog, QPoint(0, listView(dialog)->height())).y(),
              ok->mapTo(&dialog, QPoint()).y() - 40)
        << "the folder view reaches down to the buttons";
}

TEST_F(SelectDialogTest, OkGivesTheSelectedFilesAndFoldersInTheViewsOrder) {
    for (const auto mode : {CSelectDialog::List, CSelectDialog::Detail}) {
        SCOPED_TRACE(mode == CSelectDialog::List ? "list" : "detail");
        // A leftover from an earlier run: the exact comparison after OK fails if the new picks are
        // appended to it instead of replacing it.
        m_state.pickedPaths = {u"/left/over"};
        CSelectDialog dialog(nullptr, m_state);
        dialog.setViewMode(mode);
        openAndWait(dialog, m_topNames);
        QAbstractItemView* view = dialog.currentView();
        EXPECT_EQ(view,
                  mode == CSelectDialog::List ? static_cast<QAbstractItemView*>(listView(dialog)) : treeView(dialog));
        // The empty modifiers make this a plain click that starts a new selection, and the two
        // clicks after it add to it. The click order z, sub, a differs from the view order sub, a,
        // z, so the result shows which one is used.
        click(view, "z.txt", {});
        click(view, "sub");
        click(view, "a.txt");
        QTest::mouseClick(okButton(dialog), Qt::LeftButton);

        EXPECT_FALSE(dialog.isVisible());
        EXPECT_EQ(dialog.result(), QDialog::Accepted);
        EXPECT_EQ(m_state.pickedPaths, (Paths{path("sub"), path("a.txt"), path("z.txt")}));
        // Picking the folder sub does not make it the last folder; that stays the folder in which
        // the pick was made.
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
    // Calls the slot directly, without a button or key, so the dialog's own accept() has to hold
    // back while a file is selected.
    dialog.accept();
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_TRUE(m_state.pickedPaths.empty());

    // Enter with a folder and a file selected returns both; it opens neither.
    click(listView(dialog), "m.dir");
    // Key_Enter with the keypad modifier is the numeric pad's key, distinct from Key_Return above.
    // The double click left b.txt selected and the click added m.dir, so two rows are taken.
    QTest::keyClick(listView(dialog), Qt::Key_Enter, Qt::KeypadModifier);
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_EQ(m_state.pickedPaths, (Paths{path("m.dir"), path("b.txt")}));
}

// As in the system's open dialogs: Enter, with Shift or Ctrl too, on one selected folder opens it; on
// one selected file it takes the file as OK does.
TEST_F(SelectDialogTest, EnterOnOneSelectedFolderOpensIt) {
    const Qt::KeyboardModifiers modifiers[] = {Qt::NoModifier, Qt::ShiftModifier, Qt::ControlModifier};
    for (const Qt::KeyboardModifiers mods : modifiers) {
        SCOPED_TRACE(static_cast<int>(mods));
        for (const auto mode : {CSelectDialog::List, CSelectDialog::Detail}) {
            CSelectDialog dialog(nullptr, m_state);
            openAndWait(dialog, m_topNames);
            // Switched only after the listing has arrived, so the mode change has to carry an
            // already filled view over.
            dialog.setViewMode(mode);
            click(dialog.currentView(), "sub", {});
            QTest::keyClick(dialog.currentView(), Qt::Key_Return, mods);
            ASSERT_TRUE(waitForNames(dialog, {q("inner.txt")}));
            EXPECT_TRUE(dialog.isVisible());
            EXPECT_TRUE(dialog.currentView()->hasFocus());
            // Opening sub stored it as the last folder. Without this reset the next dialog would
            // start in sub and wait in vain for the top names; the final reset serves the dialog
            // after the loops.
            m_state.lastFolder = m_root.toStdU16String();
        }
    }
    CSelectDialog dialog(nullptr, m_state);
    openAndWait(dialog, m_topNames);
    click(listView(dialog), "a.txt", {});
    QTest::keyClick(listView(dialog), Qt::Key_Return);
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_EQ(m_state.pickedPaths, Paths{path("a.txt")});
}

// A path typed key by key or pasted into the look-in box opens on Enter; a file's path opens its
// folder with the file selected, and OK then takes it.
TEST_F(SelectDialogTest, APathTypedIntoTheLookInBoxOpensOnEnter) {
    CSelectDialog dialog(nullptr, m_state);
    openAndWait(dialog, m_topNames);
    QLineEdit* typed = dialog.findChild<QComboBox*>(q("lookInCombo"))->lineEdit();
    typed->setFocus();
    typed->selectAll();
    // Sends one key event per character; the first replaces the selected old path, so completion
    // or other reactions to typing get their chance to interfere.
    QTest::keyClicks(typed, (m_root + q("/sub")));
    QTest::keyClick(typed, Qt::Key_Return);
    ASSERT_TRUE(waitForNames(dialog, {q("inner.txt")}));
    EXPECT_EQ(dialog.GetFolderPath(), m_root + q("/sub"));

    typed->setFocus();
    // Replaces the whole text in one step with no key events, so opening the path must not depend
    // on having seen any typing.
    typed->setText(m_root + q("/b.txt"));  // as pasted
    QTest::keyClick(typed, Qt::Key_Return);
    ASSERT_TRUE(waitForNames(dialog, m_topNames));
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_TRUE(listView(dialog)->hasFocus());
    const QModelIndexList selected = listView(dialog)->selectionModel()->selectedRows();
    ASSERT_EQ(selected.size(), 1);
    EXPECT_EQ(selected.front().data().toString(), q("b.txt"));
    QTest::mouseClick(okButton(dialog), Qt::LeftButton);
    EXPECT_EQ(m_state.pickedPaths, Paths{path("b.txt")});
}

// What a screen reader meets: the mode buttons answer the Toggle action as a click, and the list mode
// has one item per entry, not one per column.
TEST_F(SelectDialogTest, ModeButtonsToggleByAccessibilityAndTheListHasOneItemPerEntry) {
    CSelectDialog dialog(nullptr, m_state);
    openAndWait(dialog, m_topNames);
    QAccessibleInterface* list = QAccessible::queryAccessibleInterface(listView(dialog));
    ASSERT_NE(list, nullptr);
    // Five entries give five children; counting a cell for each of the detail view's four columns
    // would give 20.
    EXPECT_EQ(list->childCount(), m_topNames.size());
    ASSERT_NE(list->tableInterface(), nullptr);
    EXPECT_EQ(list->tableInterface()->columnCount(), 1);

    click(listView(dialog), "b.txt", {});
    struct Step {
        const char* button;
        CSelectDialog::ViewMode mode;
    };
    // Begins in list mode. The second step toggles a button that is already checked, which must
    // neither uncheck it nor leave the mode, and the third goes back to the list.
    const Step steps[] = {{"detailModeButton", CSelectDialog::Detail},
                          {"detailModeButton", CSelectDialog::Detail},  // the checked one stays checked
                          {"listModeButton", CSelectDialog::List}};
    for (const Step& step : steps) {
        SCOPED_TRACE(step.button);
        auto* button = dialog.findChild<QToolButton*>(q(step.button));
        QAccessibleActionInterface* actions = QAccessible::queryAccessibleInterface(button)->actionInterface();
        ASSERT_NE(actions, nullptr);
        ASSERT_TRUE(actions->actionNames().contains(QAccessibleActionInterface::toggleAction()));
        actions->doAction(QAccessibleActionInterface::toggleAction());
        EXPECT_EQ(dialog.viewMode(), step.mode);
        EXPECT_TRUE(button->isChecked());
        // The detail view has its four columns; the selection stays, whole rows in the detail view.
        EXPECT_EQ(treeView(dialog)->model()->columnCount(), step.mode == CSelectDialog::Detail ? 4 : 1);
        // selectedRows() counts a row only if its every column is selected. When the model grows
        // from one column to four, a selection still covering just the first cell would count as
        // 0.
        EXPECT_EQ(dialog.currentView()->selectionModel()->selectedRows().size(), 1);
    }
    QTest::mouseClick(okButton(dialog), Qt::LeftButton);
    EXPECT_EQ(m_state.pickedPaths, Paths{path("b.txt")});
}

// A theme's larger application font does not reach the picker: it takes its window's dialog font.
TEST_F(SelectDialogTest, ThePickerTakesItsWindowsFontNotTheApplications) {
    // The application font is shared by the whole process, so it is kept here and put back at the
    // end for the tests that follow.
    const QFont original = QApplication::font();
    QFont large = original;
    large.setPointSize(20);
    QApplication::setFont(large);
    QWidget window;
    QFont dialogFont = original;
    dialogFont.setPointSize(9);
    window.setFont(dialogFont);
    // Qt does not by default hand a parent's font to a child that is a window itself, so the
    // dialog has to take it on its own. Sizes 20 and 9 tell the two sources apart.
    CSelectDialog dialog(&window, m_state);
    EXPECT_EQ(dialog.font().pointSize(), 9);
    EXPECT_EQ(listView(dialog)->font().pointSize(), 9);
    QApplication::setFont(original);
}

TEST_F(SelectDialogTest, DoubleClickOpensAFolderAndTheNextPickerOpensThere) {
    {
        CSelectDialog dialog(nullptr, m_state);
        openAndWait(dialog, m_topNames);
        click(listView(dialog), "a.txt", {});
        doubleClick(listView(dialog), "sub");
        ASSERT_TRUE(waitForNames(dialog, {q("inner.txt")}));
        EXPECT_EQ(dialog.GetFolderPath(), m_root + q("/sub"));
        // Stored on entering the folder, not on OK, so the cancel that follows does not undo it
        // and the second picker can start there.
        EXPECT_EQ(m_state.lastFolder, path("sub"));
        QTest::mouseClick(cancelButton(dialog), Qt::LeftButton);
        EXPECT_EQ(dialog.result(), QDialog::Rejected);
    }
    {
        CSelectDialog dialog(nullptr, m_state);
        // Checked before open(): the start folder is settled in the constructor.
        EXPECT_EQ(dialog.GetFolderPath(), m_root + q("/sub"));
        openAndWait(dialog, {q("inner.txt")});
        click(listView(dialog), "inner.txt", {});
        QTest::mouseClick(okButton(dialog), Qt::LeftButton);
        EXPECT_EQ(m_state.pickedPaths, Paths{path("sub/inner.txt")});
    }
    // The next run's first folder drops what the earlier run picked.
    CSelectDialog dialog(nullptr, m_state);
    // This dialog is never shown, so constructing it is enough to clear the pick left by the block
    // above.
    EXPECT_TRUE(m_state.pickedPaths.empty());
}

TEST_F(SelectDialogTest, UpBackForwardAndATypedFolder) {
    m_state.lastFolder = path("sub");
    CSelectDialog dialog(nullptr, m_state);
    openAndWait(dialog, {q("inner.txt")});
    auto* back = dialog.findChild<QToolButton*>(q("backButton"));
    auto* forward = dialog.findChild<QToolButton*>(q("forwardButton"));
    // The start folder is not a step in the history, so there is nothing to go back to yet.
    EXPECT_FALSE(back->isEnabled());

    QTest::keyClick(listView(dialog), Qt::Key_Backspace);
    ASSERT_TRUE(waitForNames(dialog, m_topNames));
    EXPECT_EQ(m_state.lastFolder, m_root.toStdU16String());
    QTest::mouseClick(back, Qt::LeftButton);
    ASSERT_TRUE(waitForNames(dialog, {q("inner.txt")}));
    QTest::mouseClick(forward, Qt::LeftButton);
    ASSERT_TRUE(waitForNames(dialog, m_topNames));
    // The history is sub, then the root folder. Back went to sub and forward returned to the root,
    // the newest entry, so nothing lies ahead.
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
    // No wait is needed because the folder does not change. The box drops the unknown name and
    // shows the current folder's path again.
    EXPECT_EQ(dialog.GetFolderPath(), m_root + q("/sub"));
    EXPECT_EQ(typed->text(), m_root + q("/sub"));
    dialog.reject();
}

TEST_F(SelectDialogTest, HiddenAndNonUtf8NamesAreListedAndPickedByteExactly) {
    // Byte 0xE9 opens a three-byte sequence in UTF-8, but a plain dot follows it, so the name
    // cannot be decoded as UTF-8.
    const std::string latin1 = "caf\xe9.txt";  // not UTF-8
    const std::string folder = *platform::encodeFileName(m_root.toStdU16String());
    struct Cleanup {  // QTemporaryDir cannot reach a name that is not UTF-8
        std::string path;
        // Set up before the file is made, so the file is removed even if an assertion ends the
        // test early, and before the fixture deletes the folder.
        ~Cleanup() { std::remove(path.c_str()); }
    } cleanup{folder + "/" + latin1};
    for (const std::string& name : {latin1, std::string(".hidden")}) {
        // Opened by raw bytes, because a QFile name would first pass through QString and its
        // conversion.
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
    // The five entries from SetUp plus the two made here.
    ASSERT_EQ(m_state.pickedPaths.size(), 7u);
    std::vector<std::string> picked;
    // Turns the picks back into bytes, so a decoding that lost or replaced 0xE9 would show up as a
    // different name.
    for (const std::u16string& p : m_state.pickedPaths) picked.push_back(*platform::encodeFileName(p));
    EXPECT_NE(std::find(picked.begin(), picked.end(), folder + "/" + latin1), picked.end());
    EXPECT_NE(std::find(picked.begin(), picked.end(), folder + "/.hidden"), picked.end());
}

TEST_F(SelectDialogTest, ALastFolderThatIsGoneOpensTheNearestAboveIt) {
    m_state.lastFolder = path("sub/gone/deeper");
    CSelectDialog dialog(nullptr, m_state);
    // Neither deeper nor gone exists, so the climb ends at sub, the first folder above them that
    // does.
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
    // Joining "/" and "tmp" with a separator in between would give "//tmp".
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
    // The length is |x| + |y|: an offset of (2, -2) gives 4 and passes, (3, 2) gives 5 and fails.
    // The slack allows for rounding and frame sizes.
    EXPECT_LE(offset.manhattanLength(), 4) << offset.x() << "," << offset.y();
}

}  // namespace
}  // namespace quill
