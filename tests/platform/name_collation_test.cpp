// One table of name pairs, run here through ICU and under Wine through the system's linguistic sort:
// both must order names as the desktop's file manager does.
#include <gtest/gtest.h>

#include <string>

#include "platform/name_collation.h"

namespace quill::platform {
namespace {

int sign(int value) { return (value > 0) - (value < 0); }

int keyOrder(const NameCollator& collator, std::u16string_view a, std::u16string_view b) {
    std::string ka, kb;
    collator.appendSortKey(a, ka);
    collator.appendSortKey(b, kb);
    return sign(ka.compare(kb));
}

TEST(NameCollation, OrdersAsTheFileManager) {
    const struct {
        const char* what;
        std::u16string_view a, b;
        int order;  // -1: a first, 0: tie, +1: b first
    } cases[] = {
        {"digits by value", u"IMG_2.jpg", u"IMG_10.jpg", -1},
        {"digits by value, longer runs", u"file99", u"file100", -1},
        {"digits by value at the start", u"9 b.txt", u"10 a.txt", -1},
        {"equal numbers: the rest decides", u"IMG_10a", u"IMG_10b", -1},
        {"digits before letters", u"2.txt", u"a.txt", -1},
        {"case ignored", u"Photo.JPG", u"photo.jpg", 0},
        {"case ignored in the order", u"apple", u"Banana", -1},
        {"case ignored in the order, reversed", u"Zebra", u"apple", +1},
        {"shorter prefix first", u"abc", u"abcd", -1},
        {"Chinese by pinyin: an before bei", u"安.txt", u"北京.txt", -1},
        {"Chinese by pinyin: bei before shang", u"北京", u"上海", -1},
        {"Chinese by pinyin: shang before zhong", u"上海", u"中文", -1},
        {"Chinese with numbers", u"照片2", u"照片10", -1},
        {"same name", u"a.txt", u"a.txt", 0},
        {"empty first", u"", u"a", -1},
    };
    const NameCollator collator("zh-CN");
    for (const auto& c : cases) {
        EXPECT_EQ(sign(collator.compare(c.a, c.b)), c.order) << c.what;
        EXPECT_EQ(sign(collator.compare(c.b, c.a)), -c.order) << c.what << " (swapped)";
        EXPECT_EQ(keyOrder(collator, c.a, c.b), c.order) << c.what << " (sort keys)";
    }
}

TEST(NameCollation, UserLocaleStillSortsDigitsByValue) {
    const NameCollator collator;
    EXPECT_LT(collator.compare(u"IMG_2", u"IMG_10"), 0);
    EXPECT_EQ(collator.compare(u"ABC", u"abc"), 0);
    EXPECT_EQ(keyOrder(collator, u"IMG_2", u"IMG_10"), -1);
}

TEST(NameCollation, UndecodableBytesStillOrder) {
    // A POSIX name with bytes that are not UTF-8 holds lone surrogates (U+DC80 + byte).
    const std::u16string odd = {u'a', char16_t(0xDCFF), u'b'};
    const NameCollator collator("zh-CN");
    const int forward = sign(collator.compare(odd, u"ab"));
    EXPECT_EQ(sign(collator.compare(u"ab", odd)), -forward);
    EXPECT_EQ(keyOrder(collator, odd, u"ab"), forward);
}

}  // namespace
}  // namespace quill::platform
