#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace quill::platform {

// The attribute word with the Windows bit values.
inline constexpr uint32_t kAttributeReadOnly = 0x1;
inline constexpr uint32_t kAttributeHidden = 0x2;
inline constexpr uint32_t kAttributeSystem = 0x4;
inline constexpr uint32_t kAttributeDirectory = 0x10;
inline constexpr uint32_t kAttributeArchive = 0x20;

// nullopt when the word cannot be read (the path does not exist, say).
std::optional<uint32_t> readAttributes(std::u16string_view path);

// Writes read-only, hidden, system and archive from `word`; the directory bit is never written.
// False when any part of the write failed.
bool writeAttributes(std::u16string_view path, uint32_t word);

}  // namespace quill::platform
