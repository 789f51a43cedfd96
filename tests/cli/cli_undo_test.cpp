#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "tests/cli/cli_process.h"
#include "tests/support/temp_folder.h"

namespace quill::test {
namespace {

using Args = std::vector<std::string>;
using quill::testing::FuseImage;
using Names = std::vector<std::string>;

// A run's journal goes to a folder of the test's own, given by --journal or by XDG_STATE_HOME.
class CliUndo : public ::testing::Test {
protected:
    CliResult run(Args args) {
        CliCall call;
        call.args = std::move(args);
        call.env = {"XDG_STATE_HOME=" + m_state.path()};
        return runCli(call);
    }
    std::string journalFolder() const { return m_state / "quillmark"; }

    TempDir m_dir;
    TempDir m_state;
};

TEST_F(CliUndo, TakesACompleteRunBackAndThenTheOneBefore) {
    for (const char* n : {"a.txt", "b.txt", "c.txt"}) writeFile(m_dir / n, n);
    const auto before = snapshot(m_dir.path());
    ASSERT_EQ(
        run({"name", "--template", "x_原文件名", "--apply", m_dir / "a.txt", m_dir / "b.txt", m_dir / "gone"}).exitCode,
        1);
    ASSERT_EQ(run({"ext", "--template", "md", "--apply", m_dir / "x_a.txt", m_dir / "c.txt"}).exitCode, 0);
    EXPECT_EQ(listNames(m_dir.path()), (Names{"c.md", "x_a.md", "x_b.txt"}));
    EXPECT_EQ(listNames(journalFolder()).size(), 2u);

    CliResult r = run({"undo"});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.out, "c.md\tc.txt\t已处理\t" + m_dir.path() + "/\n" + "x_a.md\tx_a.txt\t已处理\t" + m_dir.path() +
                         "/\n总共:2个文件\n已处理:2个文件\n错误:0个文件\n")
        << "the last rename first";
    r = run({"undo", "--json"});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_NE(r.out.find("{\"summary\":\"总共:2个文件\\n已处理:2个文件\\n错误:0个文件\\n\",\"total\":2"),
              std::string::npos)
        << "only the two renames that were made: " << r.out;
    EXPECT_EQ(snapshot(m_dir.path()), before);

    r = run({"undo"});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_NE(r.err.find("no run to undo"), std::string::npos);
}

TEST_F(CliUndo, NeverReplacesAndLeavesAFileTheRunDidNotMove) {
    for (const char* n : {"a", "b", "c"}) writeFile(m_dir / n, n);
    const std::string journal = m_state / "run.jsonl";
    ASSERT_EQ(
        run({"name", "--template", "原文件名2", "--apply", "--journal", journal, m_dir / "a", m_dir / "b", m_dir / "c"})
            .exitCode,
        0);
    writeFile(m_dir / "a", "a new file under the old name");
    ASSERT_EQ(unlink((m_dir / "b2").c_str()), 0);
    writeFile(m_dir / "b2", "another file under the new name");

    const CliResult r = run({"undo", journal});
    EXPECT_EQ(r.exitCode, 1);
    const std::string folder = "\t" + m_dir.path() + "/\n";
    EXPECT_EQ(r.out, "c2\tc\t已处理" + folder + "b2\tb\t原文件不存在" + folder + "a2\ta\t新文件已存在" + folder +
                         "总共:3个文件\n已处理:1个文件\n错误:2个文件\n");
    EXPECT_EQ(readFile(m_dir / "a"), "a new file under the old name");
    EXPECT_EQ(readFile(m_dir / "a2"), "a");
    EXPECT_EQ(readFile(m_dir / "b2"), "another file under the new name");
    EXPECT_EQ(readFile(m_dir / "c"), "c");
    EXPECT_EQ(listNames(m_state.path()), Names{"run.undone.jsonl"});
    EXPECT_FALSE(run({"name", "--apply", "--journal", m_state / "run.undone.jsonl", m_dir / "c"}).exitCode == 0)
        << "an existing journal is never written over";
}

uint64_t nanoseconds(const statx_timestamp& t) {
    return static_cast<uint64_t>(t.tv_sec) * 1'000'000'000u + static_cast<uint64_t>(t.tv_nsec);
}

struct statx statOf(const std::string& path) {
    struct statx st {};
    EXPECT_EQ(statx(AT_FDCWD, path.c_str(), AT_SYMLINK_NOFOLLOW,
                    STATX_INO | STATX_BTIME | STATX_SIZE | STATX_MTIME | STATX_TYPE, &st),
              0);
    return st;
}

// A record's first lines, written by hand: the header, and folder 0 with its identity as the run
// would have read it.
std::string recordStart(const std::string& folder) {
    const struct statx st = statOf(folder);
    std::string text = "{\"journal\":\"quillmark\",\"version\":2,\"program\":\"quillmark-cli\",\"command\":\"name\"}\n";
    text += "{\"folder\":0,\"path\":\"" + folder + "/\",\"rule\":\"number\",\"n\":" + std::to_string(st.stx_ino);
    if ((st.stx_mask & STATX_BTIME) != 0) text += ",\"b\":" + std::to_string(nanoseconds(st.stx_btime));
    text += ",\"s\":" + std::to_string(st.stx_size) + ",\"m\":" + std::to_string(nanoseconds(st.stx_mtime)) +
            ",\"v\":" + std::to_string(makedev(st.stx_dev_major, st.stx_dev_minor)) + ",\"dir\":true}\n";
    return text;
}

// A record is outside input: one that points anywhere else is refused before anything moves.
TEST_F(CliUndo, RefusesAJournalThatLeadsOutOfItsFolder) {
    std::filesystem::create_directory(m_dir / "sub");
    writeFile(m_dir / "sub/secret", "s");
    writeFile(m_dir / "x", "x");
    const auto before = snapshot(m_dir.path());
    const std::string dir = m_dir.path();
    const std::string start = recordStart(dir);
    const std::string made = "{\"done\":\"P\"}\n";
    const std::string records[] = {
        start + "{\"folder\":1,\"path\":\"" + dir +
            "/sub/../\",\"rule\":\"content\",\"n\":1,\"s\":1,\"m\":1,\"v\":1}\n" +
            "{\"f\":1,\"from\":\"y\",\"to\":\"x\",\"n\":1,\"s\":1,\"m\":1}\n" + made,
        start + "{\"f\":0,\"from\":\"y\",\"to\":\"sub/secret\",\"n\":1}\n" + made,
        start + "{\"f\":0,\"from\":\"../y\",\"to\":\"x\",\"n\":1}\n" + made,
        start + "{\"folder\":1,\"path\":\"sub/\",\"rule\":\"content\",\"n\":1,\"s\":1,\"m\":1,\"v\":1}\n" + made,
        start + "{\"f\":0,\"from\":\"y\",\"to\":\"x\",\"n\":1,\"exec\":\"rm\"}\n" + made,
        start + "{\"f\":1,\"from\":\"y\",\"to\":\"x\",\"n\":1}\n" + made,
        start + "{\"f\":0,\"from\":\"y\",\"to\":\"x\",\"n\":1}\n{\"f\":0,\"from\":\"y\",\"to\":\"x\",\"n\":1}\n",
        start + "{\"f\":0,\"from\":\"y\",\"to\":\"x\",\"n\":1}\n{\"done\":\"PP\"}\n",
        start + "{\"f\":0,\"from\":\"y\",\"to\":\"x\",\"n\":1,\"via\":\"../x\"}\n" + made,
    };
    for (const std::string& record : records) {
        SCOPED_TRACE(record);
        writeFile(m_state / "j.jsonl", record);
        const CliResult r = run({"undo", m_state / "j.jsonl"});
        EXPECT_EQ(r.exitCode, 1);
        EXPECT_TRUE(r.out.empty());
        EXPECT_NE(r.err.find("nothing was renamed"), std::string::npos) << r.err;
    }
    // Well formed, but the file under the name is not one the run renamed: its number differs.
    const struct statx st = statOf(m_dir / "x");
    writeFile(m_state / "j.jsonl",
              start + "{\"f\":0,\"from\":\"y\",\"to\":\"x\",\"n\":" + std::to_string(st.stx_ino + 1) + "}\n" + made);
    const CliResult r = run({"undo", m_state / "j.jsonl"});
    EXPECT_EQ(r.out, "x\ty\t原文件不存在\t" + dir + "/\n总共:1个文件\n已处理:0个文件\n错误:1个文件\n");
    EXPECT_EQ(snapshot(m_dir.path()), before);
}

// A number read from a folder listing comes with the time its files were born by: a file under the
// name with the right number but born later is another file that was given the number of a deleted one.
TEST_F(CliUndo, AFileBornAfterItsRecordIsAnotherFile) {
    writeFile(m_dir / "x", "x");
    const struct statx st = statOf(m_dir / "x");
    if ((st.stx_mask & STATX_BTIME) == 0) GTEST_SKIP() << "the test folder's file system keeps no birth times";
    const uint64_t born = nanoseconds(st.stx_btime);
    const std::string folder = "\t" + m_dir.path() + "/\n";
    const struct {
        uint64_t bornBy;
        const char* outcome;
    } cases[] = {{born - 1, "x\ty\t原文件不存在"}, {born, "x\ty\t已处理"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.bornBy);
        writeFile(m_state / "j.jsonl", recordStart(m_dir.path()) + "{\"listed\":0,\"by\":" + std::to_string(c.bornBy) +
                                           "}\n{\"f\":0,\"from\":\"y\",\"to\":\"x\",\"n\":" +
                                           std::to_string(st.stx_ino) + "}\n{\"done\":\"P\"}\n");
        const CliResult r = run({"undo", m_state / "j.jsonl"});
        EXPECT_EQ(r.out.substr(0, r.out.find('\n') + 1), c.outcome + folder) << r.err;
    }
    EXPECT_EQ(listNames(m_dir.path()), Names{"y"});
}

// The run is killed at its 60th rename; undo takes back every rename it made, and nothing is lost.
TEST_F(CliUndo, ARunKilledMidwayIsTakenBackAsFarAsItGot) {
    const std::string strace = "/usr/bin/strace";
    if (access(strace.c_str(), X_OK) != 0) GTEST_SKIP() << "strace is not installed";
    Args args = {"name", "--template", "renamed_原文件名", "--apply"};
    for (int i = 0; i < 100; ++i) {
        const std::string name = "f" + std::to_string(i);
        writeFile(m_dir / name, "content " + name);
        args.push_back(m_dir / name);
    }
    const auto before = snapshot(m_dir.path());

    CliCall killed;
    killed.args = args;
    killed.env = {"XDG_STATE_HOME=" + m_state.path()};
    killed.launcher = {
        strace, "-f", "-o", "/dev/null", "-e", "trace=renameat2", "-e", "inject=renameat2:signal=KILL:when=60"};
    const CliResult k = runCli(killed);
    EXPECT_NE(k.exitCode, 0) << k.err;
    const Names after = listNames(m_dir.path());
    const auto renamed =
        std::count_if(after.begin(), after.end(), [](const std::string& n) { return n.starts_with("renamed_"); });
    EXPECT_GE(renamed, 59);
    EXPECT_LE(renamed, 60);
    EXPECT_EQ(after.size(), 100u) << "no file lost";

    const CliResult r = run({"undo"});
    EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
    EXPECT_NE(r.out.find("总共:" + std::to_string(renamed) + "个文件\n已处理:" + std::to_string(renamed) + "个文件"),
              std::string::npos)
        << r.out;
    EXPECT_EQ(snapshot(m_dir.path()), before);
}

// strace, without LeakSanitizer (it cannot run under ptrace), writing its trace to `output`.
std::vector<std::string> strace(const std::string& output, const std::vector<std::string>& options) {
    std::vector<std::string> launcher = {"/usr/bin/env", "ASAN_OPTIONS=detect_leaks=0", "strace", "-f", "-o", output};
    launcher.insert(launcher.end(), options.begin(), options.end());
    return launcher;
}

class CliRecordBlocks : public CliUndo {
protected:
    void SetUp() override {
        if (access("/usr/bin/strace", X_OK) != 0) GTEST_SKIP() << "strace is not installed";
        for (int i = 0; i < kFiles; ++i) {
            writeFile(m_dir / ("f" + std::to_string(1000 + i)), "x");
            m_args.push_back(m_dir / ("f" + std::to_string(1000 + i)));
        }
    }
    static constexpr int kFiles = 300;  // two blocks of the record
    Args m_args;
};

// Each block's lines reach the disk before its first rename: the trace shows a flush before the first
// rename, the second block's flush before the second block's first rename (the first block holds at
// most 256; the second may be flushed while the first is renamed), and one at the end.
TEST_F(CliRecordBlocks, EachBlockIsOnTheDiskBeforeItsFirstRename) {
    CliCall call;
    call.args = {"name", "--template", "g_原文件名", "--apply", "--journal", m_state / "run.jsonl"};
    call.args.insert(call.args.end(), m_args.begin(), m_args.end());
    call.env = {"XDG_STATE_HOME=" + m_state.path()};
    call.launcher = strace(m_state / "trace", {"-e", "trace=fdatasync,renameat2,rename,renameat"});
    const CliResult r = runCli(call);
    ASSERT_EQ(r.exitCode, 0) << r.err;
    std::string order;
    std::istringstream trace(readFile(m_state / "trace"));
    for (std::string line; std::getline(trace, line);) {
        if (line.find("fdatasync(") != std::string::npos) order += 'S';
        if (line.find("rename") != std::string::npos && line.find(" = 0") != std::string::npos) order += 'r';
    }
    ASSERT_GE(order.size(), 3u);
    EXPECT_EQ(order.front(), 'S');
    EXPECT_EQ(order.back(), 'S');
    EXPECT_EQ(std::count(order.begin(), order.end(), 'r'), kFiles);
    const size_t second = order.find('S', 1);
    ASSERT_NE(second, std::string::npos);
    EXPECT_LE(std::count(order.begin(), order.begin() + static_cast<std::ptrdiff_t>(second), 'r'), 256) << order;
    EXPECT_GE(std::count(order.begin(), order.end(), 'S'), 3) << order;
}

// The second block's write fails: the run stops before it, every rename made so far is reported as
// usual, and the record takes them all back.
TEST_F(CliRecordBlocks, ABlockThatCannotBeWrittenStopsTheRunBeforeIt) {
    CliCall call;
    const std::string journal = m_state / "run.jsonl";
    call.args = {"name", "--template", "g_原文件名", "--apply", "--journal", journal};
    call.args.insert(call.args.end(), m_args.begin(), m_args.end());
    call.env = {"XDG_STATE_HOME=" + m_state.path()};
    // strace counts each thread's calls apart. The blocks are written by a thread of their own: the
    // first block, then the second (refused); the run's own thread writes the header, then the outcomes
    // after the stop, refused as well: the undo finds what was renamed on the disk.
    call.launcher = strace("/dev/null", {"-P", journal, "-e", "trace=write", "-e", "inject=write:error=ENOSPC:when=2"});
    const CliResult r = runCli(call);
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_NE(r.err.find("cannot write the run record"), std::string::npos) << r.err;
    size_t processed = 0, unprocessed = 0;
    for (size_t at = r.out.find("\t已处理\t"); at != std::string::npos; at = r.out.find("\t已处理\t", at + 1))
        ++processed;
    for (size_t at = r.out.find("\t未处理\t"); at != std::string::npos; at = r.out.find("\t未处理\t", at + 1))
        ++unprocessed;
    // The first block: up to 256 rows, fewer where a row's name may be one an earlier rename gave.
    EXPECT_GT(processed, 0u);
    EXPECT_LE(processed, 256u);
    EXPECT_EQ(processed + unprocessed, static_cast<size_t>(kFiles));
    const std::string n = std::to_string(processed);
    EXPECT_NE(r.out.find("总共:" + n + "个文件\n已处理:" + n + "个文件\n错误:0个文件\n"), std::string::npos) << r.out;
    const std::vector<std::string> renamed = listNames(m_dir.path());
    EXPECT_EQ(static_cast<size_t>(std::count_if(renamed.begin(), renamed.end(),
                                                [](const std::string& name) { return name.starts_with("g_"); })),
              processed);

    const CliResult undo = run({"undo", journal});
    EXPECT_EQ(undo.exitCode, 0) << undo.err;
    const std::vector<std::string> names = listNames(m_dir.path());
    ASSERT_EQ(names.size(), static_cast<size_t>(kFiles));
    EXPECT_EQ(names.front(), "f1000");
    EXPECT_EQ(names.back(), "f1299");
}

// On a file system whose numbers are made afresh at every mount (FAT through FUSE), a run is still taken
// back after a remount, file by file, and a file saved since under a name the run gave is left alone.
TEST_F(CliUndo, ARemountBetweenRunAndUndoKeepsEachFileItsIdentity) {
    for (const FuseImage::Kind kind : {FuseImage::Kind::Fat, FuseImage::Kind::Ntfs}) {
        FuseImage image(kind, kind == FuseImage::Kind::Fat ? 2048 : 8192);
        if (!image.skipReason().empty())
            GTEST_SKIP() << "file system through FUSE not available: " << image.skipReason();
        const std::string dir = image.mountPoint();
        writeFile(dir + "/a.txt", "a");
        writeFile(dir + "/b.txt", "b");
        const std::string journal = m_state / "run.jsonl";
        ASSERT_EQ(run({"name", "--template", "n", "--start", "1", "--after", "--apply", "--journal", journal,
                       dir + "/a.txt", dir + "/b.txt"})
                      .exitCode,
                  0);
        // n1.txt is replaced by another file, with the same name and, where the driver gives the number
        // again, the same number.
        ASSERT_EQ(::unlink((dir + "/n1.txt").c_str()), 0);
        writeFile(dir + "/n1.txt", "other file");
        ASSERT_TRUE(image.checkImage()) << "unmounted, checked and mounted again";
        const CliResult undo = run({"undo", journal});
        EXPECT_EQ(undo.out.substr(0, undo.out.find('\n')), "n2.txt\tb.txt\t已处理\t" + dir + "/") << undo.err;
        EXPECT_NE(undo.out.find("n1.txt\ta.txt\t原文件不存在"), std::string::npos) << undo.out;
        EXPECT_EQ(listNames(dir), (Names{"b.txt", "n1.txt"}));
        EXPECT_EQ(readFile(dir + "/n1.txt"), "other file");
        std::filesystem::remove(m_state / "run.undone.jsonl");
    }
}
}  // namespace
}  // namespace quill::test
