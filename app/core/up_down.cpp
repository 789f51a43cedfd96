/*
 * Steps the number a text field holds, falling back on the last stored position when the text does
 * not read as one in range.
 */
#include "app/core/up_down.h"

#include <algorithm>

namespace quill {

void UpDown::setPosition(int position) { m_position = std::clamp(position, kLower, kUpper); }

std::optional<int> UpDown::readField(std::u16string_view text) {
    auto blank = [](char16_t c) { return c == u' ' || c == u'\t'; };
    while (!text.empty() && blank(text.front())) text.remove_prefix(1);
    while (!text.empty() && blank(text.back())) text.remove_suffix(1);
    bool negative = false;
    if (!text.empty() && (text.front() == u'+' || text.front() == u'-')) {
        negative = text.front() == u'-';
        text.remove_prefix(1);
    }
    // Blank text or a lone sign is no number, not zero.
    if (text.empty()) return std::nullopt;
    long long value = 0;
    for (char16_t c : text) {
        if (c < u'0' || c > u'9') return std::nullopt;
        value = value * 10 + (c - u'0');
        // Checked per digit so that a long digit string cannot overflow; 32768 still passes here,
        // and the range check below refuses it with either sign.
        if (value > kUpper + 1LL) return std::nullopt;
    }
    if (negative) value = -value;
    if (value < kLower || value > kUpper) return std::nullopt;
    return static_cast<int>(value);
}

std::optional<std::u16string> UpDown::step(std::u16string_view fieldText, int delta) {
    const int from = readField(fieldText).value_or(m_position);
    setPosition(from + delta);
    std::u16string text;
    for (char c : std::to_string(m_position)) text.push_back(static_cast<char16_t>(c));
    // Compared with the untrimmed text: a step up from "32767" writes nothing, while "+32767"
    // becomes "32767".
    if (text == fieldText) return std::nullopt;
    return text;
}

}  // namespace quill
