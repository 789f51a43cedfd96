#include <locale.h>
#include <wctype.h>

#include "platform/case_mapping.h"

namespace quill::platform {
namespace {

// The mapping must not follow the user's locale, so it comes from a locale of our own. C.UTF-8 carries
// the full Unicode simple mappings in glibc 2.35 and later; where no UTF-8 locale exists at all only
// ASCII letters change case.
locale_t caseLocale() {
    static const locale_t locale = [] {
        for (const char* name : {"C.UTF-8", "C.utf8", "en_US.UTF-8"}) {
            if (const locale_t l = ::newlocale(LC_CTYPE_MASK, name, locale_t{})) return l;
        }
        return locale_t{};
    }();
    return locale;
}

bool isSurrogate(char16_t unit) { return unit >= 0xD800 && unit <= 0xDFFF; }

// A mapping that would leave the basic plane or land on a surrogate is not taken: one unit in, one out.
char16_t mapped(char16_t unit, wint_t result) {
    if (result > 0xFFFF || isSurrogate(static_cast<char16_t>(result))) return unit;
    return static_cast<char16_t>(result);
}

}  // namespace

char16_t toUpper(char16_t unit) {
    if (unit < 0x80) return unit >= u'a' && unit <= u'z' ? static_cast<char16_t>(unit - 0x20) : unit;
    const locale_t locale = caseLocale();
    if (!locale || isSurrogate(unit)) return unit;
    return mapped(unit, ::towupper_l(unit, locale));
}

char16_t toLower(char16_t unit) {
    if (unit < 0x80) return unit >= u'A' && unit <= u'Z' ? static_cast<char16_t>(unit + 0x20) : unit;
    const locale_t locale = caseLocale();
    if (!locale || isSurrogate(unit)) return unit;
    return mapped(unit, ::towlower_l(unit, locale));
}

void makeUpper(std::u16string& text) {
    for (char16_t& unit : text) unit = toUpper(unit);
}

void makeLower(std::u16string& text) {
    for (char16_t& unit : text) unit = toLower(unit);
}

}  // namespace quill::platform
