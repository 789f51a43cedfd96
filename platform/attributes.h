#pragma once

#include <cstdint>
#include <memory>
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

// Reads and changes the words of many files, given as a folder cell (ending in its separator) and a
// name. Each file is opened once, from a descriptor of its folder, without following a link, and is
// read and written through that descriptor: a link swapped in for a listed file never lets a change
// land on the link's target. The folder's descriptor and file system are looked up once for a run of
// files in the same folder.
class AttributeEditor {
public:
    AttributeEditor();
    ~AttributeEditor();
    AttributeEditor(const AttributeEditor&) = delete;
    AttributeEditor& operator=(const AttributeEditor&) = delete;

    std::optional<uint32_t> read(std::u16string_view folder, std::u16string_view name);

    // Sets the bits of `set` and clears those of `clear` (read-only, hidden, system, archive), carrying
    // every other bit through: one read and, where something changes, one write. False when the word
    // cannot be read or the write failed.
    bool change(std::u16string_view folder, std::u16string_view name, uint32_t set, uint32_t clear);

    // As writeAttributes(), for a file given as folder and name.
    bool write(std::u16string_view folder, std::u16string_view name, uint32_t word);

private:
    struct Folder;
    std::unique_ptr<Folder> m_folder;
};

}  // namespace quill::platform
