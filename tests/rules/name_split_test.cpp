/*
 * Checks how a path is cut into drive, directory, base name and extension, under Windows rules and
 * under POSIX rules. Each table row goes through expectSplit, which compares the four parts and
 * then joins them again, so no character may be lost or doubled. Rows are independent and share no
 * state. The last test covers splitName, whose result has no folder part.
 */
#include <gtest/gtest.h>

#include "rules/name_split.h"

namespace quill {
namespace {

// Rows are filled by position and the five fields share one type, so two swapped columns would
// still compile.
struct SplitCase {
    std::u16string_view input, drive, directory, baseName, extension;
};

void expectSplit(const SplitCase& c, PathStyle style) {
    const PathParts p = splitPath(c.input, style);
    EXPECT_EQ(p.drive, c.drive);
    EXPECT_EQ(p.directory, c.directory);
    EXPECT_EQ(p.baseName, c.baseName);
    EXPECT_EQ(p.extension, c.extension);
    EXPECT_EQ(join(p.folder(), p.name()), c.input) << "the parts give the input back";
}

TEST(NameSplit, WindowsStyleTable) {
    // The last dot of the name starts the extension and belongs to it: img.001.jpg gives img.001
    // and .jpg. A dot in a folder name does not count, and a colon with nothing before it makes no
    // drive.
    const SplitCase cases[] = {
        {u"C:\\photos\\img.001.jpg", u"C:", u"\\photos\\", u"img.001", u".jpg"},
        {u"report", u"", u"", u"report", u""},
        {u".profile", u"", u"", u"", u".profile"},
        {u"notes.", u"", u"", u"notes", u"."},
        {u"a..b", u"", u"", u"a.", u".b"},
        {u"archive.tar.gz", u"", u"", u"archive.tar", u".gz"},
        {u"my.folder\\readme", u"", u"my.folder\\", u"readme", u""},
        {u"x/y\\z.txt", u"", u"x/y\\", u"z", u".txt"},
        {u"a:name.txt", u"a:", u"", u"name", u".txt"},
        {u":name.txt", u"", u"", u":name", u".txt"},
        {u"", u"", u"", u"", u""},
        {u"\\\\server\\share\\f.txt", u"", u"\\\\server\\share\\", u"f", u".txt"},
        {u"C:\\x\\a.txt", u"C:", u"\\x\\", u"a", u".txt"},
    };
    for (const SplitCase& c : cases) {
        // Narrowing each unit to char keeps the label readable because these inputs are ASCII.
        SCOPED_TRACE(std::string(c.input.begin(), c.input.end()));
        expectSplit(c, PathStyle::Windows);
    }
}

// Only '/' separates on POSIX and there is no drive, so '\' and ':' are ordinary name characters.
TEST(NameSplit, PosixStyleTable) {
    const SplitCase cases[] = {
        {u"1:1 copy.png", u"", u"", u"1:1 copy", u".png"},
        {u"a\\b.txt", u"", u"", u"a\\b", u".txt"},
        {u"x/y\\z.txt", u"", u"x/", u"y\\z", u".txt"},
        {u"/home/u/img.001.jpg", u"", u"/home/u/", u"img.001", u".jpg"},
        {u"/x.txt", u"", u"/", u"x", u".txt"},
        {u"/a/b.c", u"", u"/a/", u"b", u".c"},
        {u"my.folder/readme", u"", u"my.folder/", u"readme", u""},
        {u".profile", u"", u"", u"", u".profile"},
        {u"a..b", u"", u"", u"a.", u".b"},
    };
    for (const SplitCase& c : cases) {
        SCOPED_TRACE(std::string(c.input.begin(), c.input.end()));
        expectSplit(c, PathStyle::Posix);
    }
}

TEST(NameSplit, NameSplitDropsFolderParts) {
    const NameParts n = splitName(u"sub\\a.jpg", PathStyle::Windows);
    EXPECT_EQ(n.baseName, u"a");
    EXPECT_EQ(n.extension, u".jpg");
    EXPECT_EQ(join(n.baseName, n.extension), u"a.jpg");
}

}  // namespace
}  // namespace quill
