#pragma once

#include <string>
#include <string_view>

namespace quill {

// Appends `text` to `out` with every occurrence of `search` replaced by `replacement`: exact,
// case-sensitive, left to right, no overlap; inserted text is not searched again. An empty search
// copies the text unchanged.
void appendReplaced(std::u16string& out, std::u16string_view text, std::u16string_view search,
                    std::u16string_view replacement);

std::u16string replaceAll(std::u16string_view text, std::u16string_view search,
                          std::u16string_view replacement);

}  // namespace quill
