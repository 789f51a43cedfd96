#pragma once

#include <string>

namespace quill::platform {

// Unicode simple case mapping of one UTF-16 unit, the same in every locale. Units without case and
// surrogates map to themselves, so a string's length never changes.
char16_t toUpper(char16_t unit);
char16_t toLower(char16_t unit);

void makeUpper(std::u16string& text);
void makeLower(std::u16string& text);

}  // namespace quill::platform
