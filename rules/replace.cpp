#include "rules/replace.h"

namespace quill {

void appendReplaced(std::u16string& out, std::u16string_view text, std::u16string_view search,
                    std::u16string_view replacement) {
    if (search.empty()) {
        out.append(text);
        return;
    }
    size_t from = 0;
    for (size_t at = text.find(search); at != std::u16string_view::npos; at = text.find(search, from)) {
        out.append(text.substr(from, at - from)).append(replacement);
        from = at + search.size();
    }
    out.append(text.substr(from));
}

std::u16string replaceAll(std::u16string_view text, std::u16string_view search,
                          std::u16string_view replacement) {
    std::u16string out;
    appendReplaced(out, text, search, replacement);
    return out;
}

}  // namespace quill
