#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace quill::platform {

// POSIX file names are bytes. Valid UTF-8 decodes as usual; every byte that is not part of a valid
// sequence (overlong forms, encoded surrogates, code points past U+10FFFF and truncated sequences
// included) becomes the lone surrogate U+DC80 + byte, and encoding maps it back, so a name read from
// disk and written back is byte for byte the same.
std::u16string decodeFileName(std::string_view bytes);

// The same into `out`, replacing its text and reusing its storage: for loops over many names.
void decodeFileName(std::string_view bytes, std::u16string& out);

// Appends one code point (below U+110000) as UTF-8.
void appendUtf8(std::string& out, uint32_t codePoint);

// Fails only for text that no byte string decodes to: a lone surrogate other than U+DC80..U+DCFF.
std::optional<std::string> encodeFileName(std::u16string_view name);

// Appends the bytes of `name` straight to `out`; false, with `out` as it was, where encodeFileName()
// fails.
bool appendFileName(std::string& out, std::u16string_view name);

}  // namespace quill::platform
