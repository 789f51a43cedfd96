#include <windows.h>

#include "platform/case_mapping.h"

namespace quill::platform {
namespace {

bool isSurrogate(char16_t unit) { return unit >= 0xD800 && unit <= 0xDFFF; }

// The invariant locale gives the same simple mapping whatever the user's settings; each unit is mapped
// on its own so the length never changes.
char16_t mapUnit(char16_t unit, DWORD flags) {
    if (isSurrogate(unit)) return unit;
    WCHAR in = static_cast<WCHAR>(unit);
    WCHAR out = in;
    if (::LCMapStringEx(LOCALE_NAME_INVARIANT, flags, &in, 1, &out, 1, nullptr, nullptr, 0) != 1) return unit;
    return isSurrogate(static_cast<char16_t>(out)) ? unit : static_cast<char16_t>(out);
}

}  // namespace

char16_t toUpper(char16_t unit) { return mapUnit(unit, LCMAP_UPPERCASE); }
char16_t toLower(char16_t unit) { return mapUnit(unit, LCMAP_LOWERCASE); }

void makeUpper(std::u16string& text) {
    for (char16_t& unit : text) unit = toUpper(unit);
}

void makeLower(std::u16string& text) {
    for (char16_t& unit : text) unit = toLower(unit);
}

}  // namespace quill::platform
