#include "platform/file_system.h"

namespace quill::platform {
namespace {

// The length of a name in the file system's unit. Lone surrogates U+DC80 to U+DCFF stand for one
// byte each (the POSIX escape of bytes that are not UTF-8).
size_t nameLength(std::u16string_view name, FileSystemDescription::LengthUnit unit) {
    if (unit == FileSystemDescription::LengthUnit::Utf16Units) return name.size();
    size_t bytes = 0;
    for (size_t i = 0; i < name.size(); ++i) {
        const char16_t c = name[i];
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < name.size() && name[i + 1] >= 0xDC00 && name[i + 1] <= 0xDFFF) {
            bytes += 4;
            ++i;
        } else {
            bytes += c < 0x80 ? 1 : c < 0x800 ? 2 : (c >= 0xDC80 && c <= 0xDCFF) ? 1 : 3;
        }
    }
    return bytes;
}

}  // namespace

RenameOutcome nameRefusal(const FileSystemDescription& fs, std::u16string_view name) {
    for (const char16_t c : name) {
        if ((fs.refusesControlCharacters && c < 0x20) || (fs.asciiOnly && c >= 0x80) ||
            fs.refusedCharacters.find(c) != std::u16string::npos) {
            return RenameOutcome::InvalidName;
        }
    }
    // No unit takes more than three bytes but a pair, which is two units.
    if (name.size() * 3 <= fs.maxNameLength || nameLength(name, fs.nameLengthUnit) <= fs.maxNameLength) {
        return RenameOutcome::Ok;
    }
    return fs.longNameIsInvalid ? RenameOutcome::InvalidName : RenameOutcome::Unknown;
}

}  // namespace quill::platform
