#include <windows.h>

#include <string>

#include "platform/attributes.h"

namespace quill::platform {
namespace {

std::wstring widePath(std::u16string_view path) {
    std::wstring wide;
    wide.reserve(path.size());
    for (const char16_t c : path) wide.push_back(static_cast<wchar_t>(c));
    return wide;
}

}  // namespace

// The bits the word writes; those the shell may set besides them are carried over unchanged.
constexpr DWORD kWrittenBits =
    FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_ARCHIVE;
constexpr DWORD kKeptBits = FILE_ATTRIBUTE_TEMPORARY | FILE_ATTRIBUTE_OFFLINE | FILE_ATTRIBUTE_NOT_CONTENT_INDEXED;

std::optional<uint32_t> readAttributes(std::u16string_view path) {
    const DWORD word = ::GetFileAttributesW(widePath(path).c_str());
    if (word == INVALID_FILE_ATTRIBUTES) return std::nullopt;
    // "Normal" only says that no other bit is set, which a word of 0 says already.
    return static_cast<uint32_t>(word & ~FILE_ATTRIBUTE_NORMAL);
}

bool writeAttributes(std::u16string_view path, uint32_t word) {
    const std::wstring wide = widePath(path);
    const DWORD current = ::GetFileAttributesW(wide.c_str());
    if (current == INVALID_FILE_ATTRIBUTES) return false;
    DWORD next = (current & kKeptBits) | (static_cast<DWORD>(word) & kWrittenBits);
    if (next == 0) next = FILE_ATTRIBUTE_NORMAL;  // 0 would leave every bit as it is
    return ::SetFileAttributesW(wide.c_str(), next) != 0;
}

// Each file is reached by its full path here.
struct AttributeEditor::Folder {};

AttributeEditor::AttributeEditor() : m_folder(std::make_unique<Folder>()) {}
AttributeEditor::~AttributeEditor() = default;

std::optional<uint32_t> AttributeEditor::read(std::u16string_view folder, std::u16string_view name) {
    return readAttributes(std::u16string(folder).append(name));
}

bool AttributeEditor::change(std::u16string_view folder, std::u16string_view name, uint32_t set, uint32_t clear,
                             size_t) {
    const std::u16string path = std::u16string(folder).append(name);
    const auto word = readAttributes(path);
    return word && writeAttributes(path, (*word | set) & ~clear);
}

bool AttributeEditor::write(std::u16string_view folder, std::u16string_view name, uint32_t word, size_t) {
    return writeAttributes(std::u16string(folder).append(name), word);
}

// Every change is complete when it returns: the shell reads hidden from the file's own attributes.
std::vector<size_t> AttributeEditor::finish() { return {}; }

}  // namespace quill::platform
