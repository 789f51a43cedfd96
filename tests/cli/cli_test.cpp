/*
 * Runs quillmark-cli as a child process through runCli and checks its exit code, its outputs and
 * what the folder holds afterwards. With --names the program takes names from standard input and
 * prints the new ones; with PATHs it prints a row per file, as a dry run unless --apply is given.
 * Expected text is built by lines and row. The exit code is 2 for a bad command line, 1 when a
 * row, a list or the output fails, and 0 otherwise. Several tests run the program repeatedly in
 * one folder, so later runs depend on the names earlier ones left.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <regex>
#include <string>
#include <vector>

#include "tests/cli/cli_process.h"

namespace quill::test {
namespace {

using Args = std::vector<std::string>;
using Names = std::vector<std::string>;

std::string lines(const Names& names) {
    std::string out;
    for (const std::string& n : names) out += n + "\n";
    return out;
}

// The folder is passed without its trailing slash, which is added here. The statuses are 未处理 (not
// processed, the good outcome of a dry run), 已处理 (processed), 新文件已存在 (the new name is taken),
// 原文件不存在 (the original is missing) and 新文件名包含非法字符 (an illegal character in the new name).
std::string row(const std::string& original, const std::string& newName, const std::string& status,
                const std::string& folder) {
    return original + "\t" + newName + "\t" + status + "\t" + folder + "/\n";
}

// lstat looks at the name itself, so a symbolic link counts as there even if its target is gone.
bool exists(const std::string& path) {
    struct stat st {};
    return lstat(path.c_str(), &st) == 0;
}

TEST(CliUsage, BadCommandLinesExitTwoWithOneLineNamingTheOption) {
    struct Case {
        Args args;
        std::string named;
    };
    // The second field is a piece of text the message must contain. No file is made for these
    // rows: exit code 2, not the 1 of a missing file, shows that the options are judged before the
    // PATHs are looked at.
    const Case cases[] = {
        {{}, "missing command"},
        {{"rename", "a"}, "'rename'"},
        {{"name", "--frob", "a"}, "--frob"},
        {{"name", "a", "--template"}, "--template needs a value"},
        {{"name", "--apply=yes", "a"}, "--apply takes no value"},
        {{"name", "--upper", "a"}, "--upper does not apply to name"},
        {{"ext", "--set", "hidden", "a"}, "--set does not apply to ext"},
        {{"name"}, "no PATH"},
        {{"name", ""}, "empty PATH"},
        {{"name", "--names", "a"}, "--names"},
        {{"name", "--names", "--apply"}, "--names"},
        {{"attr", "--set", "hidden", "--names"}, "--names does not apply to attr"},
        {{"case", "--base", "a"}, "--upper, --lower or --capitalize"},
        {{"case", "--upper", "--lower", "--base", "a"}, "--lower"},
        {{"case", "--upper", "a"}, "--base, --extension"},
        {{"attr", "a"}, "--set WORD or --clear WORD"},
        {{"attr", "--set", "shiny", "a"}, "'shiny'"},
        {{"attr", "--set", "hidden", "--clear", "hidden", "a"}, "--clear"},
        {{"name", "--sort", "colour", "a"}, "'colour'"},
        {{"name", "--sort"}, "--sort needs a value"},
        {{"name", "--names", "--sort", "name"}, "--names"},
        {{"undo", "--reverse"}, "--reverse does not apply to undo"},
        {{"attr", "--set", "hidden", "--resolve", "a"}, "--resolve does not apply to attr"},
        {{"name", "--names", "--resolve"}, "--resolve"},
    };
    for (const Case& c : cases) {
        const CliResult r = runCli(c.args);
        SCOPED_TRACE(r.err);
        EXPECT_EQ(r.exitCode, 2);
        EXPECT_TRUE(r.out.empty());
        EXPECT_TRUE(r.err.starts_with("quillmark-cli: "));
        EXPECT_NE(r.err.find(c.named), std::string::npos);
        // The first line feed must be the last byte: a message of 40 bytes has to have it at index
        // 39.
        EXPECT_EQ(r.err.find('\n'), r.err.size() - 1) << "one line";
    }
}

TEST(CliUsage, HelpSpellsOutTheChineseTokens) {
    // The last two command lines have no PATH, which by itself would be an error with code 2;
    // asking for help overrides that.
    for (const Args& args : {Args{"--help"}, Args{"name", "-h"}, Args{"attr", "--set", "hidden", "--help"}}) {
        const CliResult r = runCli(args);
        EXPECT_EQ(r.exitCode, 0);
        EXPECT_TRUE(r.out.starts_with("usage: quillmark-cli name"));
        for (const char* token :
             {"原文件名", "原扩展名", "新文件已存在", "总共:", "\\udc80", "--names", "--from FILE", "--null"}) {
            EXPECT_NE(r.out.find(token), std::string::npos) << token;
        }
    }
}

// --names passes each page input through exactly as typed; the rows are the rules' own cases.
TEST(CliNames, ComputeNewNamesLikeThePages) {
    struct Case {
        Args args;
        std::string input;
        Names expected;
    };
    // Eleven names carry the running number past 9, which shows the width kept by a start of 001
    // (001 to 011) and a search for 1 that works on numbers already inserted: 1x gives Xx, 11x
    // gives XXx.
    Names eleven(11, "x.txt");
    // A start is padded to the width it was typed with: 12x is read as 12 but has three
    // characters, so it gives 012 and, with step 5, 017; -2 counts -2, -1, 00. The number wraps
    // after 2147483647, and an empty step leaves it where it is. It goes beside the part before
    // the last dot of the name the template made: readme with 原文件名.bak becomes readme.bak and then
    // readme1.bak, but a.txt becomes a.bak.txt and then a.bak2.txt.
    const Case cases[] = {
        {{"name"}, "a.jpg\nreadme\n.profile\n", {"a.jpg", "readme", ".profile"}},
        {{"name", "--template", "IMG_原文件名"}, "a.jpg\nb.png\n", {"IMG_a.jpg", "IMG_b.png"}},
        {{"name", "--template", "photo", "--start", "1"},
         "a.jpg\nb.jpg\nc.png\n",
         {"1photo.jpg", "2photo.jpg", "3photo.png"}},
        {{"name", "--start", "001", "--after"},
         lines(eleven),
         {"x001.txt", "x002.txt", "x003.txt", "x004.txt", "x005.txt", "x006.txt", "x007.txt", "x008.txt", "x009.txt",
          "x010.txt", "x011.txt"}},
        {{"name", "--start", "-2"}, "z\nz\nz\nz\nz\n", {"-2z", "-1z", "00z", "01z", "02z"}},
        {{"name", "--start", "abc"}, "z.txt\nz.txt\n", {"000z.txt", "001z.txt"}},
        {{"name", "--start", "12x", "--step", "5"}, "z\nz\n", {"012z", "017z"}},
        {{"name", "--start", "2147483647", "--after"}, "z\nz\n", {"z2147483647", "z-2147483648"}},
        {{"name", "--start", "1", "--step", "", "--after"}, "a.txt\nb.txt\n", {"a1.txt", "b1.txt"}},
        {{"name", "--start", "5", "--step", "-1", "--after"}, "q\nq\nq\n", {"q5", "q4", "q3"}},
        {{"name", "--start=", "--template="}, "a.txt\nreadme\n", {".txt", ""}},
        {{"name", "--template", "原文件名.bak", "--start", "1", "--after"},
         "readme\na.txt\n",
         {"readme1.bak", "a.bak2.txt"}},
        {{"name", "--search", ".", "--replace", "_"}, "a.b.txt\n", {"a_b.txt"}},
        {{"name", "--search", "aa", "--replace", "a"}, "aaaa.txt\n", {"aa.txt"}},
        {{"name", "--start", "1", "--search", "1", "--replace", "X"},
         lines(eleven),
         {"Xx.txt", "2x.txt", "3x.txt", "4x.txt", "5x.txt", "6x.txt", "7x.txt", "8x.txt", "9x.txt", "X0x.txt",
          "XXx.txt"}},
        // Only '/' separates here: a backslash or colon in a template stays in the name.
        {{"name", "--template", "sub/原文件名"}, "a.jpg\n", {"a.jpg"}},
        {{"name", "--template", "x\\原文件名:"}, "a.jpg\n", {"x\\a:.jpg"}},
        {{"ext"}, "readme\nphoto.jpg\n.profile\nnotes.\n", {"readme.", "photo.jpg", ".profile", "notes."}},
        {{"ext", "--template", "png"}, "photo.jpg\n", {"photo.png"}},
        {{"ext", "--start", "1"}, "photo.jpg\nclip.avi\n", {"photo.1jpg", "clip.2avi"}},
        {{"ext", "--template", "txt", "--start", "1", "--after"}, "readme\n", {"readme.txt1"}},
        {{"ext", "--template=原扩展名.bak", "--start=1", "--after"}, "a.txt\n", {"a.txt.bak1"}},
        {{"ext", "--search", ".", "--replace", ""}, "photo.jpg\nreadme\n", {"photojpg", "readme"}},
        {{"case", "--upper", "--base"}, "report.txt\n", {"REPORT.txt"}},
        {{"case", "--upper", "--extension"}, "report.txt\na.b.c\n", {"report.TXT", "a.b.C"}},
        {{"case", "--lower", "--base", "--extension"}, "Photo.JPG\n", {"photo.jpg"}},
        {{"case", "--capitalize", "--base", "--extension"},
         "report.txt\nrEPORT.tXT\n.profile\n",
         {"Report.Txt", "REPORT.TXT", ".Profile"}},
        // Only a line feed ends a name: a carriage return belongs to it, a last line needs no end.
        {{"name", "--template", "x原文件名"}, "a.txt\r\n\nlast", {"xa.txt\r", "x", "xlast"}},
    };
    // Replacing a dot shows what a search covers. For name it is the part before the last dot, so
    // a.b.txt gives a_b.txt; for ext it is the part from that dot on, so photo.jpg gives photojpg.
    // Replaced text is not searched again: aaaa with aa turned into a ends as aa.
    for (const Case& c : cases) {
        Args args = c.args;
        args.push_back("--names");
        const CliResult r = runCli(args, c.input);
        SCOPED_TRACE(testing::PrintToString(c.args));
        EXPECT_EQ(r.exitCode, 0) << r.err;
        EXPECT_EQ(r.out, lines(c.expected));
    }
}

TEST(CliNames, UndecodableBytesComeOutAsTheyWentIn) {
    // Latin-1 é, a lone continuation byte and a truncated sequence, with an undecodable replacement.
    const std::string input = "caf\xE9.txt\n\x80x\n\xE4\xB8\n";
    // The x of .txt stays, since name searches before the last dot; the x after the lone byte
    // becomes the single byte FF, which is no valid UTF-8 either.
    CliResult r = runCli({"name", "--search", "x", "--replace", "\xFF", "--names"}, input);
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(r.out, "caf\xE9.txt\n\x80\xFF\n\xE4\xB8\n");

    r = runCli({"name", "--template", "原文件名\t\"\\", "--names", "--json"}, "caf\xE9.txt\n\x01\n");
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(r.out,
              "{\"original\":\"caf\\udce9.txt\",\"new\":\"caf\\udce9\\t\\\"\\\\.txt\"}\n"
              "{\"original\":\"\\u0001\",\"new\":\"\\u0001\\t\\\"\\\\\"}\n");

    // Searching for an undecodable byte can match the low half of a surrogate pair and leave the
    // high half alone: no byte string decodes to that, so plain output shows U+FFFD, JSON the unit.
    const std::string pair =
        "a\xF0\x90\x82\x80"
        "b\n";  // U+10080, whose low half is U+DC80
    // U+10080 is the surrogate pair D800 DC80, and the byte 80 on its own is decoded to DC80 too.
    // The search therefore takes away the second half and leaves D800.
    r = runCli({"name", "--search", "\x80", "--replace", "", "--names"}, pair);
    EXPECT_EQ(r.out,
              "a\xEF\xBF\xBD"
              "b\n");
    r = runCli({"name", "--search", "\x80", "--replace", "", "--names", "--json"}, pair);
    EXPECT_EQ(r.out,
              "{\"original\":\"a\xF0\x90\x82\x80"
              "b\",\"new\":\"a\\ud800b\"}\n");
}

TEST(CliDryRun, ChangesNothingOnDisk) {
    TempDir dir;
    writeFile(dir / "a.txt", "alpha");
    writeFile(dir / "b.JPG", "beta");
    std::filesystem::create_directory(dir / "photos.2024");
    writeFile(dir / "photos.2024/inside.txt", "gamma");
    // Mode 0640 has a write bit for readonly to take away, and snapshot records the mode, so an
    // attr dry run that touched it would show.
    chmod((dir / "b.JPG").c_str(), 0640);
    const auto before = snapshot(dir.path());

    const Args runs[] = {
        {"name", "--template", "new", "--start", "1"}, {"ext", "--template", "png", "--after", "--start", "01"},
        {"case", "--upper", "--base", "--extension"},  {"attr", "--set", "readonly"},
        {"attr", "--clear", "archive", "--json"},
    };
    for (Args args : runs) {
        for (const char* p : {"a.txt", "b.JPG", "photos.2024", "missing"}) args.push_back(dir / p);
        const CliResult r = runCli(args);
        SCOPED_TRACE(testing::PrintToString(args));
        // attr foresees no failure for the missing path and exits with 0; name, ext and case count
        // it as a failed row and exit with 1.
        EXPECT_EQ(r.exitCode, args[0] == "attr" ? 0 : 1) << "the missing path would fail a rename; " << r.err;
        EXPECT_EQ(snapshot(dir.path()), before);
    }

    // The missing file still uses up a number, 2, and gets no extension because its name has none.
    const CliResult r = runCli({"name", "--template", "new", "--start", "1", dir / "a.txt", dir / "missing"});
    EXPECT_EQ(r.out,
              row("a.txt", "1new.txt", "未处理", dir.path()) + row("missing", "2new", "原文件不存在", dir.path()))
        << "a dry run shows every row as it would be renamed, and no summary";
}

// The status column of a dry run says what the run would give each row, in the run's order.
TEST(CliDryRun, ShowsTheStatusTheRunWouldGive) {
    TempDir dir;
    for (const char* name : {"1.txt", "2.txt", "3.txt", "x.txt"}) writeFile(dir / name, name);
    // Each base name moves up by one: 1 -> 2 fails (2 is renamed only later), 3 -> 4 frees 3 for 2.
    CliResult r = runCli({"name", "--start", "2", "--template", "", dir / "3.txt", dir / "1.txt", dir / "2.txt"});
    // Row by row: 3.txt is to become 2.txt, which the last row still holds, so it stays; that
    // keeps 3.txt taken when 1.txt asks for it; 2.txt moves to 4.txt, a free name.
    EXPECT_EQ(r.out, row("3.txt", "2.txt", "新文件已存在", dir.path()) +
                         row("1.txt", "3.txt", "新文件已存在", dir.path()) +
                         row("2.txt", "4.txt", "未处理", dir.path()));
    EXPECT_EQ(r.exitCode, 1);

    // No y.txt is on disk. The first row would create it, so the dry run has to remember the name
    // as taken for 2.txt and x.txt. gone fails for its own reason, which makes 3 errors out of 4.
    r = runCli({"name", "--template", "y", "--json", dir / "1.txt", dir / "2.txt", dir / "gone", dir / "x.txt"});
    const std::string folder = "\"folder\":\"" + dir.path() + "/\"}\n";
    EXPECT_EQ(r.out, "{\"original\":\"1.txt\",\"new\":\"y.txt\",\"status\":\"未处理\"," + folder +
                         "{\"original\":\"2.txt\",\"new\":\"y.txt\",\"status\":\"新文件已存在\"," + folder +
                         "{\"original\":\"gone\",\"new\":\"y\",\"status\":\"原文件不存在\"," + folder +
                         "{\"original\":\"x.txt\",\"new\":\"y.txt\",\"status\":\"新文件已存在\"," + folder +
                         "{\"dryRun\":true,\"total\":4,\"errors\":3}\n");
    EXPECT_EQ(r.exitCode, 1);

    // What the dry run says is what --apply then does.
    const Args run = {"name", "--start", "2", "--template", "", dir / "3.txt", dir / "1.txt", dir / "2.txt"};
    Args apply = run;
    apply.push_back("--apply");
    const std::string predicted = runCli(run).out;
    const std::string applied = runCli(apply).out;
    // The output of the run goes on with a summary, so it is cut to the length of the prediction.
    // That works because 未处理 and 已处理 are both nine bytes long in UTF-8.
    EXPECT_EQ(applied.substr(0, predicted.size()), std::regex_replace(predicted, std::regex("未处理"), "已处理"));
}

// A long dry run's lines are made while its outcomes are foreseen and must still say each row's own:
// rows before, between and after two that fail, in both forms of output.
TEST(CliDryRun, EveryLineOfALongListHoldsItsRowsStatus) {
    TempDir dir;
    constexpr int kRows = 3'000;
    std::string list;
    for (int i = 0; i < kRows; ++i) {
        // Row 2222 is the file that does not exist; its name has no extension, so its new name is
        // the bare number.
        const std::string name = i == 2'222 ? "gone" : "f" + std::to_string(i) + ".txt";
        if (i != 2'222) writeFile(dir / name, "");
        list += dir / name + "\n";
    }
    // Takes the name that f1000.txt is to get, so that row fails with 新文件已存在.
    writeFile(dir / "1000.txt", "not listed");
    writeFile(dir / "list", list);
    const auto status = [](int i) { return i == 1'000 ? "新文件已存在" : i == 2'222 ? "原文件不存在" : "未处理"; };
    std::string tsv, json;
    const std::string folder = dir.path() + "/";
    for (int i = 0; i < kRows; ++i) {
        const std::string name = i == 2'222 ? "gone" : "f" + std::to_string(i) + ".txt";
        const std::string newName = std::to_string(i) + (i == 2'222 ? "" : ".txt");
        tsv += row(name, newName, status(i), dir.path());
        json += "{\"original\":\"" + name + "\",\"new\":\"" + newName + "\",\"status\":\"" + status(i) +
                "\",\"folder\":\"" + folder + "\"}\n";
    }
    json += "{\"dryRun\":true,\"total\":3000,\"errors\":2}\n";
    const Args args{"name", "--template", "", "--start", "0", "--from", dir / "list"};
    for (int round = 0; round < 3; ++round) {  // which thread is first differs from run to run
        CliResult r = runCli(args);
        EXPECT_EQ(r.exitCode, 1) << r.err;
        // Compared with EXPECT_TRUE so that a failure prints the offset of the first difference
        // and not two texts of 3000 rows.
        EXPECT_TRUE(r.out == tsv) << "first difference at byte "
                                  << std::mismatch(r.out.begin(), r.out.end(), tsv.begin(), tsv.end()).first -
                                         r.out.begin();
        Args asJson = args;
        asJson.push_back("--json");
        r = runCli(asJson);
        EXPECT_TRUE(r.out == json) << "first difference at byte "
                                   << std::mismatch(r.out.begin(), r.out.end(), json.begin(), json.end()).first -
                                          r.out.begin();
    }
}

// f1 f2 f3 shifted to f2 f3 f4 and a swap by --sort name --reverse: with --resolve the dry run and the
// run rename every row, the swap through a temporary name that is gone afterwards.
TEST(CliDryRun, ResolveFreesEachTargetFirstAndTheRunFollows) {
    TempDir dir;
    // The files hold their original names, so the contents tell later which file went where.
    for (const char* name : {"f1", "f2", "f3"}) writeFile(dir / name, name);
    const Args shift = {"name", "--template", "f", "--start", "2", "--after", dir / "f1", dir / "f2", dir / "f3"};
    EXPECT_EQ(runCli(shift).out, row("f1", "f2", "新文件已存在", dir.path()) +
                                     row("f2", "f3", "新文件已存在", dir.path()) +
                                     row("f3", "f4", "未处理", dir.path()));
    Args resolved = shift;
    resolved.push_back("--resolve");
    CliResult r = runCli(resolved);
    EXPECT_EQ(r.exitCode, 0);
    // Rows are printed in the order given, although f3 has to move first, then f2, then f1.
    EXPECT_EQ(r.out, row("f1", "f2", "未处理", dir.path()) + row("f2", "f3", "未处理", dir.path()) +
                         row("f3", "f4", "未处理", dir.path()));
    resolved.push_back("--apply");
    r = runCli(resolved);
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.out, row("f1", "f2", "已处理", dir.path()) + row("f2", "f3", "已处理", dir.path()) +
                         row("f3", "f4", "已处理", dir.path()) + "总共:3个文件\n已处理:3个文件\n错误:0个文件\n");
    EXPECT_EQ(readFile(dir / "f4"), "f3");
    EXPECT_EQ(readFile(dir / "f2"), "f1");

    // f4 and f2 trade names: numbered from the name order turned round, each takes the other's.
    r = runCli({"name", "--template", "f", "--start", "2", "--step", "2", "--after", "--sort", "name", "--reverse",
                "--resolve", "--apply", dir / "f2", dir / "f4"});
    // In reversed name order f4 comes first and gets number 2, then f2 gets 4, so the two swap. f3
    // is not listed and stays, and a leftover temporary name would show up in the folder's list.
    EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
    EXPECT_EQ(listNames(dir.path()), (Names{"f2", "f3", "f4"}));
    EXPECT_EQ(readFile(dir / "f2"), "f3");
    EXPECT_EQ(readFile(dir / "f4"), "f1");
}

TEST(CliApply, RenamesAndReportsLikeTheWindow) {
    TempDir dir;
    writeFile(dir / "a.txt", "alpha");
    writeFile(dir / "b.txt", "beta");
    writeFile(dir / "c.txt", "gamma");
    writeFile(dir / "IMG_c.txt", "already there");

    // ghost.txt and c.txt fail between two files that can be renamed, which shows that a failed
    // row does not stop the run.
    CliResult r = runCli({"name", "--template", "IMG_原文件名", "--apply", dir / "a.txt", dir / "ghost.txt",
                          dir / "c.txt", dir / "b.txt"});
    EXPECT_EQ(r.exitCode, 1) << "some rows failed";
    EXPECT_EQ(r.out, row("a.txt", "IMG_a.txt", "已处理", dir.path()) +
                         row("ghost.txt", "IMG_ghost.txt", "原文件不存在", dir.path()) +
                         row("c.txt", "IMG_c.txt", "新文件已存在", dir.path()) +
                         row("b.txt", "IMG_b.txt", "已处理", dir.path()) +
                         "总共:4个文件\n已处理:2个文件\n错误:2个文件\n");
    EXPECT_EQ(listNames(dir.path()), (Names{"IMG_a.txt", "IMG_b.txt", "IMG_c.txt", "c.txt"}));
    EXPECT_EQ(readFile(dir / "IMG_c.txt"), "already there") << "nothing is ever replaced";
    EXPECT_EQ(readFile(dir / "IMG_a.txt"), "alpha");

    // Works on the two files the first run renamed. With --json the summary is one last object
    // that holds the text and the counts.
    r = runCli({"ext", "--template", "md", "--apply", "--json", dir / "IMG_a.txt", dir / "IMG_b.txt"});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    const std::string folder = "\"folder\":\"" + dir.path() + "/\"}\n";
    EXPECT_EQ(r.out, "{\"original\":\"IMG_a.txt\",\"new\":\"IMG_a.md\",\"status\":\"已处理\"," + folder +
                         "{\"original\":\"IMG_b.txt\",\"new\":\"IMG_b.md\",\"status\":\"已处理\"," + folder +
                         "{\"summary\":\"总共:2个文件\\n已处理:2个文件\\n错误:0个文件\\n\","
                         "\"total\":2,\"processed\":2,\"errors\":0}\n");
    EXPECT_TRUE(exists(dir / "IMG_a.md") && exists(dir / "IMG_b.md"));
}

// The rows are ordered before they are numbered, and the run renames them in that order.
TEST(CliApply, SortOrdersTheRowsBeforeNumbering) {
    TempDir dir;
    writeFile(dir / "IMG_10.jpg", "1234567");
    writeFile(dir / "img_2.jpg", "1");
    writeFile(dir / "IMG_1.txt", "123");
    const Args paths = {dir / "IMG_10.jpg", dir / "img_2.jpg", dir / "IMG_1.txt"};
    // Name order ignores case and compares digits as numbers: IMG_1, img_2, IMG_10. By type, jpg
    // comes before txt, and the two jpg files follow in name order, not in the order given. Size
    // goes by the 7, 1 and 3 bytes written above. --reverse alone turns the given order round.
    const struct {
        Args options;
        Names order;
    } cases[] = {
        {{"--sort", "name"}, {"IMG_1.txt", "img_2.jpg", "IMG_10.jpg"}},
        {{"--sort", "name", "--reverse"}, {"IMG_10.jpg", "img_2.jpg", "IMG_1.txt"}},
        {{"--sort", "size"}, {"img_2.jpg", "IMG_1.txt", "IMG_10.jpg"}},
        {{"--sort=type"}, {"img_2.jpg", "IMG_10.jpg", "IMG_1.txt"}},
        {{"--reverse"}, {"IMG_1.txt", "img_2.jpg", "IMG_10.jpg"}},
        {{}, {"IMG_10.jpg", "img_2.jpg", "IMG_1.txt"}},
    };
    for (const auto& c : cases) {
        Args args = {"name", "--template", "f", "--start", "1", "--after"};
        args.insert(args.end(), c.options.begin(), c.options.end());
        args.insert(args.end(), paths.begin(), paths.end());
        const CliResult r = runCli(args);
        EXPECT_EQ(r.exitCode, 0) << r.err;
        std::string expected;
        for (size_t i = 0; i < c.order.size(); ++i) {
            const std::string& name = c.order[i];
            // The number follows the sorted place, while the extension is the file's own: sorted
            // by name, IMG_10.jpg is third and becomes f3.jpg.
            expected += row(name, "f" + std::to_string(i + 1) + name.substr(name.rfind('.')), "未处理", dir.path());
        }
        EXPECT_EQ(r.out, expected) << (c.options.empty() ? "" : c.options[0]);
    }

    // By date, and renamed in that order.
    const auto now = std::filesystem::file_time_type::clock::now();
    // The oldest comes first: IMG_1.txt is three hours old, IMG_10.jpg two and img_2.jpg one, so
    // they become 1p.txt, 2p.jpg and 3p.jpg.
    std::filesystem::last_write_time(dir / "IMG_10.jpg", now - std::chrono::hours(2));
    std::filesystem::last_write_time(dir / "img_2.jpg", now - std::chrono::hours(1));
    std::filesystem::last_write_time(dir / "IMG_1.txt", now - std::chrono::hours(3));
    const CliResult r = runCli({"name", "--template", "p", "--start", "1", "--sort", "mtime", "--apply",
                                dir / "IMG_10.jpg", dir / "img_2.jpg", dir / "IMG_1.txt"});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(listNames(dir.path()), (Names{"1p.txt", "2p.jpg", "3p.jpg"}));
    EXPECT_EQ(readFile(dir / "2p.jpg"), "1234567");
}

TEST(CliApply, NewNameWithASlashIsRefusedAndStaysInItsFolder) {
    TempDir dir;
    writeFile(dir / "a.txt", "alpha");
    // The folder sub exists, so the system itself could move the file to sub/b.txt; the refusal
    // has to come from the program.
    std::filesystem::create_directory(dir / "sub");
    // The replacement is inserted after the last split, so it can bring a separator in.
    const CliResult r = runCli({"name", "--search", "a", "--replace", "sub/b", "--apply", dir / "a.txt"});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.out.substr(0, r.out.find('\n') + 1), row("a.txt", "sub/b.txt", "新文件名包含非法字符", dir.path()));
    EXPECT_EQ(listNames(dir.path()), (Names{"a.txt", "sub"}));
    EXPECT_TRUE(listNames(dir / "sub").empty());
}

TEST(CliPaths, GatheredInOrderFromTheCurrentFolderWithoutDuplicates) {
    TempDir dir;
    writeFile(dir / "a.txt", "");
    writeFile(dir / "b.txt", "");
    std::filesystem::create_directories(dir / "photos/2024");
    // Relative, absolute, "./", repeated slashes and a folder given with its trailing slash; the
    // running number follows the order given, and a path seen before is skipped.
    const CliResult r = runCli({"name", "--start", "1", "--after", "b.txt", "photos//2024/", dir / "a.txt", "./b.txt",
                                "photos/2024/..", "a.txt", "photos/2024/../2024/."},
                               "", dir.path());
    // A skipped duplicate uses up no number: ./b.txt stands fourth, yet photos/2024/.. after it
    // gets 4. That path ends in .. and is listed under the name of the folder it leads to, photos.
    EXPECT_EQ(r.exitCode, 1) << r.err;
    // The last path leads through photos/2024, which the second row renames before the run gets there.
    EXPECT_EQ(r.out, row("b.txt", "b1.txt", "未处理", dir.path()) + row("2024", "20242", "未处理", dir / "photos") +
                         row("a.txt", "a3.txt", "未处理", dir.path()) + row("photos", "photos4", "未处理", dir.path()) +
                         row("2024", "20245", "原文件不存在", dir / "photos/2024/.."));

    // The folder itself is renamed, not what it holds.
    const CliResult applied = runCli({"name", "--template", "old_原文件名", "--apply", "photos/"}, "", dir.path());
    EXPECT_EQ(applied.exitCode, 0) << applied.err;
    EXPECT_TRUE(exists(dir / "old_photos/2024"));
}

// PATHs from a file or standard input follow those of the command line in one run: one running number,
// relative PATHs from the current folder, empty entries skipped, duplicates listed once.
TEST(CliPaths, FromAFileOrStandardInput) {
    TempDir dir;
    for (const char* name : {"a.txt", "b c.txt", "d.txt", "line\nbreak.txt"}) writeFile(dir / name, "");
    // The list repeats a.txt from the command line and has d.txt in two spellings, so its five
    // entries, one of them empty, add just two rows.
    writeFile(dir / "list", "b c.txt\n\n" + dir / "d.txt\na.txt\nd.txt");  // no line feed at the end
    const std::string expected = row("a.txt", "a1.txt", "未处理", dir.path()) +
                                 row("b c.txt", "b c2.txt", "未处理", dir.path()) +
                                 row("d.txt", "d3.txt", "未处理", dir.path());
    const Args options{"name", "--start", "1", "--after", "a.txt"};
    for (const Args& from : {Args{"--from", "list"}, Args{"--from=" + dir / "list"}}) {
        Args args = options;
        args.insert(args.end(), from.begin(), from.end());
        const CliResult r = runCli(args, "", dir.path());
        EXPECT_EQ(r.exitCode, 0) << r.err;
        EXPECT_EQ(r.out, expected);
    }
    Args fromInput = options;
    fromInput.insert(fromInput.end(), {"--from", "-"});
    EXPECT_EQ(runCli(fromInput, readFile(dir / "list"), dir.path()).out, expected);

    // Every spelling a command line takes names the same rows from a list.
    std::filesystem::create_directories(dir / "sub/deeper");
    const Names spellings{dir / "a.txt",
                          dir.path() + "//sub///deeper",
                          dir / "./sub/./deeper/",
                          dir / "sub/deeper/..",
                          dir / "sub/../b c.txt",
                          "sub/deeper/",
                          "./d.txt",
                          dir / "sub/.",
                          "/"};
    // No expected rows are written out here: the run with the paths as arguments is the measure
    // for the run that reads them from the list.
    Args byArguments{"name", "--start", "1"};
    byArguments.insert(byArguments.end(), spellings.begin(), spellings.end());
    writeFile(dir / "spellings", lines(spellings));
    const CliResult fromArguments = runCli(byArguments, "", dir.path());
    // The run would fail on "/" and on sub/.., which the renaming of sub before it leads nowhere.
    EXPECT_EQ(fromArguments.exitCode, 1) << fromArguments.err;
    EXPECT_EQ(runCli({"name", "--start", "1", "--from", "spellings"}, "", dir.path()).out, fromArguments.out);

    // NUL-separated, as find -print0 writes them: a line feed is part of a name.
    const std::string nul("line\nbreak.txt\0\0b c.txt\0", 24);
    // nul holds line\nbreak.txt, an empty entry and b c.txt, with a NUL after each. Its length,
    // 24, has to be passed, or the string would end at the first NUL.
    const CliResult r =
        runCli({"name", "--template", "x原文件名", "--apply", "--from", "-", "--null"}, nul, dir.path());
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(listNames(dir.path()),
              (Names{"a.txt", "d.txt", "list", "spellings", "sub", "xb c.txt", "xline\nbreak.txt"}));

    // Without --null a NUL ends no entry, and the system stops reading a path at it: "sub\0other/f"
    // would rename sub/f. Such a list is refused and nothing changes.
    writeFile(dir / "sub/f", "");
    const CliResult withoutNull =
        runCli({"name", "--template", "x", "--apply", "--from", "-"}, std::string("sub\0other/f\n", 12), dir.path());
    EXPECT_EQ(withoutNull.exitCode, 1);
    EXPECT_NE(withoutNull.err.find("--null"), std::string::npos) << withoutNull.err;
    EXPECT_EQ(withoutNull.out, "");
    EXPECT_EQ(listNames(dir / "sub"), (Names{"deeper", "f"}));

    const CliResult missing = runCli({"name", "--from", dir / "gone"});
    EXPECT_EQ(missing.exitCode, 1);
    EXPECT_NE(missing.err.find("cannot read " + dir / "gone"), std::string::npos) << missing.err;
    for (const Args& bad :
         {Args{"name", "--null", "a"}, Args{"name", "--names", "--from", "-"}, Args{"name", "--from="}}) {
        const CliResult usage = runCli(bad);
        EXPECT_EQ(usage.exitCode, 2) << usage.err;
        // Six characters leave out the = of --from= and shorten --names to --name, which a message
        // with the full option still contains.
        EXPECT_NE(usage.err.find(bad[1].substr(0, 6)), std::string::npos) << usage.err;
    }
}

// More PATHs than a command line can carry (about 2 MB of arguments), in one run with one number.
TEST(CliPaths, FromAListLongerThanAnyCommandLine) {
    TempDir dir;
    constexpr int kCount = 120'000;
    std::string list;
    for (int i = 0; i < kCount; ++i) list += "a-name-of-twenty-four-" + std::to_string(i) + ".txt\n";
    // The entries add up to 3'848'890 bytes, well over the 2'097'152 asked for here.
    ASSERT_GT(list.size(), 2u << 20);
    writeFile(dir / "list", list);
    const CliResult r = runCli({"name", "--start", "1", "--from", "list"}, "", dir.path());
    EXPECT_EQ(r.exitCode, 1) << "none of the files exists; " << r.err;
    // A dry run prints no summary, so the lines are just the rows. The last entry, 119999, gets
    // number 120000 because counting starts at 1.
    EXPECT_EQ(std::count(r.out.begin(), r.out.end(), '\n'), kCount);
    EXPECT_TRUE(r.out.ends_with(
        row("a-name-of-twenty-four-119999.txt", "120000a-name-of-twenty-four-119999.txt", "原文件不存在", dir.path())));
}

// A list file is read in pieces and standard input whole: both give the same rows for entries that
// cross a piece's end, folders met again, bytes that are no UTF-8 beside a slash, relative and
// unclean entries among clean ones, an entry longer than a piece, and one file by two spellings.
TEST(CliPaths, AListFileReadInPiecesGivesTheRowsOfTheWholeList) {
    TempDir dir;
    const std::string odd = dir / "a\xE4\xB8";  // a UTF-8 sequence cut short by the slash
    std::filesystem::create_directories(odd);
    std::filesystem::create_directories(dir / "b");
    writeFile(odd + "/\xB8x.txt", "");  // a lone continuation byte after it
    std::string list;
    for (int i = 0; i < 30'000; ++i) {
        // These 30 extra entries go through b/./, which has to be cleaned to b; they stand among
        // entries that need no cleaning.
        if (i % 1'000 == 500) list += "b/./r" + std::to_string(i) + "\n";
        // The folder changes with i % 3, and every seventh name starts with a lone continuation
        // byte right after the slash. Under odd, the bytes on either side of the slash, E4 B8 and
        // B8, would form one valid character if the slash were overlooked.
        list += (i % 3 == 0 ? odd : dir / "b") + "/" + (i % 7 == 0 ? "\xB8" : "") + "f" + std::to_string(i) + "\n";
    }
    // Three spellings of one file: the second is recognised as the first, while the third goes
    // through .. and counts as a row of its own.
    list += odd + "/\xB8x.txt\n" + dir.path() + "//a\xE4\xB8/\xB8x.txt\n" + dir / "b/../a\xE4\xB8/\xB8x.txt\n";
    // The last entry repeats the file and has no line feed, so the end of the list has to close
    // it.
    list += dir / std::string(300'000, 'n') + "\n" + odd + "/\xB8x.txt";
    writeFile(dir / "list", list);
    const Args args{"name", "--start", "1", "--after"};
    Args fromFile = args;
    fromFile.insert(fromFile.end(), {"--from", "list"});
    const CliResult pieces = runCli(fromFile, "", dir.path());
    Args fromInput = args;
    fromInput.insert(fromInput.end(), {"--from", "-"});
    const CliResult whole = runCli(fromInput, list, dir.path());
    EXPECT_EQ(pieces.exitCode, 1) << pieces.err;
    EXPECT_TRUE(pieces.out == whole.out) << "the two readings differ";
    // Every entry is a row but the two repeats of the file; its folder through ".." is another.
    EXPECT_EQ(std::count(pieces.out.begin(), pieces.out.end(), '\n'), 30'033);
    // The loop's 30'000 entries and the 30 extra ones come first, so the file is number 30031.
    // r10500 follows the 10'500 entries from 0 to 10499 and ten extra ones, r500 to r9500, so it
    // is number 10511; its folder is shown without the dot.
    EXPECT_NE(pieces.out.find(row("\xB8x.txt", "\xB8x30031.txt", "未处理", odd)), std::string::npos);
    EXPECT_NE(pieces.out.find(row("r10500", "r1050010511", "原文件不存在", dir / "b")), std::string::npos)
        << pieces.out.substr(0, 400);

    // A NUL after the first piece still refuses the file before anything is renamed.
    writeFile(dir / "nul", odd + "/\xB8x.txt\n" + list.substr(0, 600'000) + std::string("b\0c\n", 4));
    // The list opens with a file that exists and has its NUL near the end, behind up to 600'000
    // bytes of entries. A run that renamed while it was still reading would already have touched
    // that file.
    const CliResult refused = runCli({"name", "--template", "x", "--apply", "--from", "nul"}, "", dir.path());
    EXPECT_EQ(refused.exitCode, 1);
    EXPECT_NE(refused.err.find("--null"), std::string::npos) << refused.err;
    EXPECT_EQ(refused.out, "");
    EXPECT_TRUE(exists(odd + "/\xB8x.txt"));
}

TEST(CliApply, UndecodableNamesAreRenamedByteForByte) {
    TempDir dir;
    const std::string latin1 = "caf\xE9.txt";
    writeFile(dir / latin1, "bytes");
    // The template starts with a byte that is no UTF-8, so the option as well as the file name
    // must pass through unchanged.
    const CliResult r = runCli({"name", "--template", "\xFF原文件名", "--apply", dir / latin1});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(listNames(dir.path()), Names{"\xFF" + latin1});
    EXPECT_EQ(readFile(dir / ("\xFF" + latin1)), "bytes");
    EXPECT_TRUE(r.out.starts_with(row(latin1, "\xFF" + latin1, "已处理", dir.path())));

    const CliResult json = runCli({"ext", "--json", dir / ("\xFF" + latin1)});
    EXPECT_TRUE(json.out.starts_with("{\"original\":\"\\udcffcaf\\udce9.txt\",\"new\":\"\\udcffcaf\\udce9.txt\""))
        << json.out;
}

TEST(CliApply, JsonEscapesNamesThatBreakTabSeparatedRows) {
    TempDir dir;
    const std::string odd = "tab\there\nnew\"q\\\x01.txt";
    writeFile(dir / odd, "");
    // A plain row would break on the tab and the line feed in this name; in JSON both are escaped
    // and the row stays one line.
    const CliResult r = runCli({"case", "--upper", "--extension", "--apply", "--json", dir / odd});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_TRUE(
        r.out.starts_with("{\"original\":\"tab\\there\\nnew\\\"q\\\\\\u0001.txt\","
                          "\"new\":\"tab\\there\\nnew\\\"q\\\\\\u0001.TXT\",\"status\":\"已处理\""))
        << r.out;
    EXPECT_TRUE(exists(dir / "tab\there\nnew\"q\\\x01.TXT"));
}

TEST(CliApply, CaseRenamesEveryListedRow) {
    TempDir dir;
    writeFile(dir / "Photo.JPG", "p");
    std::filesystem::create_directory(dir / "music");
    const CliResult r =
        runCli({"case", "--capitalize", "--extension", "--base", "--apply", dir / "Photo.JPG", dir / "music"});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    // Photo.JPG already has the wanted form, but the unchanged row still counts as processed, so
    // the total is 2 without an error.
    EXPECT_EQ(r.out, row("Photo.JPG", "Photo.JPG", "已处理", dir.path()) + row("music", "Music", "已处理", dir.path()) +
                         "总共:2个文件\n已处理:2个文件\n错误:0个文件\n");
    EXPECT_EQ(listNames(dir.path()), (Names{"Music", "Photo.JPG"}));

    const CliResult lower = runCli({"case", "--lower", "--base", "--extension", "--apply", dir / "Photo.JPG"});
    EXPECT_EQ(lower.exitCode, 0) << lower.err;
    EXPECT_EQ(listNames(dir.path()), (Names{"Music", "photo.jpg"}));
}

TEST(CliAttr, SetsAndClearsReadOnlyAndRenamesNothing) {
    TempDir dir;
    writeFile(dir / "a.txt", "a");
    // Set explicitly because the mode of a new file depends on the umask. 0664 gives owner and
    // group a write bit to lose.
    chmod((dir / "a.txt").c_str(), 0664);

    CliResult r = runCli({"attr", "--set", "readonly", "--apply", dir / "a.txt"});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    // attr renames nothing, so the row keeps 未处理 even with --apply; success is told by the last
    // line, 设置属性成功 (attributes set).
    EXPECT_EQ(r.out, row("a.txt", "a.txt", "未处理", dir.path()) + "设置属性成功\n");
    struct stat st {};
    ASSERT_EQ(stat((dir / "a.txt").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0222, 0u);

    r = runCli({"attr", "--clear", "readonly", "--apply", dir / "a.txt", dir / "gone.txt"});
    EXPECT_EQ(r.exitCode, 1) << "the missing file failed";
    EXPECT_EQ(r.out.find("\n设置属性成功\n"), std::string::npos) << "a failure is not reported as success";
    EXPECT_NE(r.out.find(dir.path() + "/gone.txt\n"), std::string::npos) << "the summary names the failure";
    ASSERT_EQ(stat((dir / "a.txt").c_str(), &st), 0);
    // Just the owner's write bit is asked for here, while setting readonly had to clear all three.
    EXPECT_NE(st.st_mode & 0200, 0u);

    r = runCli({"attr", "--clear", "readonly", "--apply", "--json", dir / "gone.txt"});
    EXPECT_NE(r.out.find("\"failed\":[\"" + dir.path() + "/gone.txt\"]"), std::string::npos) << r.out;
    EXPECT_EQ(listNames(dir.path()), Names{"a.txt"});
}

TEST(CliApply, ProgressBarOnlyWhenStandardErrorIsATerminal) {
    TempDir dir;
    Args args{"name", "--template", "n原文件名", "--apply"};
    for (int i = 0; i < 600; ++i) {
        const std::string name = std::to_string(i);
        writeFile(dir / name, "");
        args.push_back(name);
    }
    // CliCall is filled by position, so the values must keep the order of the struct: args, input,
    // cwd, stderrTerminal, stdoutFull, env, launcher.
    CliResult r = runCli(CliCall{args, "", dir.path(), /*stderrTerminal=*/true, false, {}, {}});
    EXPECT_EQ(r.exitCode, 0);
    // The bar is drawn from the start of the line after a carriage return, reaches 600 of 600, and
    // is wiped by a carriage return and the terminal's erase-to-end-of-line sequence.
    EXPECT_NE(r.err.find("\r[####"), std::string::npos);
    EXPECT_NE(r.err.find("] 600/600"), std::string::npos);
    EXPECT_TRUE(r.err.ends_with("\r\033[K")) << "the bar is cleared at the end";

    Args again{"name", "--template", "m原文件名", "--apply"};
    for (int i = 0; i < 600; ++i) again.push_back("n" + std::to_string(i));
    // Standard error is a pipe this time. The files are the ones the first run renamed to n0 up to
    // n599.
    r = runCli(again, "", dir.path());
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_TRUE(r.err.empty()) << "no bar into a pipe";
    EXPECT_TRUE(exists(dir / "mn599"));
}

TEST(CliOutput, AFailedWriteIsAnError) {
    TempDir dir;
    writeFile(dir / "a.txt", "");
    CliCall call;
    call.args = {"name", dir / "a.txt"};
    // Writes to /dev/full fail for want of space, while the dry run of an existing file has
    // nothing else to fail on, so exit code 1 comes from the output.
    call.stdoutFull = true;
    const CliResult r = runCli(call);
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_NE(r.err.find("cannot write"), std::string::npos);
}

}  // namespace
}  // namespace quill::test
