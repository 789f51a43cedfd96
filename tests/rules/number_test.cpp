/*
 * Pins down the text and number rules: reading a number, writing it padded, counting with
 * wrap-around, and replacing text. Most cases sit in tables of input and expected result, run one
 * by one without shared state. Replacement is checked along two paths, the direct call and text
 * split beforehand, which must agree.
 */
#include <gtest/gtest.h>

#include "rules/number.h"
#include "rules/replace.h"

namespace quill {
namespace {

// Leading white space is skipped, one ASCII sign may follow, and digits are read up to the first
// other character. Without a digit there the result is 0, so "+-5" gives 0, and values outside the
// int32_t range stop at its nearest end.
TEST(Number, ReadsLikeTheRunTime) {
    const struct {
        std::u16string_view text;
        int32_t value;
    } cases[] = {
        {u"", 0},
        {u"abc", 0},
        {u"12x", 12},
        {u"  \t-7", -7},
        {u"+5", 5},
        {u"+-5", 0},
        {u"- 5", 0},
        {u"001", 1},
        {u"2147483647", 2147483647},
        {u"2147483648", 2147483647},
        {u"99999999999", 2147483647},
        {u"-2147483648", -2147483648},
        {u"-99999999999999999999", -2147483648},
        {u"1,000", 1},
        {u"\uFF11\uFF12", 12},   // full-width digits
        {u"\u3000\uFF0D3", 0},   // a full-width minus is no sign
        {u"\u3000-\uFF13", -3},  // ideographic space, then a sign
        {u"٣", 0},               // other decimal digits are not read
    };
    for (const auto& c : cases) {
        EXPECT_EQ(readNumber(c.text), c.value) << std::string(c.text.begin(), c.text.end());
    }
}

// The width counts the minus sign, and zeros go between sign and digits: -1 at width 4 is "-001".
TEST(Number, TextHasAtLeastWidthUnitsAndIsNeverCut) {
    const struct {
        int32_t value;
        size_t width;
        std::u16string_view text;
    } cases[] = {
        {1, 3, u"001"},
        {10, 3, u"010"},
        {8, 1, u"8"},
        {10, 1, u"10"},
        {-2, 2, u"-2"},
        {0, 2, u"00"},
        {-1, 4, u"-001"},
        {2147483647, 11, u"02147483647"},
        {-2147483648, 1, u"-2147483648"},
        {7, 0, u"7"},
    };
    for (const auto& c : cases) {
        std::u16string out = u"x";  // appended behind what is there
        appendNumberText(out, c.value, c.width);
        EXPECT_EQ(out, u"x" + std::u16string(c.text)) << c.value;
    }
    // Widths a typed start text can give, however long.
    for (const size_t width : {62u, 63u, 64u, 65u, 200u}) {
        std::u16string out;
        appendNumberText(out, 42, width);
        // At width 62 this means 60 zeros before 42; the negative case below has 59, as the sign
        // takes one unit.
        EXPECT_EQ(out, std::u16string(width - 2, u'0') + u"42") << width;
        out.clear();
        appendNumberText(out, -42, width);
        EXPECT_EQ(out, u"-" + std::u16string(width - 3, u'0') + u"42") << width;
    }
}

TEST(Number, CounterWrapsAround) {
    EXPECT_EQ(counterAt(2147483647, 1, 1), -2147483648);
    // Start plus step times position: 5 + (-1) * 2 = 3.
    EXPECT_EQ(counterAt(5, -1, 2), 3);
    EXPECT_EQ(counterAt(0, 5, 3), 15);
    EXPECT_EQ(counterAt(-2147483648, -1, 1), 2147483647);
}

TEST(Replace, LeftToRightWithoutOverlap) {
    const struct {
        std::u16string_view text, search, replacement, result;
    } cases[] = {
        {u"aaaa", u"aa", u"a", u"aa"},
        {u"aaa", u"aa", u"b", u"ba"},
        {u"abc", u"b", u"bb", u"abbc"},  // inserted text is not searched again
        {u"abc", u"", u"x", u"abc"},     // empty search changes nothing
        {u"a.b.c", u".", u"", u"abc"},   // empty replacement deletes
        {u"Abc", u"a", u"x", u"Abc"},    // case-sensitive
        {u"原文件名原文件名", u"原文件名", u"ab", u"abab"},
        {u"", u"a", u"b", u""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(replaceAll(c.text, c.search, c.replacement), c.result);
        std::u16string presplit;
        // The search text is fixed when splitting and the replacement comes later; an empty search
        // must leave the text unchanged here too.
        PresplitText(c.text, c.search).appendReplaced(presplit, c.replacement);
        EXPECT_EQ(presplit, c.result);
    }
}

}  // namespace
}  // namespace quill
