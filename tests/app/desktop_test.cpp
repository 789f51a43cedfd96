// The window as a desktop program: its command line (paths a file manager passes, --help,
// --version, no display), on real folders and as a real process; its keyboard shortcuts; files
// dropped onto the list from a file manager; its radio buttons as assistive technology drives them;
// other styles and a dark palette.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include <QAccessible>
#include <QAction>
#include <QApplication>
#include <QDir>
#include <QLineEdit>
#include <QMimeData>
#include <QPalette>
#include <QProcess>
#include <QProxyStyle>
#include <QRadioButton>
#include <QSignalSpy>
#include <QStyleFactory>
#include <QStyleOptionTab>
#include <QTabBar>
#include <QTabWidget>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QUrl>

#include "app/core/command_line.h"
#include "app/qt/main_tool_bar.h"
#include "app/qt/message_box.h"
#include "app/qt/quillmark_app.h"
#include "app/qt/quillmark_dlg.h"
#include "platform/file_name_encoding.h"

namespace quill {
namespace {

// QFile::encodeName yields the bytes that file system calls take, so the result can go straight to
// open, mkdir and unlink and be compared with names that are not valid UTF-8.
std::string bytesOf(const QString& path) { return QFile::encodeName(path).toStdString(); }

// Returns void because the ASSERT macros need that. A failed assertion leaves only touch; the
// calling test runs on with the failure recorded.
void touch(const std::string& path) {
    // O_EXCL makes a file that already exists a failure, so a test cannot mistake a leftover for
    // the file it meant to create.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0644);
    ASSERT_GE(fd, 0) << path;
    ::close(fd);
}

// The process's current directory for one test.
class CurrentDirectory {
public:
    // The initialiser reads the old directory before the body changes it, and the destructor goes
    // back to it. Declare the object after the temporary folder it enters: locals are destroyed in
    // reverse order, so the process leaves the folder before the folder is removed.
    explicit CurrentDirectory(const QString& path) : m_previous(QDir::currentPath()) { QDir::setCurrent(path); }
    ~CurrentDirectory() { QDir::setCurrent(m_previous); }

private:
    QString m_previous;
};

// A real folder as a file manager shows it: a.txt, a file whose name is not UTF-8 (café in
// Latin-1) and the folder `folder`.
struct SampleFolder {
    explicit SampleFolder(const std::string& folder) {
        // The canonical path has symbolic links resolved. A process that enters the folder is told
        // its resolved path, so expectations built on an unresolved one could differ where the
        // temporary directory is reached through a link.
        root = bytesOf(QDir(dir.path()).canonicalPath());
        touch(root + "/a.txt");
        // A hex escape takes as many hex digits as follow it. Here the dot ends it, giving the
        // single byte E9; a name going on with a letter from a to f would need the literal split.
        touch(root + "/caf\xe9.txt");
        // A constructor cannot return a value, which rules out the ASSERT macros here; a failure
        // is recorded and construction goes on.
        EXPECT_EQ(::mkdir((root + "/" + folder).c_str(), 0755), 0);
    }
    // QTemporaryDir cannot remove a name that is not UTF-8.
    ~SampleFolder() { ::unlink((root + "/caf\xe9.txt").c_str()); }

    // Members are destroyed after the destructor's body has run, so the file with the undecodable
    // name is already unlinked when QTemporaryDir clears the folder.
    QTemporaryDir dir;
    std::string root;
};

// The rows' original names and folders, as bytes.
std::pair<std::vector<std::string>, std::vector<std::string>> rowBytes(const FileList& list) {
    // The two vectors run in parallel: index i in both belongs to row i. Comparing bytes instead
    // of decoded text shows whether the E9 in a Latin-1 name came through unchanged.
    std::vector<std::string> names, folders;
    for (size_t row = 0; row < list.rowCount(); ++row) {
        names.push_back(platform::encodeFileName(list.originalName(row)).value());
        folders.push_back(platform::encodeFileName(list.folder(row)).value());
    }
    return {names, folders};
}

// Each case is parsed by readWindowCommandLine and its paths are encoded back to bytes before they
// are compared. The parser takes the arguments without the program name, and the paths need not
// exist: /x/a.txt is only text here.
TEST(WindowCommandLine, OptionsAndPathsAsAFileManagerOrAShellPassesThem) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // Relative arguments are resolved against this directory, so it must be entered before the
    // first case is parsed.
    const CurrentDirectory cwd(dir.path());
    const std::string root = bytesOf(QDir(dir.path()).canonicalPath());
    using Kind = WindowCommandLine::Kind;
    struct Case {
        const char* name;
        std::vector<std::string> args;
        Kind kind;
        std::vector<std::string> paths;  // bytes; "@" stands for the current directory
    };
    const Case cases[] = {
        {"no arguments", {}, Kind::Open, {}},
        {"absolute paths stay", {"/x/a.txt", "/x/b"}, Kind::Open, {"/x/a.txt", "/x/b"}},
        {"relative paths join the current directory", {"a.txt", "./sub/b.txt"}, Kind::Open, {"@/a.txt", "@/sub/b.txt"}},
        {"a folder with a trailing slash is the folder", {"sub/", "/x/y//"}, Kind::Open, {"@/sub", "/x/y"}},
        {"a non-UTF-8 name keeps its bytes", {"caf\xe9.txt"}, Kind::Open, {"@/caf\xe9.txt"}},
        {"after -- a dash is a name", {"--", "-v", "--version"}, Kind::Open, {"@/-v", "@/--version"}},
        {"a lone dash is a name", {"-"}, Kind::Open, {"@/-"}},
        {"empty arguments name nothing", {"", "a"}, Kind::Open, {"@/a"}},
        {"--version", {"a", "--version"}, Kind::Version, {}},
        {"--help", {"--help"}, Kind::Help, {}},
        {"-h", {"-h", "a"}, Kind::Help, {}},
        {"Qt's own options are not taken", {"-style", "fusion"}, Kind::UsageError, {}},
        {"unknown long option", {"a", "--bogus"}, Kind::UsageError, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const WindowCommandLine result = readWindowCommandLine(c.args);
        EXPECT_EQ(result.kind, c.kind);
        std::vector<std::string> paths;
        for (const std::u16string& path : result.paths) paths.push_back(platform::encodeFileName(path).value());
        std::vector<std::string> expected;
        for (std::string path : c.paths) {
            // The loop variable is a copy, so the table stays as written. For "@/sub/b.txt",
            // substr(1) drops the marker alone and leaves root + "/sub/b.txt".
            if (path.starts_with('@')) path = root + path.substr(1);
            expected.push_back(path);
        }
        // This also holds for the cases that open nothing: {"a", "--bogus"} must give no paths at
        // all, although "a" was valid and came first.
        EXPECT_EQ(paths, expected);
        // The error text is present exactly when the kind is UsageError; version and help requests
        // must leave it empty.
        EXPECT_EQ(result.error.empty(), c.kind != Kind::UsageError);
    }
}

// Five arguments name three entries: "a.txt" and its absolute form are one file, "photos/" and
// "photos" one folder. The duplicates must vanish while the order of first mention stays.
TEST(WindowCommandLine, PathsAreListedAtStartAsTheAddButtonListsThem) {
    const SampleFolder sample("photos");
    const std::string& root = sample.root;
    // A file inside the folder makes the row count telling: were the folder expanded into its
    // contents, inside.jpg would turn up as a row.
    touch(root + "/photos/inside.jpg");

    const CurrentDirectory cwd(sample.dir.path());
    const WindowCommandLine commandLine =
        readWindowCommandLine({"a.txt", "photos/", "caf\xe9.txt", root + "/a.txt", "photos"});
    ASSERT_EQ(commandLine.kind, WindowCommandLine::Kind::Open);

    CQuillmarkDlg dlg;
    // Set before the paths are opened, so the new names checked below must come from the opening
    // itself, with no later edit to set off a recomputation.
    dlg.setText(kNameTemplate, u"n");
    EXPECT_EQ(dlg.controller().openPaths(commandLine.paths), 3u);
    const FileList& list = dlg.controller().fileList();
    ASSERT_EQ(list.rowCount(), 3u);
    const auto [names, folders] = rowBytes(list);
    // The extra parentheses keep the preprocessor from splitting the braced list at its commas
    // into separate macro arguments.
    EXPECT_EQ(names, (std::vector<std::string>{"a.txt", "photos", "caf\xe9.txt"}));
    EXPECT_EQ(folders, (std::vector<std::string>(3, root + "/")));
    // The page shown computed every new name at once.
    EXPECT_EQ(list.newName(0), u"n.txt");
    // The row for the folder has no extension to keep, so the template "n" is its whole new name,
    // where the files become "n.txt".
    EXPECT_EQ(list.newName(1), u"n");
    EXPECT_EQ(list.newName(2), u"n.txt");
    EXPECT_EQ(dlg.model().rowCount(), 3);
}

struct ProcessResult {
    // Stays -1 when the program crashes, cannot be started or has to be killed, so none of these
    // can pass for an expected status of 0, 1 or 2.
    int exitCode = -1;
    QByteArray out;
    QByteArray err;
};

// Runs the built program to its end and collects its status and both output streams. Trouble is
// recorded as a non-fatal failure and the caller still gets a result, whose exit code of -1 then
// fails the caller's own checks too.
ProcessResult runWindowProgram(const QStringList& args, const QProcessEnvironment& environment) {
    QProcess process;
    process.setProcessEnvironment(environment);
    process.start(QStringLiteral(QUILLMARK_PATH), args);
    ProcessResult result;
    // The wait gives up after 60 seconds, and it also returns false when the program could not be
    // started. The second wait after kill reaps the process before the QProcess object goes away.
    if (!process.waitForFinished(60000)) {
        process.kill();
        process.waitForFinished();
        ADD_FAILURE() << "quillmark did not end";
        return result;
    }
    // QProcess gives a meaningful exit code only after a normal exit; after a crash the -1 is
    // kept.
    if (process.exitStatus() == QProcess::NormalExit) result.exitCode = process.exitCode();
    result.out = process.readAllStandardOutput();
    result.err = process.readAllStandardError();
    return result;
}

// Starts from the test's own environment, so paths and locale settings remain. QT_QPA_PLATFORM has
// to go along with the two display variables, since it could select a platform plugin such as
// offscreen that needs no display.
QProcessEnvironment withoutDisplay() {
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"}) environment.remove(QLatin1String(name));
    return environment;
}

TEST(WindowProgram, AnswersVersionAndHelpWithoutADisplay) {
    const ProcessResult version = runWindowProgram({QStringLiteral("--version")}, withoutDisplay());
    EXPECT_EQ(version.exitCode, 0);
    EXPECT_EQ(version.out, "5.0\n");
    EXPECT_EQ(version.err, "");

    const ProcessResult help = runWindowProgram({QStringLiteral("--help")}, withoutDisplay());
    EXPECT_EQ(help.exitCode, 0);
    // In the window's language, the keys and options by their names.
    for (const char* text : {"用法: quillmark [--] [路径...]", "添加文件和文件夹", "Ctrl+O", "Delete", "F5",
                             "Ctrl+Enter", "Ctrl+Z", "Ctrl+Shift+Tab", "--version", "退出状态"}) {
        // This compares bytes, so the expected texts match only while the program writes UTF-8 and
        // this source is compiled as UTF-8.
        EXPECT_TRUE(help.out.contains(text)) << text;
    }

    const ProcessResult unknown = runWindowProgram({QStringLiteral("--bogus")}, withoutDisplay());
    // Status 2 marks a usage error, as distinct from the 1 that a missing display gives in the
    // next test. The newline count keeps the complaint to a single line.
    EXPECT_EQ(unknown.exitCode, 2);
    EXPECT_EQ(unknown.err.count('\n'), 1) << unknown.err.constData();
    EXPECT_TRUE(unknown.err.startsWith("quillmark: ")) << unknown.err.constData();
}

// The argument /tmp is a valid path, so the program gets past its command line and fails at the
// display. An abort inside the platform start-up would show as -1, not 1.
TEST(WindowProgram, WithoutADisplayEndsWithStatusOneAndOneLine) {
    QProcessEnvironment unreachable = withoutDisplay();
    unreachable.insert(QStringLiteral("DISPLAY"), QStringLiteral(":9987"));  // no server listens there
    const struct {
        const char* name;
        QProcessEnvironment environment;
    } cases[] = {{"no display at all", withoutDisplay()}, {"a display nobody serves", unreachable}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const ProcessResult result = runWindowProgram({QStringLiteral("/tmp")}, c.environment);
        EXPECT_EQ(result.exitCode, 1);
        EXPECT_EQ(result.out, "");
        EXPECT_EQ(result.err.count('\n'), 1) << result.err.constData();
        EXPECT_TRUE(result.err.startsWith("quillmark: ")) << result.err.constData();
    }
}

// A shown, active window whose messages are collected instead of shown.
class DesktopWindowTest : public testing::Test {
protected:
    // The interceptor is installed before the window exists, so a message raised during
    // construction is collected too instead of stopping the test in a dialog. The wait matters
    // because focus and shortcuts work only in an active window.
    void SetUp() override {
        setMessageInterceptor([this](QWidget*, const QString&, const QString& text) { messages << text; });
        dlg = std::make_unique<CQuillmarkDlg>();
        dlg->show();
        dlg->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(dlg.get()));
    }
    // The window goes first, while its messages are still intercepted. The interceptor is then
    // cleared, because its lambda holds a pointer to this fixture, which is about to be destroyed.
    void TearDown() override {
        dlg.reset();
        setMessageInterceptor({});
    }

    // Feeds the controller through openPaths, the same call the command line test uses. The paths
    // need not exist: rows under /nowhere are listed like others.
    void addRows(const QString& folder, const QStringList& names) {
        std::vector<std::u16string> paths;
        for (const QString& name : names) paths.push_back((folder + QLatin1Char('/') + name).toStdU16String());
        dlg->controller().openPaths(paths);
    }
    // Gives the widget keyboard focus and returns it, so the call can stand directly as the target
    // of a key click. The list is reached through listView(), other ids through control(). Both
    // waits run the event loop, since activation and focus may arrive later.
    QWidget* focusOn(ControlId id) {
        QWidget* w = id == kList ? dlg->listView() : dlg->control(id);
        dlg->activateWindow();  // a closed picker hands the activation back later
        EXPECT_TRUE(QTest::qWaitForWindowActive(dlg.get()));
        w->setFocus();
        EXPECT_TRUE(QTest::qWaitFor([&] { return w->hasFocus(); }));
        return w;
    }

    std::unique_ptr<CQuillmarkDlg> dlg;
    QStringList messages;
};

TEST_F(DesktopWindowTest, ControlOOpensTheAddCommandFromAnyField) {
    for (const ControlId from : {kNameTemplate, kList}) {
        SCOPED_TRACE(from);
        // Counts the triggers of the command itself, so a key that opened the picker twice, or by
        // a way round the command, would be noticed.
        QSignalSpy added(dlg->command(kCommandAddFiles), &QAction::triggered);
        QWidget* field = focusOn(from);
        bool pickerOpened = false;
        // Runs inside the picker's modal loop, or right after the key when no picker opened.
        QTimer::singleShot(0, dlg.get(), [&] {
            // Without a modal widget the flag stays false, and the wait below runs out and fails
            // instead of the test hanging. The comparison with dlg makes sure that it is another
            // window that opened.
            if (QWidget* picker = QApplication::activeModalWidget()) {
                pickerOpened = picker != dlg.get();
                picker->close();
            }
        });
        QTest::keyClick(field, Qt::Key_O, Qt::ControlModifier);
        // The wait runs the event loop, so the timer still gets its turn when the key click
        // returned without entering a modal loop.
        EXPECT_TRUE(QTest::qWaitFor([&] { return pickerOpened; }));
        EXPECT_EQ(added.count(), 1);
    }
}

TEST_F(DesktopWindowTest, DeleteRemovesTheSelectedRowsOnlyFromTheList) {
    addRows(QStringLiteral("/nowhere"), {QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")});
    // Row 1 is "b". Once it is removed "c" moves up from row 2 to row 1, which is what the check
    // on originalName(1) relies on.
    dlg->listView()->selectRow(1);

    // In a field Delete edits the field.
    QLineEdit* field = qobject_cast<QLineEdit*>(focusOn(kNameTemplate));
    field->setText(QStringLiteral("xy"));
    field->setCursorPosition(0);
    QTest::keyClick(field, Qt::Key_Delete);
    EXPECT_EQ(field->text(), QStringLiteral("y"));
    // The row is still selected while the field has the focus, so an unchanged count shows that
    // the key went to the field and not to the list's command.
    EXPECT_EQ(dlg->model().rowCount(), 3);

    QTest::keyClick(focusOn(kList), Qt::Key_Delete);
    ASSERT_EQ(dlg->model().rowCount(), 2);
    EXPECT_EQ(dlg->controller().fileList().originalName(1), u"c");
    EXPECT_TRUE(messages.isEmpty());
}

TEST_F(DesktopWindowTest, FiveAndControlEnterStartTheRenameRun) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const struct {
        const char* name;
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        ControlId from;
    } keys[] = {
        {"F5 in a field", Qt::Key_F5, Qt::NoModifier, kNameTemplate},
        {"F5 in the list", Qt::Key_F5, Qt::NoModifier, kList},
        {"Ctrl+Return", Qt::Key_Return, Qt::ControlModifier, kNameStart},
        {"Ctrl+Enter on the keypad", Qt::Key_Enter, Qt::ControlModifier | Qt::KeypadModifier, kNameTemplate},
    };
    // Numbers the files so that no round meets names left by an earlier one. In the first round
    // before is f0.txt and after is g0.txt; round is then already 1, so the template takes round -
    // 1 and becomes "g0".
    int round = 0;
    for (const auto& k : keys) {
        SCOPED_TRACE(k.name);
        const QString before = QStringLiteral("f%1.txt").arg(round);
        const QString after = QStringLiteral("g%1.txt").arg(round++);
        touch(bytesOf(dir.filePath(before)));
        addRows(dir.path(), {before});
        dlg->setText(kNameTemplate, QStringLiteral("g%1").arg(round - 1).toStdU16String());
        messages.clear();
        QTest::keyClick(focusOn(k.from), k.key, k.modifiers);
        EXPECT_TRUE(QFile::exists(dir.filePath(after)));
        EXPECT_FALSE(QFile::exists(dir.filePath(before)));
        EXPECT_EQ(messages.size(), 1);  // the summary
        // Empties the list, so the next round's run has only its own file to rename and yields one
        // summary again.
        dlg->listView()->selectAll();
        dlg->command(kCommandDelete)->trigger();
    }
    // Plain Enter in a field still starts nothing.
    const QString untouched = QStringLiteral("h.txt");
    touch(bytesOf(dir.filePath(untouched)));
    addRows(dir.path(), {untouched});
    messages.clear();
    // The template still holds "g3" from the last round, so a run started by mistake would rename
    // h.txt to g3.txt and fail the check below.
    QTest::keyClick(focusOn(kNameTemplate), Qt::Key_Return);
    EXPECT_TRUE(QFile::exists(dir.filePath(untouched)));
    EXPECT_TRUE(messages.isEmpty());
}

struct DropResult {
    bool enterAccepted = false;
    bool dropAccepted = false;
    // Stays IgnoreAction when the drag is refused on entering, as no drop is sent then.
    Qt::DropAction action = Qt::IgnoreAction;
};

// A drag from a file manager entering the list and dropped onto it, as Qt delivers one.
DropResult dropOnto(QWidget* target, const QMimeData& data, Qt::DropActions actions) {
    DropResult result;
    const QPointF at(target->width() / 2.0, target->height() / 2.0);
    // The events are built by hand and sent straight to the widget, so no drag of the window
    // system is needed. The list's callers pass its viewport, the widget that receives drags in an
    // item view.
    QDragEnterEvent enter(at.toPoint(), actions, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &enter);
    result.enterAccepted = enter.isAccepted();
    // Qt delivers no drop to a widget that refused the drag, so sending one here would test
    // something that cannot happen.
    if (!result.enterAccepted) return result;
    QDropEvent drop(at, actions, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &drop);
    result.dropAccepted = drop.isAccepted();
    result.action = drop.dropAction();
    return result;
}

TEST_F(DesktopWindowTest, FilesDroppedFromAFileManagerAreListedAsPickedPaths) {
    const SampleFolder sample("sub");
    const std::string& root = sample.root;
    dlg->setText(kNameTemplate, u"n");
    // The file a.txt is listed before the drop brings it again. Of the five addresses dropped one
    // is therefore a duplicate and two are not local, which leaves three rows.
    addRows(QString::fromStdString(root), {QStringLiteral("a.txt")});

    // What a file manager sends: escaped bytes, CR LF, a folder with a trailing slash; and what
    // must be ignored: a web address and a file on another machine.
    const QByteArray encodedRoot = QUrl::fromLocalFile(QString::fromStdString(root)).toEncoded();
    QMimeData data;
    data.setData(QStringLiteral("text/uri-list"),
                 encodedRoot + "/a.txt\r\n" + encodedRoot + "/caf%E9.txt\r\n" + encodedRoot + "/sub/\r\n" +
                     "http://example.com/page.html\r\nfile://elsewhere/share/x.txt\r\n");
    const DropResult result = dropOnto(dlg->listView()->viewport(), data, Qt::CopyAction | Qt::MoveAction);
    EXPECT_TRUE(result.enterAccepted);
    EXPECT_TRUE(result.dropAccepted);
    EXPECT_EQ(result.action, Qt::CopyAction) << "a move would let the sender delete the files";

    const FileList& list = dlg->controller().fileList();
    ASSERT_EQ(list.rowCount(), 3u);
    const auto [names, folders] = rowBytes(list);
    EXPECT_EQ(names, (std::vector<std::string>{"a.txt", "caf\xe9.txt", "sub"}));
    EXPECT_EQ(folders, (std::vector<std::string>(3, root + "/")));
    EXPECT_EQ(list.newName(1), u"n.txt") << "the page shown recomputes the new names";
    EXPECT_EQ(list.newName(2), u"n");
    EXPECT_EQ(dlg->model().rowCount(), 3);
    EXPECT_TRUE(messages.isEmpty());
}

TEST_F(DesktopWindowTest, DragsThatAreNotLocalFilesOrOnlyMovesAreRefused) {
    QMimeData text;
    // The text looks like a path, yet it is offered as plain text and not as a list of addresses,
    // so it must be refused.
    text.setText(QStringLiteral("/etc/passwd"));
    QMimeData files;
    files.setData(QStringLiteral("text/uri-list"), "file:///etc/hostname\r\n");
    QMimeData web;
    web.setData(QStringLiteral("text/uri-list"), "https://example.com/a.txt\r\n");
    const struct {
        const char* name;
        // A reference, because QMimeData cannot be copied; the three objects above must outlive
        // the table.
        const QMimeData& data;
        Qt::DropActions actions;
        bool entered;
    } cases[] = {
        {"plain text", text, Qt::CopyAction, false},
        {"a sender that allows only a move", files, Qt::MoveAction, false},
        {"web addresses only", web, Qt::CopyAction, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const DropResult result = dropOnto(dlg->listView()->viewport(), c.data, c.actions);
        EXPECT_EQ(result.enterAccepted, c.entered);
        EXPECT_EQ(dlg->model().rowCount(), 0);
    }
    // The same files that were refused for a move alone are taken once a link is allowed as well,
    // so the refusal hung on the action and not on the data.
    const DropResult link = dropOnto(dlg->listView()->viewport(), files, Qt::LinkAction | Qt::MoveAction);
    EXPECT_EQ(link.action, Qt::LinkAction);
    EXPECT_EQ(dlg->model().rowCount(), 1);
}

// A drag's data as a file manager's drag hands it over: every read asks the sender again.
class SenderMimeData : public QMimeData {
public:
    // Mutable because retrieveData, which counts, is const in QMimeData.
    mutable int reads = 0;

protected:
    // QMimeData's getters, such as urls() and data(), fetch their content through this function,
    // so an override here sees each fetch. Asking only which formats exist does not pass through
    // it and is not counted.
    QVariant retrieveData(const QString& mimeType, QMetaType type) const override {
        if (mimeType == QStringLiteral("text/uri-list")) ++reads;
        return QMimeData::retrieveData(mimeType, type);
    }
};

TEST_F(DesktopWindowTest, ADragIsReadAsItEntersAndAsItDropsNotAtEveryMove) {
    const SampleFolder sample("sub");
    SenderMimeData data;
    data.setData(QStringLiteral("text/uri-list"),
                 QUrl::fromLocalFile(QString::fromStdString(sample.root + "/a.txt")).toEncoded() + "\r\n");
    QWidget* target = dlg->listView()->viewport();
    const QPoint at(target->width() / 2, target->height() / 2);

    QDragEnterEvent enter(at, Qt::CopyAction | Qt::MoveAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &enter);
    ASSERT_TRUE(enter.isAccepted());
    // Twenty different points near the centre: step 7, for example, is offset by (2, 1). Each move
    // must be accepted as a copy without the data being fetched again.
    for (int step = 0; step < 20; ++step) {
        QDragMoveEvent move(at + QPoint(step % 5, step / 5), Qt::CopyAction | Qt::MoveAction, &data, Qt::LeftButton,
                            Qt::NoModifier);
        QApplication::sendEvent(target, &move);
        EXPECT_TRUE(move.isAccepted());
        EXPECT_EQ(move.dropAction(), Qt::CopyAction);
    }
    // The sender may narrow what it allows while the drag goes on: a move alone is still refused.
    QDragMoveEvent onlyMove(at, Qt::MoveAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &onlyMove);
    EXPECT_FALSE(onlyMove.isAccepted());
    // One read covers the entry, the twenty moves and the refused move; the allowed actions come
    // with each event and need no look at the data.
    EXPECT_EQ(data.reads, 1);

    // The refused move just before must not carry over: this event allows a copy again and is
    // judged by that. The data is read afresh, which brings the count to 2.
    QDropEvent drop(QPointF(at), Qt::CopyAction | Qt::MoveAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &drop);
    EXPECT_TRUE(drop.isAccepted());
    EXPECT_EQ(data.reads, 2);
    EXPECT_EQ(dlg->model().rowCount(), 1);

    // The next drag is judged on its own: one that holds no local file is refused from the start.
    QMimeData web;
    web.setData(QStringLiteral("text/uri-list"), "https://example.com/a.txt\r\n");
    QDragEnterEvent webEnter(at, Qt::CopyAction, &web, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &webEnter);
    EXPECT_FALSE(webEnter.isAccepted());
    QDragMoveEvent webMove(at, Qt::CopyAction, &web, Qt::LeftButton, Qt::NoModifier);
    // Sent even though the entry was refused, to show that the approval of the first drag does not
    // linger and let this one through.
    QApplication::sendEvent(target, &webMove);
    EXPECT_FALSE(webMove.isAccepted());
}

TEST_F(DesktopWindowTest, RadioButtonsSayTheirRoleAndEveryWayOfCheckingOneRecomputesOnce) {
    for (const ControlId id : {kNameBefore, kNameAfter, kExtBefore, kExtAfter}) {
        QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(dlg->control(id));
        ASSERT_NE(accessible, nullptr);
        EXPECT_EQ(accessible->role(), QAccessible::RadioButton) << id;
    }

    addRows(QStringLiteral("/nowhere"), {QStringLiteral("a.txt")});
    // With a start of 1 the two choices give distinct names for a.txt: "1a.txt" with the number
    // before the name and "a1.txt" with it after.
    dlg->setText(kNameStart, u"1");
    auto* before = qobject_cast<QRadioButton*>(dlg->control(kNameBefore));
    auto* after = qobject_cast<QRadioButton*>(dlg->control(kNameAfter));
    // Goes through the accessibility interface instead of the widget, the way a screen reader
    // would press the button.
    auto toggle = [](QWidget* radio) {
        QAccessible::queryAccessibleInterface(radio)->actionInterface()->doAction(
            QAccessibleActionInterface::toggleAction());
    };
    auto click = [](QWidget* radio) {
        // Aims near the left edge, where the button's circle is drawn in a left-to-right layout.
        // The centre of a button stretched wider than its caption can lie outside the area that
        // reacts to clicks.
        QTest::mouseClick(radio, Qt::LeftButton, Qt::NoModifier, QPoint(5, radio->height() / 2));
    };
    // The steps build on each other: each starts from the choice the one before it left, so their
    // order matters. The second clicks a button that is already checked and still expects one
    // recomputation.
    const struct {
        const char* name;
        std::function<void()> act;
        QRadioButton* checked;
        std::u16string newName;
    } steps[] = {
        {"the Toggle action checks the other button", [&] { toggle(after); }, after, u"a1.txt"},
        {"a click on the checked button", [&] { click(after); }, after, u"a1.txt"},
        {"a click on the other button", [&] { click(before); }, before, u"1a.txt"},
        {"an arrow key onto the other button", [&] { QTest::keyClick(focusOn(kNameBefore), Qt::Key_Down); }, after,
         u"a1.txt"},
        {"the Toggle action on the other again", [&] { toggle(before); }, before, u"1a.txt"},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.name);
        // A new spy for each step counts that step's signals alone. One dataChanged stands for one
        // recomputation; two would mean that unchecking one button and checking the other were
        // each acted on.
        QSignalSpy recomputed(&dlg->model(), &QAbstractItemModel::dataChanged);
        step.act();
        EXPECT_TRUE(step.checked->isChecked());
        // For two booleans, being unequal means that exactly one button of the pair is checked.
        EXPECT_NE(before->isChecked(), after->isChecked());
        EXPECT_EQ(recomputed.count(), 1);
        EXPECT_EQ(dlg->controller().fileList().newName(0), step.newName);
    }
    // The pairs stay apart: the extension pair kept its own choice throughout.
    EXPECT_TRUE(qobject_cast<QRadioButton*>(dlg->control(kExtBefore))->isChecked());
}

// The application's style and palette for one test, as a desktop theme would set them.
class Theme {
public:
    // The old style's name and palette are saved in the initialisers, before the body replaces
    // them. QApplication takes ownership of the style passed in, so each Theme needs a newly
    // created one.
    Theme(QStyle* style, const QPalette& palette)
        : m_styleName(QApplication::style()->name()), m_palette(QApplication::palette()) {
        QApplication::setStyle(style);
        QApplication::setPalette(palette);
        QApplication::processEvents();  // widgets hear of the change through their event queues
    }
    ~Theme() {
        QApplication::setStyle(QStyleFactory::create(m_styleName));
        QApplication::setPalette(m_palette);
        QApplication::processEvents();
    }

private:
    // A name and not a pointer, because QApplication deletes the old style when a new one is set;
    // the destructor creates it again from the name.
    QString m_styleName;
    QPalette m_palette;
};

// Sets only the roles listed and leaves the rest at their defaults. Button differs from Window, so
// a test can tell which of the two a widget was painted with.
QPalette darkPalette() {
    QPalette dark;
    dark.setColor(QPalette::Window, QColor(40, 40, 40));
    dark.setColor(QPalette::WindowText, QColor(230, 230, 230));
    dark.setColor(QPalette::Base, QColor(30, 30, 30));
    dark.setColor(QPalette::Text, QColor(230, 230, 230));
    dark.setColor(QPalette::Button, QColor(55, 55, 60));
    dark.setColor(QPalette::ButtonText, QColor(220, 220, 220));
    return dark;
}

TEST(Themes, TabCaptionsFitTheirTabsUnderEveryStyle) {
    struct Case {
        QString name;
        // A function instead of a finished style, so that each one is created only when its turn
        // comes and then handed to the application.
        std::function<QStyle*()> style;
        QPalette palette;
    };
    std::vector<Case> cases;
    for (const QString& key : QStyleFactory::keys()) {
        // The key is captured by value, since the loop variable is gone by the time the function
        // is called.
        cases.push_back({key, [key] { return QStyleFactory::create(key); }, QPalette()});
    }
    // A desktop theme hands the program its style wrapped in a proxy of its own.
    cases.push_back({QStringLiteral("Fusion inside a theme's proxy, dark"),
                     [] { return new QProxyStyle(QStyleFactory::create(QStringLiteral("Fusion"))); }, darkPalette()});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name.toStdString());
        // Declared before the window, so the window is destroyed first and the old style returns
        // only after it.
        const Theme theme(c.style(), c.palette);
        CQuillmarkDlg dlg;
        dlg.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&dlg));
        auto* tabs = qobject_cast<QTabWidget*>(dlg.control(kTab));
        QTabBar* bar = tabs->tabBar();
        ASSERT_EQ(bar->count(), 4);
        // The bar's geometry is in the coordinates of its parent, the tab widget, so the two right
        // edges can be compared directly.
        EXPECT_LE(bar->geometry().right(), tabs->rect().right());
        for (int i = 0; i < bar->count(); ++i) {
            SCOPED_TRACE(bar->tabText(i).toStdString());
            EXPECT_TRUE(bar->rect().contains(bar->tabRect(i)));
            // Where the style draws the caption inside its tab, as it paints it.
            QStyleOptionTab option;
            // initFrom also sets the option's rect to that of the whole bar, so the tab's own rect
            // must be assigned after it.
            option.initFrom(bar);
            option.shape = bar->shape();
            option.text = bar->tabText(i);
            option.rect = bar->tabRect(i);
            const QRect text = bar->style()->subElementRect(QStyle::SE_TabBarTabText, &option, bar);
            // Compares the room the style leaves for the caption with the width the caption needs
            // in the bar's font; with less room it would be cut short.
            EXPECT_GE(text.width(), bar->fontMetrics().horizontalAdvance(bar->tabText(i)));
        }
    }
}

TEST(Themes, ToolbarFacesFollowTheWindowsPalette) {
    CQuillmarkDlg dlg;
    MainToolBar* bar = dlg.toolBar();
    // Samples a pixel next to the corner, where the face shows its ground and not its caption.
    auto ground = [&](int id) {
        return dlg.command(id)->icon().pixmap(MainToolBar::kFaceSize).toImage().pixelColor(1, 1);
    };
    // The caption's strokes: the lightest and the darkest pixel of the face (the text is smoothed).
    auto lightnessRange = [&](int id) {
        const QImage face = dlg.command(id)->icon().pixmap(MainToolBar::kFaceSize).toImage();
        // Each starts at the opposite end of the 0 to 255 scale, so the first pixel replaces both.
        // In the returned pair, first is the darkest and second the lightest.
        int darkest = 255, lightest = 0;
        for (int y = 0; y < face.height(); ++y) {
            for (int x = 0; x < face.width(); ++x) {
                const int l = face.pixelColor(x, y).lightness();
                darkest = std::min(darkest, l);
                lightest = std::max(lightest, l);
            }
        }
        return std::pair(darkest, lightest);
    };
    EXPECT_EQ(ground(kCommandAddFiles), QColor(192, 192, 192));
    EXPECT_LT(lightnessRange(kCommandAddFiles).first, 60) << "dark text on the light ground";

    // A theme that turns dark while the window is open: the faces are drawn again.
    const QPalette dark = darkPalette();
    {
        // Recreates the style already in use, so the palette is the only thing that changes.
        const Theme theme(QStyleFactory::create(QApplication::style()->name()), dark);
        for (int id : {kCommandAddFiles, kCommandDelete, kCommandRename}) {
            EXPECT_EQ(ground(id), dark.color(QPalette::Button)) << id;
            // The dark ground (55, 55, 60) has a lightness of only 57, so a pixel above 160 can
            // come only from something drawn lighter on top of it.
            EXPECT_GT(lightnessRange(id).second, 160) << id << ": light text on the dark ground";
        }
        EXPECT_EQ(bar->palette().color(QPalette::Window), dark.color(QPalette::Window));
    }
    // The Theme was destroyed at the end of the block above, so the faces must have followed the
    // palette back as well, with the window open throughout.
    EXPECT_EQ(ground(kCommandRename), QColor(192, 192, 192)) << "back to the light faces";
}

}  // namespace
}  // namespace quill
