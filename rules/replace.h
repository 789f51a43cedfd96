#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace quill {

// Appends `text` to `out` with every occurrence of `search` replaced by `replacement`: exact,
// case-sensitive, left to right, no overlap; inserted text is not searched again. An empty search
// copies the text unchanged.
void appendReplaced(std::u16string& out, std::u16string_view text, std::u16string_view search,
                    std::u16string_view replacement);

std::u16string replaceAll(std::u16string_view text, std::u16string_view search, std::u16string_view replacement);

// A fixed text cut once at every occurrence of `search`, so that putting a different replacement in
// for each row costs only the copies. Gives what appendReplaced(out, text, search, r) gives.
class PresplitText {
public:
    PresplitText(std::u16string_view text, std::u16string_view search);

    void appendReplaced(std::u16string& out, std::u16string_view replacement) const;

private:
    std::vector<std::u16string> m_pieces;  // one more piece than there are occurrences
};

}  // namespace quill
