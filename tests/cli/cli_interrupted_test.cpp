// A rename killed at an exact system call, then the same command run once more: every file's content
// is under a visible name, no file is under two names and nothing of the program's own is left.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdio>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "tests/cli/cli_process.h"
#include "tests/support/temp_folder.h"

namespace quill::test {
namespace {

using quill::testing::findProgram;
using quill::testing::MountedFileSystem;
using quill::testing::TempFolder;
using Listing = std::vector<std::string>;

struct Interruption {
    const char* what;
    MountedFileSystem::Kind kind;
    std::vector<std::string> files;  // "name=content"
    std::vector<std::string> args;   // the command, before the file paths
    const char* syscall;             // killed on its entry ...
    int lastWhen;                    // ... the first, second, ... up to this time it is made
    Listing after;                   // the folder once the rerun is done
    bool onImage = true;             // false: in a temporary folder of the machine's own disk
};

// strace running the command line with `options`; LeakSanitizer cannot run under ptrace.
std::vector<std::string> traced(const std::vector<std::string>& options) {
    std::vector<std::string> wrapper = {
        "/usr/bin/env", "ASAN_OPTIONS=detect_leaks=0", findProgram("strace"), "-f", "-o", "/dev/null"};
    wrapper.insert(wrapper.end(), options.begin(), options.end());
    return wrapper;
}

std::string straceSkipReason() {
    if (findProgram("strace").empty()) return "strace is not installed";
    CliCall probe;
    probe.launcher = traced({});
    probe.args = {"--help"};
    if (runCli(probe).exitCode != 0) return "strace cannot trace a child here (ptrace not permitted?)";
    return {};
}

enum class Recovery { RunAgain, Undo };

// The command killed at the `when`-th `c.syscall` it makes, then run again (every file ends as
// `c.after`) or undone (every file is back as it was, and the record reads as taken back). Either way
// no file is left under two names or under a temporary name.
void expectRecovered(const Interruption& c, int when, Recovery recovery) {
    SCOPED_TRACE(std::string(c.what) + ", killed at " + c.syscall + " #" + std::to_string(when) +
                 (recovery == Recovery::Undo ? ", then undone" : ", then run again"));
    std::optional<MountedFileSystem> image;
    if (c.onImage) image.emplace(c.kind, c.kind == MountedFileSystem::Kind::Fat ? 2048 : 8192);
    if (image && !image->skipReason().empty()) {
        std::printf("skipped: %s\n", image->skipReason().c_str());
        return;
    }
    TempFolder t(image ? image->mountPoint() : std::string());
    TempFolder state;
    ASSERT_TRUE(t.valid());
    std::vector<std::string> args = c.args;
    for (const std::string& file : c.files) {
        const size_t eq = file.find('=');
        t.write(file.substr(0, eq), file.substr(eq + 1));
        args.push_back(t.path(file.substr(0, eq)));
    }
    const Listing before = t.listing();
    CliCall killed;
    killed.launcher = traced({"-e", std::string("trace=") + c.syscall, "-e",
                              std::string("inject=") + c.syscall + ":signal=KILL:when=" + std::to_string(when)});
    killed.args = args;
    killed.env = {"XDG_STATE_HOME=" + state.path()};
    EXPECT_NE(runCli(killed).exitCode, 0) << "the injected kill did not happen";

    CliCall again;
    again.args = recovery == Recovery::Undo ? std::vector<std::string>{"undo"} : args;
    again.env = killed.env;
    const CliResult r = runCli(again);
    const Listing& expected = recovery == Recovery::Undo ? before : c.after;
    EXPECT_EQ(t.listing(), expected) << r.out << r.err;
    for (const std::string& entry : expected) {
        struct stat st {};
        const std::string name = entry.substr(0, entry.find('='));
        ASSERT_EQ(::lstat(t.path(name).c_str(), &st), 0) << name;
        EXPECT_EQ(st.st_nlink, 1u) << name << " is still under two names";
    }
    if (recovery == Recovery::Undo) {
        const Listing records = state.listing("quillmark");
        ASSERT_EQ(records.size(), 1u);
        EXPECT_NE(records[0].find(".undone.jsonl="), std::string::npos) << records[0];
    }
}

TEST(CliInterrupted, KilledAtEachStepThenRunAgainOrUndoneLosesNothing) {
    const std::string skip = straceSkipReason();
    if (!skip.empty()) GTEST_SKIP() << skip;
    using Kind = MountedFileSystem::Kind;
    const std::vector<std::string> upper = {"case", "--upper", "--base", "--extension", "--apply"};
    const std::vector<std::string> name = {"name", "--template", "new", "--apply"};
    // Every call of each kind the move makes, from the first: renameat2 asks with RENAME_NOREPLACE
    // (refused by every FUSE driver; asked again on fusefat right before the move), renameat moves.
    const Interruption cases[] = {
        // Case-only on FAT goes through a temporary name: old -> temporary -> new.
        {"case-only change on FAT", Kind::Fat, {"report.txt=R"}, upper, "renameat2", 5, {"REPORT.TXT=R"}},
        {"case-only change on FAT", Kind::Fat, {"report.txt=R"}, upper, "renameat", 2, {"REPORT.TXT=R"}},
        // FAT has no links nor a safe reservation: a checked plain rename.
        {"rename on FAT", Kind::Fat, {"a.txt=A"}, name, "renameat2", 2, {"new.txt=A"}},
        {"rename on FAT", Kind::Fat, {"a.txt=A"}, name, "renameat", 1, {"new.txt=A"}},
        // exFAT: the new name held by an empty file, then the file renamed over it; a kill between
        // leaves the empty file, which the rerun finds on record and removes.
        {"rename on exFAT", Kind::Exfat, {"a.txt=A"}, name, "renameat", 1, {"new.txt=A"}},
        {"case-only change on exFAT", Kind::Exfat, {"report.txt=R"}, upper, "renameat", 2, {"REPORT.TXT=R"}},
        // NTFS, bindfs and sshfs have links: link, then unlink; a kill between them leaves one file
        // under both names, which only the run record lets the rerun finish (FUSE caches the link
        // count, and sshfs numbers each name).
        {"rename on NTFS", Kind::Ntfs, {"a.txt=A"}, name, "linkat", 1, {"new.txt=A"}},
        {"rename on NTFS", Kind::Ntfs, {"a.txt=A"}, name, "unlinkat", 1, {"new.txt=A"}},
        {"case-only change on NTFS", Kind::Ntfs, {"report.txt=R"}, upper, "unlinkat", 1, {"REPORT.TXT=R"}},
        {"rename on bindfs", Kind::Bindfs, {"a.txt=A"}, name, "unlinkat", 1, {"new.txt=A"}},
        {"rename on sshfs", Kind::Sshfs, {"a.txt=A"}, name, "linkat", 1, {"new.txt=A"}},
        {"rename on sshfs", Kind::Sshfs, {"a.txt=A"}, name, "unlinkat", 1, {"new.txt=A"}},
    };
    for (const Interruption& c : cases) {
        for (int when = 1; when <= c.lastWhen; ++when) {
            expectRecovered(c, when, Recovery::RunAgain);
            expectRecovered(c, when, Recovery::Undo);
        }
    }
}

// A three-cycle in resolved order, f2 -> f1, f3 -> f2, f1 -> f3, is four renames: f2 to its temporary
// name, f3 -> f2, f1 -> f3, and the temporary name to f1. Killed before each of them (and on NTFS
// also between the link and the unlink of each), it is finished by the same command again, or taken
// back by undo.
TEST(CliInterrupted, ACycleKilledAtEachStepIsFinishedByARerunOrUndone) {
    const std::string skip = straceSkipReason();
    if (!skip.empty()) GTEST_SKIP() << skip;
    using Kind = MountedFileSystem::Kind;
    const std::vector<std::string> files = {"f2=B", "f3=C", "f1=A"};
    const std::vector<std::string> args = {"name", "--template", "f",         "--start",
                                           "1",    "--after",    "--resolve", "--apply"};
    const Listing after = {"f1=B", "f2=C", "f3=A"};
    const Interruption cases[] = {
        {"cycle on the local disk", Kind::Fat, files, args, "renameat2", 4, after, false},
        {"cycle on FAT", Kind::Fat, files, args, "renameat", 4, after},
        {"cycle on NTFS", Kind::Ntfs, files, args, "linkat", 4, after},
        {"cycle on NTFS", Kind::Ntfs, files, args, "unlinkat", 4, after},
    };
    for (const Interruption& c : cases) {
        for (int when = 1; when <= c.lastWhen; ++when) {
            expectRecovered(c, when, Recovery::RunAgain);
            expectRecovered(c, when, Recovery::Undo);
        }
    }
}

}  // namespace
}  // namespace quill::test
