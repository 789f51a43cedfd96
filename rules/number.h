#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace quill {

// Reads a number the way the C run-time's wide atol does: leading white space, one optional sign,
// decimal digits up to the first non-digit, clamped to the 32-bit range; no digits read as 0.
// Full-width digits count as digits and the ideographic space as white space, as Chinese input
// methods type them in full-width mode.
int32_t readNumber(std::u16string_view text);

// Appends `value` in decimal, at least `width` units long: zeros go between the sign and the digits,
// and a longer number is never cut ("%0*ld").
void appendNumberText(std::u16string& out, int32_t value, size_t width);

// Counter of row `index`: start + index * increment with 32-bit two's-complement wrap-around, the
// value reached by adding the increment once per row.
int32_t counterAt(int32_t start, int32_t increment, size_t index);

}  // namespace quill
