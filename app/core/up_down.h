#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace quill {

// The position of an up-down attached to a text field. A step starts from the number the field holds
// when its whole text reads as one within the range, else from the last position; it stops at the
// ends instead of wrapping, and the field gets the position as plain decimal text (no grouping, so
// the text reads back as the same number).
class UpDown {
public:
    static constexpr int kLower = -32767;
    static constexpr int kUpper = 32767;

    int position() const { return m_position; }
    void setPosition(int position);

    // The text to write into the field after a step of `delta`, or nothing when the field already
    // shows it.
    std::optional<std::u16string> step(std::u16string_view fieldText, int delta);

    // The field's text as a position: optional blanks, an optional sign, decimal digits, in range.
    static std::optional<int> readField(std::u16string_view text);

private:
    int m_position = 1;
};

}  // namespace quill
