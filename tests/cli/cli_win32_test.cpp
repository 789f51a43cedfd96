/*
 * Starts the command-line program as a child process and compares its exit code, its output and
 * the folder it leaves behind with exact expected values. Most tests call runCli, which puts the
 * input in a file, has startCli quote the arguments and create the process, waits, and hands back
 * a CliRun. The console test calls startCli itself, because it must pass console handles instead
 * of files. The CliWindows fixture holds the folder a test works in and builds the expected rows,
 * while the drive test makes its own folder on Q:. Without --apply the program only lists what it
 * would do, so several runs can share the same files.
 */
#include <gtest/gtest.h>

#include <windows.h>

#include <string>
#include <vector>

#include "platform/attributes.h"
#include "tests/support/temp_folder.h"

// quillmark-cli.exe run as a real Windows process on real folders: wide arguments in, full paths and
// UTF-8 out.

namespace quill::test {
namespace {

using quill::testing::nativePath;
using quill::testing::TempFolder;

// Wine's ntdll exports wine_get_version and the one in Windows does not. ntdll is loaded in every
// process, so its handle can be looked up without loading anything.
bool underWine() { return ::GetProcAddress(::GetModuleHandleW(L"ntdll.dll"), "wine_get_version") != nullptr; }

// Takes UTF-8, as the test sources and TempFolder paths are written, to the UTF-16 that the W
// functions need.
std::wstring wide(const std::string& utf8) { return nativePath(utf8).wstring(); }

// The C run-time's rules for splitting a command line, reversed.
std::wstring quoted(const std::wstring& arg) {
    if (!arg.empty() && arg.find_first_of(L" \t\"") == std::wstring::npos) return arg;
    std::wstring out = L"\"";
    // Counts the backslashes not yet written, since how many to write depends on the character
    // after them.
    size_t backslashes = 0;
    for (const wchar_t c : arg) {
        if (c == L'\\') {
            ++backslashes;
            continue;
        }
        // Backslashes are special only in front of a quote: there each is doubled and one more
        // escapes the quote. With one backslash before a quote, 1 * 2 + 1 = 3 are written, then
        // the quote. Before an ordinary character the count is written unchanged, and it is 0 for
        // most characters.
        out.append(c == L'"' ? backslashes * 2 + 1 : backslashes, L'\\');
        backslashes = 0;
        out.push_back(c);
    }
    out.append(backslashes * 2, L'\\');
    out.push_back(L'"');
    return out;
}

// Finds the program relative to the folder of the running test executable, so the current
// directory does not matter.
std::wstring cliPath() {
    std::wstring self(MAX_PATH, L'\0');
    // The call returns the length without the terminator, and the resize cuts the buffer to it.
    // Otherwise the trailing zeros would stay part of the string.
    self.resize(::GetModuleFileNameW(nullptr, self.data(), static_cast<DWORD>(self.size())));
    return self.substr(0, self.find_last_of(L'\\') + 1) + QUILL_CLI_RELATIVE_PATH;
}

struct CliRun {
    // Starts as 0xFFFFFFFF, so a run that never started cannot pass for one that ended with 0, 1
    // or 2.
    DWORD exitCode = ~DWORD{0};
    std::string out;
    std::string err;
};

// Starts quillmark-cli.exe with `args` in `cwd`, its standard handles those given. Wine under load now
// and then refuses a start with ERROR_INTERNAL_ERROR before the program runs at all; that start is
// tried again a few times, any other refusal fails at once.
bool startCli(const std::vector<std::wstring>& args, const std::string& cwd, const HANDLE (&handles)[3], DWORD flags,
              PROCESS_INFORMATION& process) {
    // CreateProcessW may write into the command line, so it must be a modifiable buffer. With no
    // separate application name given, the system takes the program from the first item, which is
    // why the path is quoted like an argument.
    std::wstring commandLine = quoted(cliPath());
    for (const std::wstring& arg : args) commandLine += L" " + quoted(arg);
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    // With this flag the child uses the three handles below. They must be inheritable, and
    // CreateProcessW must be told to inherit handles, which is the TRUE in its call.
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = handles[0];
    startup.hStdOutput = handles[1];
    startup.hStdError = handles[2];
    const std::wstring folder = wide(cwd);
    // Five attempts with a pause of 200 ms after each refusal add at most one second of waiting.
    for (int attempt = 0; attempt < 5; ++attempt) {
        if (::CreateProcessW(nullptr, commandLine.data(), nullptr, nullptr, TRUE, flags, nullptr, folder.c_str(),
                             &startup, &process)) {
            return true;
        }
        if (::GetLastError() != ERROR_INTERNAL_ERROR) return false;
        ::Sleep(200);
    }
    return false;
}

// Standard output and error go to files, so no pipe can fill up; a program that does not end within a
// minute is killed and fails the test.
CliRun runCli(const std::vector<std::wstring>& args, const std::string& cwd, const std::string& input = {}) {
    // The captured streams get a folder of their own, so a listing of the test's folder shows only
    // the test's files and what the program did to them.
    const TempFolder io;
    io.write("in", input);
    // The TRUE makes the file handles inheritable; without it the child could not use them as its
    // standard handles.
    SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
    const auto create = [&](const std::wstring& path, DWORD access, DWORD disposition) {
        return ::CreateFileW(path.c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, &inherit,
                             disposition, FILE_ATTRIBUTE_NORMAL, nullptr);
    };
    const HANDLE in = create(wide(io.path("in")), GENERIC_READ, OPEN_EXISTING);
    const HANDLE out = create(wide(io.path("out")), GENERIC_WRITE, CREATE_ALWAYS);
    const HANDLE err = create(wide(io.path("err")), GENERIC_WRITE, CREATE_ALWAYS);

    PROCESS_INFORMATION process{};
    CliRun run;
    const bool started = startCli(args, cwd, {in, out, err}, CREATE_NO_WINDOW, process);
    if (started) {
        // A timeout is recorded without leaving the function: the process is ended and waited for,
        // since termination is only complete once the wait returns. The exit code and the output
        // written so far are then still collected.
        if (::WaitForSingleObject(process.hProcess, 60000) != WAIT_OBJECT_0) {
            ADD_FAILURE() << "quillmark-cli.exe did not finish within a minute";
            ::TerminateProcess(process.hProcess, 1);
            ::WaitForSingleObject(process.hProcess, INFINITE);
        }
        ::GetExitCodeProcess(process.hProcess, &run.exitCode);
        ::CloseHandle(process.hThread);
        ::CloseHandle(process.hProcess);
    } else {
        ADD_FAILURE() << "cannot start quillmark-cli.exe, error " << ::GetLastError();
    }
    for (const HANDLE h : {in, out, err}) ::CloseHandle(h);
    // A file that cannot be read counts as empty output.
    run.out = io.read("out").value_or("");
    run.err = io.read("err").value_or("");
    return run;
}

// On failure the result is INVALID_FILE_ATTRIBUTES, which has all bits set, so a missing path
// cannot pass for one whose bit was cleared.
DWORD systemAttributes(const std::string& path) { return ::GetFileAttributesW(wide(path).c_str()); }

// GoogleTest builds a new fixture object for each test, so no test sees files left by another.
class CliWindows : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(m_t.valid()); }
    // Builds one expected output row: original name, new name, status and folder, parted by tabs,
    // the folder ending in a backslash and the line in a bare line feed. An empty folder argument
    // stands for the test's own folder.
    std::string row(const std::string& original, const std::string& newName, const std::string& status,
                    const std::string& folder = {}) const {
        return original + "\t" + newName + "\t" + status + "\t" + (folder.empty() ? m_t.path() : folder) + "\\\n";
    }
    TempFolder m_t;
};

// The number goes in front and keeps the width of --start, so 01 is followed by 02 and 03. 原文件名 in
// the template gives way to the old name without its extension, and the extension is put back:
// a.txt becomes 01报告 a.txt.
TEST_F(CliWindows, RenameRunTakesWideRelativePathsAndWritesUtf8Rows) {
    m_t.write("a.txt", "1");
    m_t.write("旧.txt", "2");
    m_t.makeFolder("d");
    const CliRun r = runCli(
        {L"name", L"--template", L"报告 原文件名", L"--start", L"01", L"--apply", L"a.txt", L".\\旧.txt", L"d\\"},
        m_t.path());
    EXPECT_EQ(r.exitCode, 0u) << r.err;
    EXPECT_EQ(r.out, row("a.txt", "01报告 a.txt", "已处理") + row("旧.txt", "02报告 旧.txt", "已处理") +
                         row("d", "03报告 d", "已处理") + "总共:3个文件\n已处理:3个文件\n错误:0个文件\n")
        << "UTF-8, full folders ending in '\\', lines ending in a line feed alone";
    // The listing gives files as name=content and folders with a slash, so this also proves that
    // each content moved with its name.
    EXPECT_EQ(m_t.listing(), (std::vector<std::string>{"01报告 a.txt=1", "02报告 旧.txt=2", "03报告 d/"}));
}

// These names need not exist as files. A carriage return left on a.txt would end up in the
// extension and show in the output; b has no extension, so its new name has none either.
TEST_F(CliWindows, NamesFromStandardInputMayEndInCrLf) {
    const CliRun r =
        runCli({L"name", L"--names", L"--template", L"新", L"--start", L"1"}, m_t.path(), "a.txt\r\nb\nc.txt\r\n");
    EXPECT_EQ(r.exitCode, 0u) << r.err;
    EXPECT_EQ(r.out, "1新.txt\n2新\n3新.txt\n");
}

TEST_F(CliWindows, PathListsAsWindowsProgramsWriteThem) {
    m_t.write("a.txt", "1");
    m_t.write("旧.txt", "2");
    // In memory this is little-endian UTF-16 with its byte-order mark first. Its ASCII characters
    // contain zero bytes, so the list below is built with an explicit byte count, not as a
    // zero-terminated string.
    const std::u16string utf16 = u"\uFEFFa.txt\r\n旧.txt\r\n";
    const struct {
        const char* what;
        std::string list;
    } cases[] = {
        {"UTF-8 with a byte-order mark (Notepad)",
         "\xEF\xBB\xBF"
         "a.txt\r\n旧.txt\r\n"},
        {"UTF-16 (Windows PowerShell's >)",
         std::string(reinterpret_cast<const char*>(utf16.data()), utf16.size() * sizeof(char16_t))},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        m_t.write("list", c.list);
        const CliRun r = runCli({L"name", L"--template", L"x", L"--start", L"1", L"--from", L"list"}, m_t.path());
        EXPECT_EQ(r.exitCode, 0u) << r.err;
        EXPECT_EQ(r.out, row("a.txt", "1x.txt", "未处理") + row("旧.txt", "2x.txt", "未处理"));
    }

    // cmd's "dir /b > list" writes the ANSI code page without a mark (CP936 under a Chinese locale),
    // which is not UTF-8: the list is read in that code page. A page without Chinese gets a name it has.
    BOOL lost = FALSE;
    std::string other = "旧.txt";
    std::string ansi(64, '\0');
    // A source length of -1 converts the terminator too, and the count includes it, hence the
    // minus 1. Under CP936 the text takes 7 + 2 + 6 = 15 bytes, the call returns 16, and 15 are
    // kept.
    ansi.resize(static_cast<size_t>(::WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, L"a.txt\r\n旧.txt\r\n", -1,
                                                          ansi.data(), 64, nullptr, &lost)) -
                1);
    // Set when the code page has no 旧. In UTF-8 the byte E9 would open a three-byte sequence,
    // which the dot after it cannot continue, so the replacement list cannot be read as UTF-8
    // either.
    if (lost) {
        other = "caf\xC3\xA9.txt";
        m_t.write(other, "3");
        ansi = "a.txt\r\ncaf\xE9.txt\r\n";  // é in every Western code page, and no UTF-8
    }
    m_t.write("list", ansi);
    const CliRun r = runCli({L"name", L"--template", L"x", L"--start", L"1", L"--from", L"list"}, m_t.path());
    EXPECT_EQ(r.exitCode, 0u) << r.err;
    EXPECT_EQ(r.out, row("a.txt", "1x.txt", "未处理") + row(other, "2x.txt", "未处理")) << "code page " << ::GetACP();
}

// *.TXT on the command line stands for the files it matches, as in other Windows programs; a pattern
// that matches nothing stays a PATH of its own, and option values are never expanded.
TEST_F(CliWindows, WildcardsInPathsExpandAsWindowsProgramsExpandThem) {
    m_t.makeFolder("sub");
    for (const char* name : {"a.txt", "b.TXT", "c.md", "sub/d.txt"}) m_t.write(name, "1");
    // *.TXT ignores case and so finds a.txt and b.TXT but not c.md, and the match in sub is
    // reported with that folder. The unmatched none*.zip is kept as a name, and its asterisk makes
    // the new name illegal, which gives exit code 1 even without --apply.
    CliRun r = runCli({L"name", L"--template", L"x原文件名", L"*.TXT", L"sub\\*.t?t", L"none*.zip"}, m_t.path());
    EXPECT_EQ(r.exitCode, 1u) << r.err;
    EXPECT_EQ(r.out, row("a.txt", "xa.txt", "未处理") + row("b.TXT", "xb.TXT", "未处理") +
                         row("d.txt", "xd.txt", "未处理", m_t.path("sub")) +
                         row("none*.zip", "xnone*.zip", "新文件名包含非法字符"))
        << "a name Windows refuses is told first";
    // "*" matches the folder's entries, never the folder itself or its parent.
    r = runCli({L"name", L"--template", L"*", L"--names"}, m_t.path(), "a.txt\n");
    // Had the template been expanded, a file name from the folder would stand here instead of the
    // asterisk.
    EXPECT_EQ(r.out, "*.txt\n");
    // A Windows search for * also returns the entries . and .., which would add rows for sub and
    // its parent.
    r = runCli({L"ext", L"sub\\*"}, m_t.path());
    EXPECT_EQ(r.out, row("d.txt", "d.txt", "未处理", m_t.path("sub")));
}

// In a console window the rows arrive as characters: the Chinese status texts stand on its screen.
TEST_F(CliWindows, ConsoleWindowShowsChineseAsCharacters) {
    m_t.write("旧.txt", "1");
    // A process can have only one console, and allocating a new one can replace the standard
    // handles. They are kept here so that the test program's own streams can be put back at the
    // end.
    const HANDLE saved[] = {::GetStdHandle(STD_INPUT_HANDLE), ::GetStdHandle(STD_OUTPUT_HANDLE),
                            ::GetStdHandle(STD_ERROR_HANDLE)};
    ::FreeConsole();
    ASSERT_TRUE(::AllocConsole()) << ::GetLastError();
    SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
    // CONOUT$ names the screen of the console just allocated, so it can only be opened after that.
    // Read access is needed to fetch the characters back from it.
    const HANDLE screen = ::CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                        &inherit, OPEN_EXISTING, 0, nullptr);
    const HANDLE keys = ::CreateFileW(L"CONIN$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                      &inherit, OPEN_EXISTING, 0, nullptr);
    PROCESS_INFORMATION process{};
    // The flags are 0, not CREATE_NO_WINDOW as in runCli, so the child shares this console and
    // writes to its screen.
    const bool started =
        startCli({L"name", L"--template", L"新原文件名", L"旧.txt"}, m_t.path(), {keys, screen, screen}, 0, process);
    std::wstring shown;
    if (started) {
        EXPECT_EQ(::WaitForSingleObject(process.hProcess, 60000), WAIT_OBJECT_0);
        ::CloseHandle(process.hThread);
        ::CloseHandle(process.hProcess);
        CONSOLE_SCREEN_BUFFER_INFO info{};
        ::GetConsoleScreenBufferInfo(screen, &info);
        // The cursor stands where the output ended, so the rows from 0 down to it hold everything
        // shown. The texts looked for come before the folder in a row, so a long folder path that
        // wraps does not split them.
        for (SHORT line = 0; line <= info.dwCursorPosition.Y; ++line) {
            std::wstring text(static_cast<size_t>(info.dwSize.X), L' ');
            DWORD read = 0;
            ::ReadConsoleOutputCharacterW(screen, text.data(), static_cast<DWORD>(text.size()), COORD{0, line}, &read);
            shown += text.substr(0, read) + L"\n";
        }
    }
    ::CloseHandle(screen);
    ::CloseHandle(keys);
    ::FreeConsole();
    // The three constants run downwards, input -10, output -11 and error -12, so subtracting i
    // matches the order in saved.
    for (DWORD i = 0; i < 3; ++i) ::SetStdHandle(STD_INPUT_HANDLE - i, saved[i]);
    // Checked only after the streams are restored: a fatal assertion returns at once and would
    // otherwise leave the test program without them.
    ASSERT_TRUE(started) << ::GetLastError();
    for (const wchar_t* text : {L"旧.txt", L"新旧.txt", L"未处理"}) {
        EXPECT_NE(shown.find(text), std::wstring::npos) << quill::testing::utf8Name(std::filesystem::path(text));
    }
}

// Runs are not recorded here yet: a journal asked for refuses the run, and undo says it cannot.
// The run record works here as on POSIX: a run is taken back, and a file put under a new name since is
// left alone.
TEST_F(CliWindows, JournalAndUndoTakeARunBackFileByFile) {
    TempFolder records;
    // The records lie outside the test's folder, so they do not appear in its listing.
    const std::wstring first = wide(records.path("run.jsonl")), second = wide(records.path("run2.jsonl"));
    m_t.write("a.txt", "1");
    m_t.write("c.txt", "3");
    CliRun r = runCli({L"name", L"--template", L"b", L"--apply", L"--journal", first, L"a.txt"}, m_t.path());
    EXPECT_EQ(r.exitCode, 0u) << r.err;
    r = runCli({L"name", L"--template", L"d", L"--apply", L"--journal", second, L"c.txt"}, m_t.path());
    EXPECT_EQ(r.exitCode, 0u) << r.err;
    // The second run turned c.txt into d.txt. That file now moves on to kept.txt and a different
    // one takes the name d.txt, so undo finds the recorded name but not the recorded file.
    ASSERT_TRUE(MoveFileW(wide(m_t.path("d.txt")).c_str(), wide(m_t.path("kept.txt")).c_str()));
    m_t.write("d.txt", "other");

    r = runCli({L"undo", first}, m_t.path());
    EXPECT_EQ(r.exitCode, 0u) << r.err;
    r = runCli({L"undo", second}, m_t.path());
    EXPECT_EQ(r.exitCode, 1u);
    EXPECT_NE(r.out.find("原文件不存在"), std::string::npos) << r.out;
    // The first run is undone, so a.txt is back. Nothing of the second was touched: the stranger
    // at d.txt was not renamed to c.txt.
    EXPECT_EQ(m_t.listing(), (std::vector<std::string>{"a.txt=1", "d.txt=other", "kept.txt=3"}));
    EXPECT_TRUE(records.exists("run.undone.jsonl"));
}

// On a second drive, the record holds the folder as the system names it and the volume by its serial
// number, and the run is taken back there.
TEST(CliWindowsRecord, ASecondDriveIsToldApartByItsSerialNumber) {
    if (GetDriveTypeW(L"Q:\\") == DRIVE_NO_ROOT_DIR) GTEST_SKIP() << "no drive Q: in this prefix";
    DWORD serial = 0;
    // Asks the system for the serial number, so the record is compared with an independent source.
    ASSERT_TRUE(GetVolumeInformationW(L"Q:\\", nullptr, 0, &serial, nullptr, nullptr, nullptr, 0));
    TempFolder files("Q:\\");
    TempFolder records;
    ASSERT_TRUE(files.valid());
    files.write("a.txt", "1");
    const std::string journal = records.path("run.jsonl");
    CliRun r = runCli({L"name", L"--template", L"b", L"--apply", L"--journal", wide(journal), L"a.txt"}, files.path());
    ASSERT_EQ(r.exitCode, 0u) << r.err;
    const std::string text = records.read("run.jsonl").value_or("");
    EXPECT_NE(text.find("\"v\":" + std::to_string(serial)), std::string::npos) << text;
    std::string folder = files.path();
    std::string escaped;
    // JSON writes each backslash as two, so a folder Q:\x with its closing backslash is looked for
    // as Q:\\x\\.
    for (const char c : folder + "\\") escaped += c == '\\' ? std::string("\\\\") : std::string(1, c);
    EXPECT_NE(text.find("\"path\":\"" + escaped + "\""), std::string::npos) << text;
    r = runCli({L"undo", wide(journal)}, files.path());
    EXPECT_EQ(r.exitCode, 0u) << r.err;
    EXPECT_EQ(files.listing(), std::vector<std::string>{"a.txt=1"});
}

TEST_F(CliWindows, PathsAreCompletedAsWindowsCompletesThem) {
    m_t.makeFolder("d");
    m_t.makeFolder("d\\sub");
    std::string forward = m_t.path("d");
    for (char& c : forward) c = c == '\\' ? '/' : c;
    // The first case spells one folder in seven ways and expects a single row. The .. cases depend
    // on the current folder: from d\sub it means d, and from d the name ..\missing lies in the
    // test's folder. The 250-character name is within the limit of 255 for one name, so only the
    // full path is too long.
    const struct {
        std::vector<std::wstring> args;
        std::string cwd;
        std::string rows;
        unsigned exitCode;
    } cases[] = {
        {{L"name", L"d", L"d\\", L"d/", L".\\d", L"d\\sub\\..", L"d\\\\", wide(forward)},
         m_t.path(),
         row("d", "d", "未处理"),
         0},
        {{L"name", L".."}, m_t.path("d\\sub"), row("d", "d", "未处理"), 0},
        {{L"name", L"..\\missing"}, m_t.path("d"), row("missing", "missing", "原文件不存在"), 1},
        {{L"name", L"d\\" + std::wstring(250, L'x')},
         m_t.path(),
         row(std::string(250, 'x'), std::string(250, 'x'), "原文件不存在", m_t.path("d")),
         1},  // past MAX_PATH
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.rows);
        const CliRun r = runCli(c.args, c.cwd);
        EXPECT_EQ(r.exitCode, c.exitCode) << r.err;
        EXPECT_EQ(r.out, c.rows) << "one row per folder, named once";
    }
}

// Where case is ignored, REPORT.TXT already exists as the very file being renamed, so this must
// not be refused as a name already taken. The listing shows the spelling stored on disk.
TEST_F(CliWindows, CaseOnlyRenameKeepsTheNewSpellingOnDisk) {
    m_t.write("report.txt", "r");
    m_t.makeFolder("photos");
    const CliRun r =
        runCli({L"case", L"--upper", L"--base", L"--extension", L"--apply", L"report.txt", L"photos"}, m_t.path());
    EXPECT_EQ(r.exitCode, 0u) << r.err;
    EXPECT_EQ(r.out, row("report.txt", "REPORT.TXT", "已处理") + row("photos", "PHOTOS", "已处理") +
                         "总共:2个文件\n已处理:2个文件\n错误:0个文件\n");
    EXPECT_EQ(m_t.listing(), (std::vector<std::string>{"PHOTOS/", "REPORT.TXT=r"}));
}

TEST_F(CliWindows, AttributesSetAndClearedOnFilesAndFolders) {
    m_t.write("f", "x");
    m_t.makeFolder("d");
    // Only hidden and system are tried on the folder here; read-only folders have a test of their
    // own.
    const struct {
        const wchar_t* word;
        DWORD bit;
        bool onFolder;
    } cases[] = {
        {L"hidden", FILE_ATTRIBUTE_HIDDEN, true},
        {L"system", FILE_ATTRIBUTE_SYSTEM, true},
        {L"readonly", FILE_ATTRIBUTE_READONLY, false},
        {L"archive", FILE_ATTRIBUTE_ARCHIVE, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_wstring(c.bit));
        std::vector<std::string> names{"f"};
        if (c.onFolder) names.push_back("d");
        std::vector<std::wstring> set{L"attr", L"--set", c.word, L"--apply"};
        for (const std::string& n : names) set.push_back(wide(n));
        CliRun r = runCli(set, m_t.path());
        EXPECT_EQ(r.exitCode, 0u) << r.err;
        EXPECT_TRUE(r.out.ends_with("设置属性成功\n")) << r.out;
        for (const std::string& n : names) EXPECT_EQ(systemAttributes(m_t.path(n)) & c.bit, c.bit) << n;

        // Replaces --set in the same argument list, so the second run names the same attribute and
        // paths. Each case thus also takes back what it set before the next begins.
        set[1] = L"--clear";
        r = runCli(set, m_t.path());
        EXPECT_EQ(r.exitCode, 0u) << r.err;
        if (c.bit == FILE_ATTRIBUTE_ARCHIVE && underWine()) continue;  // Wine cannot clear the archive bit
        for (const std::string& n : names) EXPECT_EQ(systemAttributes(m_t.path(n)) & c.bit, 0u) << n;
    }
    // Changing attributes must leave the content alone.
    EXPECT_EQ(m_t.read("f"), "x");
}

TEST_F(CliWindows, ReadOnlyFolder) {
    if (underWine()) GTEST_SKIP() << "Wine ignores read-only on folders";
    m_t.makeFolder("d");
    EXPECT_EQ(runCli({L"attr", L"--set", L"readonly", L"--apply", L"d"}, m_t.path()).exitCode, 0u);
    EXPECT_EQ(systemAttributes(m_t.path("d")) & FILE_ATTRIBUTE_READONLY, DWORD{FILE_ATTRIBUTE_READONLY});
    EXPECT_EQ(runCli({L"attr", L"--clear", L"readonly", L"--apply", L"d"}, m_t.path()).exitCode, 0u);
    EXPECT_EQ(systemAttributes(m_t.path("d")) & FILE_ATTRIBUTE_READONLY, 0u);
}

TEST_F(CliWindows, FailuresAndRefusalsAreReportedAsSuch) {
    m_t.write("a", "1");
    m_t.write("b", "2");
    // Both files would become b. For a that name is taken, while for gone the missing original is
    // reported, not the taken name. Neither is renamed, so the totals show 0 done and 2 errors.
    CliRun r = runCli({L"name", L"--template", L"b", L"--apply", L"a", L"gone"}, m_t.path());
    EXPECT_EQ(r.exitCode, 1u);
    EXPECT_EQ(r.out, row("a", "b", "新文件已存在") + row("gone", "b", "原文件不存在") +
                         "总共:2个文件\n已处理:0个文件\n错误:2个文件\n");
    EXPECT_EQ(m_t.listing(), (std::vector<std::string>{"a=1", "b=2"}));

    r = runCli({L"attr", L"--set", L"hidden", L"--apply", L"gone"}, m_t.path());
    EXPECT_EQ(r.exitCode, 1u);
    EXPECT_NE(r.out.find(m_t.path("gone") + "\n"), std::string::npos) << r.out;

    // D800 is the first half of a surrogate pair and has no UTF-8 form on its own. The run is
    // refused with exit code 2, apart from the 1 used for files that fail. Arguments are counted
    // from 1 after the program name, so name is 1 and this one is 2.
    const std::wstring loneSurrogate(1, wchar_t{0xD800});
    r = runCli({L"name", loneSurrogate}, m_t.path());
    EXPECT_EQ(r.exitCode, 2u);
    EXPECT_EQ(r.err, "quillmark-cli: argument 2 is not valid Unicode (it holds a lone surrogate)\n");
}

// Only what Windows has, in its own terms: no POSIX folders, no bytes of names that are not UTF-8.
TEST_F(CliWindows, HelpDescribesWindowsPaths) {
    const CliRun r = runCli({L"--help"}, m_t.path());
    EXPECT_EQ(r.exitCode, 0u);
    for (const char* text : {"usage: quillmark-cli name", "ending in '\\'", "\"dir\\\" and \"dir\"", "原文件名",
                             "*.txt", "ANSI code page", "CR LF"}) {
        EXPECT_NE(r.out.find(text), std::string::npos) << text;
    }
    for (const char* text : {"XDG_STATE_HOME", "~/", "surrogateescape", "find -print0", "on Windows"}) {
        EXPECT_EQ(r.out.find(text), std::string::npos) << text;
    }
    // Help text too ends its lines with a line feed alone, like the rows.
    EXPECT_EQ(r.out.find('\r'), std::string::npos);
}

}  // namespace
}  // namespace quill::test
