// libFuzzer target for the name rules and the file-name encoding. The input is cut into six texts
// (original name, template, start value, increment, search, replacement); every preview must agree
// with its staged form, the initial inputs must give every name back, and bytes must round-trip.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/file_name_encoding.h"
#include "rules/name_rules.h"

namespace {

void check(bool ok) {
    if (!ok) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace quill;
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    const auto encoded = platform::encodeFileName(platform::decodeFileName(bytes));
    check(encoded && *encoded == bytes);

    // Fields are separated by 0xFF bytes; each decodes as UTF-16 units, two bytes at a time.
    std::vector<std::u16string> fields(1);
    for (size_t i = 0; i < size; ++i) {
        if (data[i] == 0xFF) {
            fields.emplace_back();
        } else if (i + 1 < size && data[i + 1] != 0xFF) {
            fields.back().push_back(static_cast<char16_t>(data[i] | (data[i + 1] << 8)));
            ++i;
        } else {
            fields.back().push_back(static_cast<char16_t>(data[i]));
        }
    }
    fields.resize(6);
    const auto position = size % 2 ? NumberPosition::After : NumberPosition::Before;

    for (PathStyle style : {PathStyle::Windows, PathStyle::Posix}) {
        std::u16string direct, staged;
        for (NamePart part : {NamePart::BaseName, NamePart::Extension}) {
            NamePreview preview(part, {fields[1], fields[2], fields[3], position, fields[4], fields[5]}, style);
            preview.compute(fields[0], size % 7, direct);
            preview.computeStaged(fields[0], size % 7, staged);
            check(direct == staged);
        }
    }
    // A name read from a POSIX folder never holds '/'; the initial inputs give it back unchanged.
    if (fields[0].find(u'/') == std::u16string::npos) {
        NamePreview initial(NamePart::BaseName, PageInputs::initial(NamePart::BaseName), PathStyle::Posix);
        std::u16string out;
        initial.compute(fields[0], 0, out);
        check(out == fields[0]);
    }
    return 0;
}
