// The add button of the real main window with the real picker, which the test drives from inside the
// picker's modal loop as a person would.
#include <gtest/gtest.h>

#include <functional>

#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTimer>

#include "app/core/control_ids.h"
#include "app/qt/main_tool_bar.h"
#include "app/qt/message_box.h"
#include "app/qt/quillmark_dlg.h"
#include "tests/picker/picker_driver.h"

namespace quill {
namespace {

using namespace picker_driver;

// Opens the window over a fresh temporary folder holding a.txt, b.txt and sub/inner.txt. Tests
// fill the list, then call addWith, which presses the button and returns once the picker has
// closed; rows() and row() give actual and expected rows in the same text form.
class AddFilesWindowTest : public testing::Test {
protected:
    // Runs before the first fixture, and so before a window member exists, to keep standard paths
    // away from the user's own settings.
    static void SetUpTestSuite() { QStandardPaths::setTestModeEnabled(true); }

    void SetUp() override {
        setMessageInterceptor([](QWidget*, const QString&, const QString& text) {
            ADD_FAILURE() << "unexpected message " << text.toStdString();
        });
        ASSERT_TRUE(m_dir.isValid());
        // Symbolic links are resolved once here, since this text is later compared with the folder
        // the picker reports and with the folder column.
        m_root = QDir(m_dir.path()).canonicalPath();
        ASSERT_TRUE(QDir(m_root).mkdir(q("sub")));
        for (const char* f : {"a.txt", "b.txt", "sub/inner.txt"}) {
            QFile file(m_root + u'/' + q(f));
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        }
        // Starts the picker in the test folder with no picks, so the first waitForNames finds the
        // files made above.
        m_window.pickerState() = PickerState{m_root.toStdU16String(), {}};
        m_window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&m_window));
    }

    // The interceptor is set through a free function, not on the window, so it has to be cleared
    // after each test.
    void TearDown() override { setMessageInterceptor({}); }

    // Presses the add button; `steps` then run on the picker it opens and must close it.
    void addWith(const std::function<void(CSelectDialog&)>& steps) {
        // Queued before the click because the click blocks in the picker's modal loop; the timer
        // fires inside that loop.
        QTimer::singleShot(0, &m_window, [this, steps] {
            CSelectDialog* picker = nullptr;
            const bool opened = QTest::qWaitFor(
                [&] { return (picker = m_window.findChild<CSelectDialog*>()) && picker->isVisible(); }, 60000);
            if (!opened) {
                ADD_FAILURE() << "the add button opened no picker";
                return;
            }
            steps(*picker);
            // A failed ASSERT in the steps returns only from their lambda. Rejecting the picker
            // here ends the modal loop, which would otherwise keep the test waiting.
            if (picker->isVisible()) {
                ADD_FAILURE() << "the picker is still open";
                picker->reject();
            }
        });
        QWidget* button = m_window.toolBar()->widgetForAction(m_window.command(kCommandAddFiles));
        QTest::mouseClick(button, Qt::LeftButton);
    }

    // Each row as original name | new name | status | folder, read back through the list's model.
    QStringList rows() const {
        QStringList out;
        const auto& model = const_cast<CQuillmarkDlg&>(m_window).model();
        for (int row = 0; row < model.rowCount(); ++row) {
            QStringList cells;
            for (int c = 0; c < kColumnCount; ++c) cells << model.index(row, c).data().toString();
            out << cells.join(u'|');
        }
        return out;
    }

    QString row(const char* name, const char* newName, const char* folder) const {
        // With root /tmp/t, row("b.txt", "xb.txt", "/") gives "b.txt|xb.txt|未处理|/tmp/t/". The
        // folder keeps its closing slash.
        return QString::fromUtf8("%1|%2|未处理|%3").arg(q(name), q(newName), m_root + q(folder));
    }

    QTemporaryDir m_dir;
    QString m_root;
    // Declared last so that it is destroyed first, while the temporary folder still exists.
    CQuillmarkDlg m_window;
};

TEST_F(AddFilesWindowTest, PicksFromTwoFoldersBecomeRowsInTheViewsOrder) {
    m_window.setText(kNameTemplate, u"x原文件名");
    m_window.controller().appendPaths({(m_root + q("/b.txt")).toStdU16String()});

    addWith([&](CSelectDialog& picker) {
        EXPECT_EQ(picker.parentWidget(), &m_window);
        ASSERT_TRUE(waitForNames(picker, {q("sub"), q("a.txt"), q("b.txt")}));
        // The first click carries no modifier and selects b.txt alone; the next two hold Ctrl and
        // extend the selection. The click order b, sub, a differs from the view's, so the rows
        // expected below show which one counts.
        click(listView(picker), "b.txt", {});
        click(listView(picker), "sub");
        click(listView(picker), "a.txt");
        QTest::mouseClick(okButton(picker), Qt::LeftButton);
    });
    // b.txt was listed already; the folder is a row like a file; every new name is computed.
    EXPECT_EQ(rows(), (QStringList{row("b.txt", "xb.txt", "/"), row("sub", "xsub", "/"), row("a.txt", "xa.txt", "/")}));

    addWith([&](CSelectDialog& picker) {
        // The second picker opens in the folder the first one ended in.
        EXPECT_EQ(picker.GetFolderPath(), m_root);
        ASSERT_TRUE(waitForNames(picker, {q("sub"), q("a.txt"), q("b.txt")}));
        doubleClick(listView(picker), "sub");
        ASSERT_TRUE(waitForNames(picker, {q("inner.txt")}));
        click(listView(picker), "inner.txt", {});
        QTest::mouseClick(okButton(picker), Qt::LeftButton);
    });
    EXPECT_EQ(rows().size(), 4);
    // Three rows were there, so the new one has index 3, and its folder is the one entered by the
    // double click.
    EXPECT_EQ(rows().value(3), row("inner.txt", "xinner.txt", "/sub/"));
}

TEST_F(AddFilesWindowTest, CancelAddsNothingAndStillRecomputesThePageShown) {
    m_window.controller().appendPaths({(m_root + q("/a.txt")).toStdU16String()});
    m_window.setText(kNameTemplate, u"x原文件名");
    // Plants a wrong new name: only a recompute after the cancel can turn it into xa.txt.
    m_window.controller().fileList().setNewName(0, u"stale");

    addWith([&](CSelectDialog& picker) {
        ASSERT_TRUE(waitForNames(picker, {q("sub"), q("a.txt"), q("b.txt")}));
        // Something is selected before cancelling, so the missing b.txt row proves that the
        // selection was dropped.
        click(listView(picker), "b.txt", {});
        QTest::mouseClick(cancelButton(picker), Qt::LeftButton);
    });
    EXPECT_EQ(rows(), QStringList{row("a.txt", "xa.txt", "/")});
}

}  // namespace
}  // namespace quill
