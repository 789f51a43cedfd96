// quillmark-cli where the system refuses to read or write what it needs, run as the user nobody (root
// passes every permission check): it says what it could not do, exits with 1 and renames nothing.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "tests/cli/cli_process.h"
#include "tests/support/unprivileged.h"

namespace quill::test {
namespace {

using Args = std::vector<std::string>;
using Names = std::vector<std::string>;

// access answers for the real user id, and it also fails when a folder on the way to the program
// cannot be searched, so one call covers both reasons.
bool cliRunsHere() { return ::access(QUILL_CLI_PATH, X_OK) == 0; }
constexpr const char* kCliUnreachable =
    "the unprivileged user cannot run " QUILL_CLI_PATH " (a folder on its path is closed to others)";

// The cases close different places on the way to the journal. The file a is there and b is free,
// so the rename itself could go ahead and the journal is what stands in the way.
TEST(CliPermissions, AJournalThatCannotBeMadeStopsTheRunBeforeItsFirstRename) {
    defaultStateHome();  // made here, not once per child
    QUILL_RUN_UNPRIVILEGED([] {
        if (!cliRunsHere()) GTEST_SKIP() << kCliUnreachable;
        const struct {
            const char* what;
            std::string journalOption;  // relative to the state folder; "" for the default place
            std::string closedFolder;   // made with mode r-x below the state folder
        } cases[] = {
            {"the journal folder cannot be made", "", ""},
            {"the journal folder is there but closed", "", "quillmark"},
            {"--journal names a file in a closed folder", "closed/run.jsonl", "closed"},
        };
        for (const auto& c : cases) {
            SCOPED_TRACE(c.what);
            TempDir files, state;
            writeFile(files / "a", "A");
            if (!c.closedFolder.empty()) {
                ASSERT_EQ(::mkdir((state / c.closedFolder).c_str(), 0755), 0);
            }
            // With no closedFolder the state folder itself loses its write bit, so quillmark
            // cannot be made in it; otherwise just the folder below it does. Unlike the mode given
            // to mkdir, that of chmod is not cut down by the umask.
            ASSERT_EQ(::chmod((c.closedFolder.empty() ? state.path() : state / c.closedFolder).c_str(), 0555), 0);
            CliCall call;
            call.args = {"name", "--template", "b", "--apply", files / "a"};
            if (!c.journalOption.empty()) call.args.insert(call.args.end(), {"--journal", state / c.journalOption});
            call.env = {"XDG_STATE_HOME=" + state.path()};
            const CliResult r = runCli(call);
            EXPECT_EQ(r.exitCode, 1) << r.err;
            EXPECT_NE(r.err.find("nothing was renamed"), std::string::npos) << r.err;
            EXPECT_EQ(listNames(files.path()), Names{"a"});
            ::chmod(state.path().c_str(), 0700);
            // Write permission comes back before the destructor of TempDir runs, because that
            // ignores errors and would leave behind what it may not delete.
            if (!c.closedFolder.empty()) ::chmod((state / c.closedFolder).c_str(), 0700);
        }
    });
}

TEST(CliPermissions, AListFileThatCannotBeReadIsAnError) {
    QUILL_RUN_UNPRIVILEGED([] {
        if (!cliRunsHere()) GTEST_SKIP() << kCliUnreachable;
        TempDir dir;
        writeFile(dir / "a", "");
        writeFile(dir / "closed-list", "a\n");
        ASSERT_EQ(::chmod((dir / "closed-list").c_str(), 0000), 0);
        ASSERT_EQ(::mkdir((dir / "closed").c_str(), 0755), 0);
        writeFile(dir / "closed/list", "../a\n");
        // 0600 has no search bit, so closed/list cannot be opened whatever its own mode says. This
        // comes after the list is written, since writing it needs the search bit too.
        ASSERT_EQ(::chmod((dir / "closed").c_str(), 0600), 0);
        for (const std::string list : {dir / "closed-list", dir / "closed/list"}) {
            SCOPED_TRACE(list);
            const CliResult r = runCli({"name", "--template", "b", "--apply", "--from", list}, "", dir.path());
            EXPECT_EQ(r.exitCode, 1) << r.err;
            EXPECT_NE(r.err.find("cannot read " + list), std::string::npos) << r.err;
            EXPECT_EQ(r.out, "");
        }
        ::chmod((dir / "closed").c_str(), 0700);
        // The entry in closed-list names a file that exists here, so a run that got hold of that
        // list would show b in place of a.
        EXPECT_EQ(listNames(dir.path()), (Names{"a", "closed", "closed-list"}));
    });
}

}  // namespace
}  // namespace quill::test
