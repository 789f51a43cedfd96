/*
 * Checks how new names are worked out from a list of original names and one set of inputs:
 * template, start number, increment, number position, search text and replacement. Two tables, one
 * for the base name and one for the extension, pass whole lists through previewNames in the
 * Windows style, and a further test covers what differs in the POSIX style. The last test feeds
 * random inputs to the two ways NamePreview has of computing a name and requires equal results. No
 * files are touched; everything here works on strings.
 */
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "rules/name_rules.h"

namespace quill {
namespace {

using Names = std::vector<std::u16string>;
constexpr auto kBefore = NumberPosition::Before;
constexpr auto kAfter = NumberPosition::After;

// With equal originals, the number is the only thing that can differ from one result to the next.
Names repeat(std::u16string_view name, size_t n) { return Names(n, std::u16string(name)); }

// Used for failure messages only, so the loss does not affect the comparison. Each UTF-16 unit
// outside ASCII becomes one '?', so a character stored as a surrogate pair shows as two.
std::string narrow(const Names& names) {
    std::string out;
    for (const auto& n : names) {
        for (char16_t c : n) out += c < 0x80 ? static_cast<char>(c) : '?';
        out += ' ';
    }
    return out;
}

// Held as std::u16string so that rows can build templates with +, as in u"IMG_" + kToken.
const std::u16string kToken(kOriginalNameToken);
const std::u16string kExtToken(kOriginalExtensionToken);

// The order of originals matters, since the number grows with the position in the list, and
// expected has one entry for each original in the same order. Fields of inputs that a row does not
// set keep their PageInputs defaults; the increment, for one, then counts up by 1.
struct BaseCase {
    const char* what;
    PageInputs inputs;
    Names originals;
    Names expected;
};

// The rows show the order of the steps. The template is filled in and the whole name is split
// again at its last dot, so "readme" with token plus ".bak" becomes "readme.bak" and is numbered
// as "readme1.bak". "a.txt" becomes "a.bak.txt" and then "a.bak1.txt". Search comes last and sees
// the number: replacing 1 with X turns the eleventh "11p.txt" into "XXp.txt". Replaced text is not
// searched again, so "aaaa" with aa to a gives "aa".
TEST(BaseNamePreview, Table) {
    // Eleven names carry the count from 009 to 010, which shows that the padding shrinks as the
    // number grows.
    const Names x001 = {u"x001.txt", u"x002.txt", u"x003.txt", u"x004.txt", u"x005.txt", u"x006.txt",
                        u"x007.txt", u"x008.txt", u"x009.txt", u"x010.txt", u"x011.txt"};
    // The length of the typed start text sets the minimum width, sign and letters included. "-2"
    // has width 2 and gives -2, -1, 00, 01; "abc" counts from 0 with width 3; "12x" starts at 012
    // and with increment 5 goes on to 017. Eleven nines are clamped to 2147483647 and padded to
    // eleven digits. Counting past that value wraps to -2147483648. Reading the increment stops at
    // the first character that is not part of a number, so "1,000" means 1, and an empty one means
    // 0.
    const BaseCase cases[] = {
        {"initial inputs",
         {.templateText = kToken},
         {u"a.jpg", u"readme", u".profile"},
         {u"a.jpg", u"readme", u".profile"}},
        {"prefix and token", {.templateText = u"IMG_" + kToken}, {u"a.jpg", u"b.png"}, {u"IMG_a.jpg", u"IMG_b.png"}},
        {"no token, number before",
         {.templateText = u"photo", .startText = u"1"},
         {u"a.jpg", u"b.jpg", u"c.png"},
         {u"1photo.jpg", u"2photo.jpg", u"3photo.png"}},
        {"no token, number after",
         {.templateText = u"photo", .startText = u"1", .position = kAfter},
         {u"a.jpg", u"b.jpg", u"c.png"},
         {u"photo1.jpg", u"photo2.jpg", u"photo3.png"}},
        {"width 3 after",
         {.templateText = kToken, .startText = u"001", .position = kAfter},
         repeat(u"x.txt", 11),
         x001},
        {"width 1 never cut",
         {.templateText = kToken, .startText = u"8"},
         repeat(u"y.txt", 3),
         {u"8y.txt", u"9y.txt", u"10y.txt"}},
        {"negative start",
         {.templateText = kToken, .startText = u"-2"},
         repeat(u"z", 5),
         {u"-2z", u"-1z", u"00z", u"01z", u"02z"}},
        {"letters give width, value 0",
         {.templateText = kToken, .startText = u"abc"},
         repeat(u"z.txt", 2),
         {u"000z.txt", u"001z.txt"}},
        {"digits then letters",
         {.templateText = kToken, .startText = u"12x", .incrementText = u"5"},
         repeat(u"z", 2),
         {u"012z", u"017z"}},
        {"wrap-around",
         {.templateText = kToken, .startText = u"2147483647", .position = kAfter},
         repeat(u"z", 2),
         {u"z2147483647", u"z-2147483648"}},
        {"clamped start",
         {.templateText = kToken, .startText = u"99999999999", .position = kAfter},
         {u"z"},
         {u"z02147483647"}},
        {"increment 0",
         {.templateText = kToken, .startText = u"1", .incrementText = u"0", .position = kAfter},
         {u"a.txt", u"b.txt"},
         {u"a1.txt", u"b1.txt"}},
        {"increment empty",
         {.templateText = kToken, .startText = u"1", .incrementText = u"", .position = kAfter},
         {u"a.txt", u"b.txt"},
         {u"a1.txt", u"b1.txt"}},
        {"increment -1",
         {.templateText = kToken, .startText = u"5", .incrementText = u"-1", .position = kAfter},
         repeat(u"q", 3),
         {u"q5", u"q4", u"q3"}},
        {"increment with separator",
         {.templateText = kToken, .startText = u"1", .incrementText = u"1,000", .position = kAfter},
         repeat(u"q", 2),
         {u"q1", u"q2"}},
        {"empty template", {.templateText = u""}, {u"a.txt", u"readme"}, {u".txt", u""}},
        {"empty template numbered before",
         {.templateText = u"", .startText = u"1"},
         {u"a.txt", u"b.txt"},
         {u"1.txt", u"2.txt"}},
        {"empty template numbered after",
         {.templateText = u"", .startText = u"1", .position = kAfter},
         {u"a.txt", u"b.txt"},
         {u"1.txt", u"2.txt"}},
        {"token twice", {.templateText = kToken + kToken}, {u"ab.c"}, {u"abab.c"}},
        {"template dot", {.templateText = kToken + u".bak"}, {u"a.txt"}, {u"a.bak.txt"}},
        {"template dot numbered",
         {.templateText = kToken + u".bak", .startText = u"1", .position = kAfter},
         {u"a.txt"},
         {u"a.bak1.txt"}},
        {"template dot starts extension",
         {.templateText = kToken + u".bak", .startText = u"1", .position = kAfter},
         {u"readme"},
         {u"readme1.bak"}},
        {"separator in template dropped", {.templateText = u"sub\\" + kToken}, {u"a.jpg"}, {u"a.jpg"}},
        {"search dot",
         {.templateText = kToken, .searchText = u".", .replacementText = u"_"},
         {u"a.b.txt"},
         {u"a_b.txt"}},
        {"no overlap",
         {.templateText = kToken, .searchText = u"aa", .replacementText = u"a"},
         {u"aaaa.txt"},
         {u"aa.txt"}},
        {"case-sensitive search",
         {.templateText = kToken, .searchText = u"A", .replacementText = u"x"},
         {u"a.txt"},
         {u"a.txt"}},
        {"whole name is base",
         {.templateText = kToken, .searchText = u"me", .replacementText = u"you"},
         {u"readme"},
         {u"readyou"}},
        {"replace sees the number",
         {.templateText = kToken, .startText = u"1", .searchText = u"1", .replacementText = u"X"},
         repeat(u"p.txt", 11),
         {u"Xp.txt", u"2p.txt", u"3p.txt", u"4p.txt", u"5p.txt", u"6p.txt", u"7p.txt", u"8p.txt", u"9p.txt", u"X0p.txt",
          u"XXp.txt"}},
        {"folder name", {.templateText = u"new"}, {u"my.folder"}, {u"new.folder"}},
        {"empty base name", {.templateText = u"x" + kToken}, {u".profile"}, {u"x.profile"}},
        {"drive-like prefix dropped", {.templateText = u"a:" + kToken}, {u"b.txt"}, {u"b.txt"}},
        {"percent sign copied", {.templateText = kToken + u"%d%s", .startText = u"1"}, {u"a.txt"}, {u"1a%d%s.txt"}},
        {"empty list", {.templateText = kToken, .startText = u"1"}, {}, {}},
    };
    for (const BaseCase& c : cases) {
        const Names got = previewNames(c.originals, NamePart::BaseName, c.inputs, PathStyle::Windows);
        // EXPECT lets the remaining rows run after a mismatch, and the description tells which row
        // failed.
        EXPECT_EQ(got, c.expected) << c.what << ": got " << narrow(got);
    }
}

struct ExtCase {
    const char* what;
    PageInputs inputs;
    Names originals;
    Names expected;
};

// A name without a dot gains one, even from the token alone: "readme" becomes "readme.". The
// template may bring a dot too, and the number then goes to the new last part, so "a.txt" turns
// into "a.txt.bak1". The search covers the dot but not the base: removing "." gives "photojpg",
// while "jpg.jpg" only changes after its dot. A separator cuts off all before it, so "x\y" on
// "photo.jpg" leaves "y"; with no dot left, a number before gives "y.1" and a number after gives
// "y1".
TEST(ExtensionPreview, Table) {
    const ExtCase cases[] = {
        // A name without extension.
        {"token", {.templateText = kExtToken}, {u"readme"}, {u"readme."}},
        {"token before", {.templateText = kExtToken, .startText = u"1"}, {u"readme"}, {u"readme.1"}},
        {"token after", {.templateText = kExtToken, .startText = u"1", .position = kAfter}, {u"readme"}, {u"readme.1"}},
        {"txt", {.templateText = u"txt"}, {u"readme"}, {u"readme.txt"}},
        {"txt before", {.templateText = u"txt", .startText = u"1"}, {u"readme"}, {u"readme.1txt"}},
        {"txt after", {.templateText = u"txt", .startText = u"1", .position = kAfter}, {u"readme"}, {u"readme.txt1"}},
        {"empty", {.templateText = u""}, {u"readme"}, {u"readme."}},
        {"empty before", {.templateText = u"", .startText = u"01"}, {u"readme"}, {u"readme.01"}},
        {"empty after", {.templateText = u"", .startText = u"01", .position = kAfter}, {u"readme"}, {u"readme.01"}},
        // Names with extensions.
        {"initial inputs",
         {.templateText = kExtToken},
         {u"photo.jpg", u"a.tar.gz", u".profile", u"notes."},
         {u"photo.jpg", u"a.tar.gz", u".profile", u"notes."}},
        {"png", {.templateText = u"png"}, {u"photo.jpg", u"b.gif"}, {u"photo.png", u"b.png"}},
        {"bz2", {.templateText = u"bz2"}, {u"a.tar.gz"}, {u"a.tar.bz2"}},
        {"numbered before",
         {.templateText = kExtToken, .startText = u"1"},
         {u"photo.jpg", u"clip.avi"},
         {u"photo.1jpg", u"clip.2avi"}},
        {"numbered after",
         {.templateText = kExtToken, .startText = u"1", .position = kAfter},
         {u"photo.jpg", u"clip.avi"},
         {u"photo.jpg1", u"clip.avi2"}},
        {"width 3",
         {.templateText = kExtToken, .startText = u"001", .position = kAfter},
         {u"photo.jpg"},
         {u"photo.jpg001"}},
        {"empty template", {.templateText = u""}, {u"photo.jpg"}, {u"photo."}},
        {"empty template before", {.templateText = u"", .startText = u"01"}, {u"photo.jpg"}, {u"photo.01"}},
        {"empty template after",
         {.templateText = u"", .startText = u"01", .position = kAfter},
         {u"photo.jpg"},
         {u"photo.01"}},
        {"token dot bak", {.templateText = kExtToken + u".bak"}, {u"a.txt"}, {u"a.txt.bak"}},
        {"token dot bak after",
         {.templateText = kExtToken + u".bak", .startText = u"1", .position = kAfter},
         {u"a.txt"},
         {u"a.txt.bak1"}},
        {"base never searched",
         {.templateText = kExtToken, .searchText = u"jpg", .replacementText = u"png"},
         {u"photo.jpg", u"jpg.jpg"},
         {u"photo.png", u"jpg.png"}},
        {"case-sensitive",
         {.templateText = kExtToken, .searchText = u"JPG", .replacementText = u"x"},
         {u"photo.jpg"},
         {u"photo.jpg"}},
        {"search dot",
         {.templateText = kExtToken, .searchText = u"."},
         {u"photo.jpg", u"readme"},
         {u"photojpg", u"readme"}},
        {"separator", {.templateText = u"x\\y"}, {u"photo.jpg"}, {u"y"}},
        {"separator before", {.templateText = u"x\\y", .startText = u"1"}, {u"photo.jpg"}, {u"y.1"}},
        {"separator after", {.templateText = u"x\\y", .startText = u"1", .position = kAfter}, {u"photo.jpg"}, {u"y1"}},
        {"wrap-around",
         {.templateText = kExtToken, .startText = u"2147483647", .position = kAfter},
         {u"a.b", u"a.b"},
         {u"a.b2147483647", u"a.b-2147483648"}},
        {"negative width",
         {.templateText = kExtToken, .startText = u"-2"},
         repeat(u"z.e", 3),
         {u"z.-2e", u"z.-1e", u"z.00e"}},
    };
    for (const ExtCase& c : cases) {
        const Names got = previewNames(c.originals, NamePart::Extension, c.inputs, PathStyle::Windows);
        EXPECT_EQ(got, c.expected) << c.what << ": got " << narrow(got);
    }
}

// Under the POSIX style an original name never changes under the initial inputs, whatever it holds.
TEST(Previews, PosixStyleKeepsOddNamesUnderInitialInputs) {
    // Backslash and colon are ordinary characters here, while the Windows rows above drop what
    // stands before them, as in "a:" plus "b.txt".
    const Names odd = {u"1:1 copy.png", u"a\\b.txt", u"C:x", u"\\\\", u"a:b\\c.d.e"};
    EXPECT_EQ(previewNames(odd, NamePart::BaseName, PageInputs::initial(NamePart::BaseName), PathStyle::Posix), odd);
    // "C:x" and the name made of two backslashes are left out because they have no dot, and the
    // extension inputs would add one.
    const Names withExt = {u"1:1 copy.png", u"a\\b.txt", u"a:b\\c.d.e"};
    EXPECT_EQ(previewNames(withExt, NamePart::Extension, PageInputs::initial(NamePart::Extension), PathStyle::Posix),
              withExt);
    // The slash does separate folders in the POSIX style, so "sub/" is dropped and only the last
    // part remains.
    EXPECT_EQ(previewNames({u"a.txt"}, NamePart::BaseName, {.templateText = u"sub/" + kToken}, PathStyle::Posix),
              Names{u"a.txt"});
}

}  // namespace
}  // namespace quill

namespace quill {
namespace {

// compute() skips splits whose outcome the inputs fix; on any input it must agree with the stages.
TEST(Previews, DirectWayAgreesWithTheStages) {
    // The fixed seed makes each run of a build draw the same inputs, so the round in a failure
    // message can be reached again.
    std::mt19937 rng(2024);
    // With so few characters, dots, separators, digits and search hits turn up often even in very
    // short texts. The last two lie outside ASCII.
    const std::u16string alphabet = u"ab.:/\\1-原名";
    const auto randomText = [&](size_t maxLength) {
        // Lengths run from 0 to maxLength inclusive, so empty names, templates and replacements
        // occur as well. The fill character is overwritten in the next line.
        std::u16string t(rng() % (maxLength + 1), u'a');
        for (char16_t& c : t) c = alphabet[rng() % alphabet.size()];
        return t;
    };
    // One start text of each kind: none, plain, negative, padded with zeros, and without digits.
    const std::u16string starts[] = {u"", u"1", u"-2", u"007", u"x"};
    for (int round = 0; round < 20000; ++round) {
        // Even rounds use the POSIX style and odd rounds the Windows style, so the reported round
        // also tells the style.
        const PathStyle style = round % 2 ? PathStyle::Windows : PathStyle::Posix;
        const NumberPosition position = rng() % 2 ? kBefore : kAfter;
        const std::u16string original = randomText(6);
        std::u16string templ = randomText(3);
        // About half the templates get a token, at any position including both ends. Either token
        // may be chosen whatever the part, so each part also meets the token of the other.
        if (rng() % 2) templ.insert(rng() % (templ.size() + 1), rng() % 2 ? kToken : kExtToken);
        // About a third of the templates lose their dots and slashes, which leaves them unable to
        // shift the extension or to cut off a folder part. The colon stays in, and it still
        // matters in the Windows style.
        if (rng() % 3 == 0) std::erase_if(templ, [](char16_t c) { return c == u'.' || c == u'/' || c == u'\\'; });
        const std::u16string start = starts[rng() % std::size(starts)];
        // At least half the rounds search for nothing, as the random text can be empty too.
        const std::u16string search = rng() % 2 ? randomText(2) : u"";
        const std::u16string replacement = randomText(2);
        // With the increment of 3 used below, index 11 lies 33 past the start: "-2" climbs through
        // zero to 31, and "1" outgrows its width of one digit.
        const size_t index = rng() % 12;

        for (NamePart part : {NamePart::BaseName, NamePart::Extension}) {
            // The inputs are given by position here, so their order has to follow the order of the
            // fields in PageInputs.
            NamePreview preview(part, {templ, start, u"3", position, search, replacement}, style);
            std::u16string direct, staged;
            preview.compute(original, index, direct);
            preview.computeStaged(original, index, staged);
            // ASSERT ends the test at the first difference, which keeps one broken rule from
            // filling the log with thousands of failures.
            ASSERT_EQ(direct, staged) << (part == NamePart::BaseName ? "base name" : "extension") << ", round "
                                      << round;
        }
    }
}

}  // namespace
}  // namespace quill
