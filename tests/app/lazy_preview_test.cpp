// A keystroke with many rows listed computes only the rows on screen; whatever reads a cell
// afterwards (the model, the accessibility interface, the rename run) gets the new rule's name.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <QAccessible>
#include <QAccessibleInterface>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>

#include "app/qt/message_box.h"
#include "app/qt/quillmark_dlg.h"

namespace quill {
namespace {

constexpr int kRows = 3000;

QString nameOf(int i) { return QStringLiteral("f%1.txt").arg(i, 4, 10, QLatin1Char('0')); }

class LazyPreviewTest : public testing::Test {
protected:
    void SetUp() override {
        setMessageInterceptor([this](QWidget*, const QString&, const QString& text) { m_messages << text; });
        ASSERT_TRUE(m_dir.isValid());
        std::vector<std::u16string> paths;
        for (int i = 0; i < kRows; ++i) {
            const QString path = m_dir.filePath(nameOf(i));
            const int fd = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_CREAT | O_EXCL, 0644);
            ASSERT_GE(fd, 0);
            ::close(fd);
            paths.push_back(path.toStdU16String());
        }
        m_dlg.controller().appendPaths(paths);
        m_dlg.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&m_dlg));
        m_template = qobject_cast<QLineEdit*>(m_dlg.control(kNameTemplate));
        m_template->setFocus();
        m_template->home(false);  // typed letters go before the original name
    }
    void TearDown() override { setMessageInterceptor({}); }

    QString cell(int row, Column column) {
        return m_dlg.model().index(row, static_cast<int>(column)).data().toString();
    }
    // The key goes in synchronously; the idle work waits for the event loop, which nothing here runs.
    void type(const char* text) {
        for (const char* c = text; *c; ++c)
            QTest::sendKeyEvent(QTest::Click, m_template, Qt::Key_unknown, QString(QLatin1Char(*c)), Qt::NoModifier);
    }

    QTemporaryDir m_dir;
    CQuillmarkDlg m_dlg;
    QLineEdit* m_template = nullptr;
    QStringList m_messages;
};

TEST_F(LazyPreviewTest, CellsReadAfterAKeystrokeShowTheNewRule) {
    type("x");
    EXPECT_TRUE(m_dlg.controller().fileList().hasPendingNewNames()) << "the keystroke computed every row";
    EXPECT_EQ(cell(kRows - 1, Column::NewName), nameOf(kRows - 1).prepend(u'x'));
    EXPECT_EQ(cell(1234, Column::NewName), nameOf(1234).prepend(u'x'));

    QAccessibleInterface* list = QAccessible::queryAccessibleInterface(m_dlg.listView());
    ASSERT_NE(list, nullptr);
    ASSERT_NE(list->tableInterface(), nullptr);
    type("y");
    QAccessibleInterface* far = list->tableInterface()->cellAt(2500, static_cast<int>(Column::NewName));
    ASSERT_NE(far, nullptr);
    EXPECT_EQ(far->text(QAccessible::Name), nameOf(2500).prepend(QStringLiteral("xy")));

    // Left to itself, the window brings the rest up to date while idle.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !m_dlg.controller().fileList().hasPendingNewNames(); }, 60'000));
    EXPECT_EQ(cell(17, Column::NewName), nameOf(17).prepend(QStringLiteral("xy")));
}

TEST_F(LazyPreviewTest, TheRunAfterAKeystrokeRenamesByTheNewRule) {
    type("a");
    (void)cell(0, Column::NewName);
    type("b");  // the row read under "a" must not keep its "a" name
    m_dlg.command(kCommandRename)->trigger();

    QStringList expected;
    for (int i = 0; i < kRows; ++i) expected << nameOf(i).prepend(QStringLiteral("ab"));
    QStringList files = QDir(m_dir.path()).entryList(QDir::Files);
    files.sort();
    EXPECT_EQ(files, expected);
    EXPECT_EQ(cell(0, Column::OriginalName), QStringLiteral("abf0000.txt"));
    EXPECT_EQ(cell(kRows - 1, Column::Status), QString::fromUtf8("已处理"));
    ASSERT_EQ(m_messages.size(), 1);
    EXPECT_EQ(m_messages[0], QString::fromUtf8("总共:3000个文件\n已处理:3000个文件\n错误:0个文件\n"));
}

}  // namespace
}  // namespace quill
