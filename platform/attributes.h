#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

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
// name. Each folder is held as the rename run holds it: opened once by its path, its files then found
// within that descriptor, and a cell opened again must lead to the folder it led to first, or its
// files fail. Each file is opened once, from its folder's descriptor, without following a link, and is
// read and written through that descriptor: a link swapped in for a listed file or folder never lets
// a change land outside the list.
//
// On POSIX a file also counts as hidden while its folder's ".hidden" lists it (the list file managers
// read); changing hidden lists or unlists the name there as well, in one write per folder when the
// editor finishes (or must close the folder), never by renaming the file.
class AttributeEditor {
public:
    AttributeEditor();
    ~AttributeEditor();
    AttributeEditor(const AttributeEditor&) = delete;
    AttributeEditor& operator=(const AttributeEditor&) = delete;

    std::optional<uint32_t> read(std::u16string_view folder, std::u16string_view name);

    // Sets the bits of `set` and clears those of `clear` (read-only, hidden, system, archive), carrying
    // every other bit through: one read and, where something changes, one write. False when the word
    // cannot be read or the write failed. `row` names the change in finish()'s answer.
    bool change(std::u16string_view folder, std::u16string_view name, uint32_t set, uint32_t clear, size_t row = 0);

    // As writeAttributes(), for a file given as folder and name.
    bool write(std::u16string_view folder, std::u16string_view name, uint32_t word, size_t row = 0);

    // Writes what waits per folder and gives the rows of the changes that reported success but whose
    // folder's part then failed. Changes after it start afresh.
    std::vector<size_t> finish();

private:
    struct Folder;
    std::unique_ptr<Folder> m_folder;
};

}  // namespace quill::platform
