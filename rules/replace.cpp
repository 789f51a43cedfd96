/*
 * Replaces exact text in two ways: by scanning on each call, or by cutting the text once and
 * filling the gaps repeatedly. Both loops cut at the same places, so their results agree.
 */
#include "rules/replace.h"

namespace quill {

void appendReplaced(std::u16string& out, std::u16string_view text, std::u16string_view search,
                    std::u16string_view replacement) {
    // An empty search must leave here: find would match at once and `from` would never advance, so
    // the loop would not end.
    if (search.empty()) {
        out.append(text);
        return;
    }
    size_t from = 0;
    for (size_t at = text.find(search); at != std::u16string_view::npos; at = text.find(search, from)) {
        out.append(text.substr(from, at - from)).append(replacement);
        // Resuming behind the match rules out overlaps: "aaa" with "aa" replaced by "b" gives
        // "ba".
        from = at + search.size();
    }
    out.append(text.substr(from));
}

std::u16string replaceAll(std::u16string_view text, std::u16string_view search, std::u16string_view replacement) {
    std::u16string out;
    appendReplaced(out, text, search, replacement);
    return out;
}

PresplitText::PresplitText(std::u16string_view text, std::u16string_view search) {
    if (search.empty()) {
        m_pieces.emplace_back(text);
        return;
    }
    size_t from = 0;
    for (size_t at = text.find(search); at != std::u16string_view::npos; at = text.find(search, from)) {
        m_pieces.emplace_back(text.substr(from, at - from));
        from = at + search.size();
    }
    m_pieces.emplace_back(text.substr(from));
}

// The constructor stores at least one piece, so front() is valid. "x#y#" cut at "#" holds "x", "y"
// and an empty piece; filling in "7" gives "x7y7".
void PresplitText::appendReplaced(std::u16string& out, std::u16string_view replacement) const {
    // Empty pieces (a template that begins or ends with the search text) are skipped: this runs per row.
    if (!m_pieces.front().empty()) out.append(m_pieces.front());
    for (size_t i = 1; i < m_pieces.size(); ++i) {
        out.append(replacement);
        if (!m_pieces[i].empty()) out.append(m_pieces[i]);
    }
}

}  // namespace quill
