// What a file manager's text/uri-list turns into: the local paths, byte for byte, and nothing else.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/core/uri_list.h"

namespace quill {
namespace {

// Each row is parsed with "desk" as this machine's name. A URI counts as local when its host is
// empty, localhost or that name, in capitals or not. A line that fails is dropped alone, so the
// good lines around it still give their paths, in list order.
TEST(UriList, LocalFilesByteForByteAndNothingElse) {
    using Paths = std::vector<std::string>;
    const struct {
        const char* name;
        std::string list;
        // Byte strings, because a file name need not be valid UTF-8: %E9 must arrive as the single
        // byte E9. An empty list means that nothing was accepted.
        Paths paths;
    } cases[] = {
        {"CR LF lines, as the format has them", "file:///home/a.txt\r\nfile:///home/b\r\n", {"/home/a.txt", "/home/b"}},
        {"line feeds alone and no final line end", "file:///a\nfile:///b", {"/a", "/b"}},
        {"escapes become bytes, UTF-8 or not", "file:///x/caf%C3%A9%20%E9.txt", {"/x/caf\xc3\xa9 \xe9.txt"}},
        {"lower-case escapes", "file:///x/%e4%b8%ad", {"/x/\xe4\xb8\xad"}},
        {"an escaped percent sign, hash and question mark", "file:///x/100%25%23%3F", {"/x/100%#?"}},
        {"localhost and the scheme in capitals", "file://localhost/a\nFILE:///b", {"/a", "/b"}},
        {"this machine's own name", "file://desk/a\nfile://DESK/b", {"/a", "/b"}},
        {"a query or fragment is not part of the path", "file:///a?x=1\nfile:///b#top", {"/a", "/b"}},
        {"comments and blank lines", "# from the file manager\r\n\r\nfile:///a\r\n", {"/a"}},
        {"a folder keeps its trailing slash for the caller to drop", "file:///x/dir/", {"/x/dir/"}},
        {"other schemes", "http://example.com/a\nsmb://server/share/b\ntrash:///c\nfile:///d", {"/d"}},
        {"another host", "file://server/share/a", {}},
        {"no path", "file://", {}},
        {"a broken escape drops only its URI", "file:///a%2\nfile:///b%zz\nfile:///c%", {}},
        {"a NUL byte never reaches a path", "file:///a%00b\nfile:///ok", {"/ok"}},
        {"not a URI at all", "/home/a.txt\nC:\\a.txt", {}},
    };
    for (const auto& c : cases) {
        // The row's name is printed on failure, since all rows share this one check.
        EXPECT_EQ(localPathsOfUriList(c.list, "desk"), c.paths) << c.name;
    }
    // The same URI gives /a in the table above, where the host name is passed.
    EXPECT_TRUE(localPathsOfUriList("file://desk/a").empty()) << "no host name given: only empty or localhost";
}

}  // namespace
}  // namespace quill
