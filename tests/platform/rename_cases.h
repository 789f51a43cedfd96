/*
 * Holds a table of renames and the loop that runs it against real temporary folders. Each row
 * prepares a folder, names one rename and states both the outcome and the folder's listing
 * afterwards, so a refused rename must also prove that it changed nothing. The table is returned
 * by value, which lets a test add rows for its own system before handing the whole to the loop. A
 * printer for the outcome makes failed comparisons readable.
 */
#pragma once

// Rename cases whose outcome and disk state are the same on every system.

#include <gtest/gtest.h>

#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "platform/rename.h"
#include "platform/rename_temporary.h"
#include "tests/support/temp_folder.h"

namespace quill::platform {

// Failures print the outcome's name and number instead of its raw bytes.
inline void PrintTo(RenameOutcome outcome, std::ostream* out) {
    // GoogleTest finds this printer through the namespace of RenameOutcome, so it has to stay in
    // that namespace. A value outside the five names prints its number alone.
    switch (outcome) {
        case RenameOutcome::Ok: *out << "Ok"; break;
        case RenameOutcome::SourceMissing: *out << "SourceMissing"; break;
        case RenameOutcome::TargetExists: *out << "TargetExists"; break;
        case RenameOutcome::InvalidName: *out << "InvalidName"; break;
        case RenameOutcome::Unknown: *out << "Unknown"; break;
    }
    *out << " (" << static_cast<int>(outcome) << ")";
}

using quill::testing::TempFolder;
using Listing = std::vector<std::string>;

// One row of the table. The listing in the last field is sorted and covers the top level: a file
// appears as "a.txt=A" with its content, a folder as "e/" without what it holds.
struct RenameCase {
    const char* what;
    std::function<void(const TempFolder&)> setUp;
    std::u16string oldName;
    std::u16string newName;
    RenameOutcome outcome;
    Listing after;
};

// The two contents differ, so a listing shows not just which names are left but which file each of
// them leads to.
inline void twoFiles(const TempFolder& t) {
    t.write("a.txt", "A");
    t.write("b.txt", "B");
}

// Two rows depend on lengths. The NUL row passes 3 explicitly, since a plain literal would end at
// the NUL and leave the valid name "c". The too long name has 300 letters, above the 255 bytes
// common file systems allow, and counts as Unknown rather than InvalidName.
inline std::vector<RenameCase> sharedRenameCases() {
    return {
        {"file renamed",
         [](const TempFolder& t) { t.write("a.txt", "A"); },
         u"a.txt",
         u"c.txt",
         RenameOutcome::Ok,
         {"c.txt=A"}},
        {"folder renamed with its content",
         [](const TempFolder& t) {
             t.makeFolder("d");
             t.write("d/f", "F");
         },
         u"d",
         u"e",
         RenameOutcome::Ok,
         {"e/"}},
        {"missing source", twoFiles, u"zz.txt", u"c.txt", RenameOutcome::SourceMissing, {"a.txt=A", "b.txt=B"}},
        {"existing file is kept byte for byte",
         twoFiles,
         u"a.txt",
         u"b.txt",
         RenameOutcome::TargetExists,
         {"a.txt=A", "b.txt=B"}},
        {"existing empty folder is not replaced",
         [](const TempFolder& t) {
             // Both folders are empty on purpose: the plain POSIX rename replaces an empty target
             // folder without an error, so this row fails if nothing guards the target.
             t.makeFolder("d");
             t.makeFolder("e");
         },
         u"d",
         u"e",
         RenameOutcome::TargetExists,
         {"d/", "e/"}},
        {"file onto a folder",
         [](const TempFolder& t) {
             t.write("a.txt", "A");
             t.makeFolder("e");
         },
         u"a.txt",
         u"e",
         RenameOutcome::TargetExists,
         {"a.txt=A", "e/"}},
        {"same name, present", twoFiles, u"a.txt", u"a.txt", RenameOutcome::Ok, {"a.txt=A", "b.txt=B"}},
        {"same name, absent", twoFiles, u"zz", u"zz", RenameOutcome::SourceMissing, {"a.txt=A", "b.txt=B"}},
        {"empty new name", twoFiles, u"a.txt", u"", RenameOutcome::InvalidName, {"a.txt=A", "b.txt=B"}},
        {"dot", twoFiles, u"a.txt", u".", RenameOutcome::InvalidName, {"a.txt=A", "b.txt=B"}},
        {"dot dot", twoFiles, u"a.txt", u"..", RenameOutcome::InvalidName, {"a.txt=A", "b.txt=B"}},
        {"separator stays in the folder",
         [](const TempFolder& t) {
             t.write("a.txt", "A");
             // The folder "sub" exists, so a plain rename to "sub/a.txt" would succeed and move
             // the file; the refusal has to come from the separator in the name.
             t.makeFolder("sub");
         },
         u"a.txt",
         u"sub/a.txt",
         RenameOutcome::InvalidName,
         {"a.txt=A", "sub/"}},
        {"climbing out", twoFiles, u"a.txt", u"../a.txt", RenameOutcome::InvalidName, {"a.txt=A", "b.txt=B"}},
        {"NUL", twoFiles, u"a.txt", std::u16string(u"c\0d", 3), RenameOutcome::InvalidName, {"a.txt=A", "b.txt=B"}},
        {"old name with a separator",
         twoFiles,
         u"../a.txt",
         u"c.txt",
         RenameOutcome::SourceMissing,
         {"a.txt=A", "b.txt=B"}},
        {"name too long is unknown",
         twoFiles,
         u"a.txt",
         std::u16string(300, u'n'),
         RenameOutcome::Unknown,
         {"a.txt=A", "b.txt=B"}},
        {"case only",
         [](const TempFolder& t) { t.write("a.txt", "A"); },
         u"a.txt",
         u"A.TXT",
         RenameOutcome::Ok,
         {"A.TXT=A"}},
        {"case-only change interrupted between its two steps is finished",
         [](const TempFolder& t) {
             // The name comes from the function the platform layer provides, so the file lies
             // where a change from a.txt to A.TXT would have left it after its first step. There
             // is no a.txt any more, yet the rename must give Ok and not SourceMissing.
             const std::u16string temporary = caseChangeTemporaryName(u"a.txt", u"A.TXT");
             // Copying unit by unit into bytes is correct just for ASCII names, which these are.
             t.write(std::string(temporary.begin(), temporary.end()), "A");
         },
         u"a.txt",
         u"A.TXT",
         RenameOutcome::Ok,
         {"A.TXT=A"}},
    };
}

// Each case in a fresh folder: the outcome the rename gives, then what the folder holds.
inline void expectRenameCases(const std::vector<RenameCase>& cases) {
    for (const RenameCase& c : cases) {
        // The trace adds the row's description to each failure below, which would otherwise name
        // the same two lines for all rows.
        SCOPED_TRACE(c.what);
        TempFolder t;
        // A failure here leaves the function and skips the remaining rows, whereas the two checks
        // at the end let the loop go on.
        ASSERT_TRUE(t.valid());
        c.setUp(t);
        EXPECT_EQ(renameNoReplace(t.folder(), c.oldName, c.newName), c.outcome);
        EXPECT_EQ(t.listing(), c.after);
    }
}

}  // namespace quill::platform
