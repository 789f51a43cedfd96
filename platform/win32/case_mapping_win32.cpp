#include <windows.h>

#include "platform/case_mapping.h"

namespace quill::platform {
namespace {

bool isSurrogate(char16_t unit) { return unit >= 0xD800 && unit <= 0xDFFF; }

// The invariant locale gives the same mapping whatever the user's settings; linguistic casing is
// Unicode's simple mapping, where the default file-system casing leaves final sigma, dotless i, title
// case letters and capital sharp s alone. Each unit is mapped on its own so the length never changes.
char16_t mapUnit(char16_t unit, DWORD flags) {
    if (isSurrogate(unit)) return unit;
    WCHAR in = static_cast<WCHAR>(unit);
    WCHAR out = in;
    if (::LCMapStringEx(LOCALE_NAME_INVARIANT, flags, &in, 1, &out, 1, nullptr, nullptr, 0) != 1) return unit;
    return isSurrogate(static_cast<char16_t>(out)) ? unit : static_cast<char16_t>(out);
}

}  // namespace

char16_t toUpper(char16_t unit) { return mapUnit(unit, LCMAP_UPPERCASE | LCMAP_LINGUISTIC_CASING); }
char16_t toLower(char16_t unit) { return mapUnit(unit, LCMAP_LOWERCASE | LCMAP_LINGUISTIC_CASING); }

void makeUpper(std::u16string& text) {
    for (char16_t& unit : text) unit = toUpper(unit);
}

void makeLower(std::u16string& text) {
    for (char16_t& unit : text) unit = toLower(unit);
}

}  // namespace quill::platform
