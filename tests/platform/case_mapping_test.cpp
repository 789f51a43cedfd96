/*
 * Checks upper and lower case mapping of UTF-16 text, first unit by unit from a table and then on
 * whole strings changed in place. A character whose other case does not fit in one unit stays as
 * it is, so a string keeps its length.
 */
#include <gtest/gtest.h>

#include <clocale>
#include <string>

#include "platform/case_mapping.h"

namespace quill::platform {
namespace {

TEST(CaseMapping, SimpleMappingPerUnit) {
    const struct {
        const char* what;
        char16_t unit, upper, lower;
    } cases[] = {
        {"ASCII", u'a', u'A', u'a'},
        {"ASCII capital", u'Q', u'Q', u'q'},
        {"digit", u'7', u'7', u'7'},
        {"Latin-1", u'é', u'É', u'é'},
        {"sharp s has no single-unit capital", u'ß', u'ß', u'ß'},
        {"capital sharp s", u'ẞ', u'ẞ', u'ß'},
        {"Greek sigma", u'σ', u'Σ', u'σ'},
        {"Greek final sigma", u'ς', u'Σ', u'ς'},
        {"Cyrillic", u'д', u'Д', u'д'},
        {"full-width", u'ａ', u'Ａ', u'ａ'},
        {"full-width capital", u'Ｚ', u'Ｚ', u'ｚ'},
        {"dotless i", u'ı', u'I', u'ı'},
        {"dotted capital I", u'İ', u'İ', u'i'},
        {"title case", u'ǅ', u'Ǆ', u'ǆ'},
        {"Chinese", u'照', u'照', u'照'},
        {"high surrogate", u'\xD801', u'\xD801', u'\xD801'},
        {"escaped byte", u'\xDCE9', u'\xDCE9', u'\xDCE9'},
    };
    for (const char* locale : {"C", "C.UTF-8"}) {  // the process locale plays no part
        std::setlocale(LC_ALL, locale);
        // Both directions start from the same unit, because mapping is not reversible: ẞ goes down
        // to ß, and ß has no capital to go back to.
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(locale) + ": " + c.what);
            EXPECT_EQ(toUpper(c.unit), c.upper);
            EXPECT_EQ(toLower(c.unit), c.lower);
        }
    }
    // The locale belongs to the whole process, and later tests would inherit it.
    std::setlocale(LC_ALL, "C");
}

TEST(CaseMapping, StringsKeepTheirLength) {
    // U+10428 DESERET SMALL LETTER LONG I has a capital, but only as a pair: it stays.
    std::u16string text = u"Straße \U00010428 Ωmega ｆｕｌｌ 照片";
    makeUpper(text);
    EXPECT_EQ(text, u"STRAßE \U00010428 ΩMEGA ＦＵＬＬ 照片");
    // This starts from the upper-cased text, so the first S comes back as s.
    makeLower(text);
    EXPECT_EQ(text, u"straße \U00010428 ωmega ｆｕｌｌ 照片");
}

}  // namespace
}  // namespace quill::platform
