/*
 * Turns typed text into a 32-bit start or step, works out a row's counter from the two, and writes
 * that counter as zero-padded decimal text. Reading clamps values that are too large, while
 * counting wraps around. The functions share no state, so a row's number depends on its index
 * alone.
 */
#include "rules/number.h"

#include <limits>

namespace quill {
namespace {

bool isSpace(char16_t c) { return c == u' ' || (c >= u'\t' && c <= u'\r') || c == u'\u3000'; }

int digitValue(char16_t c) {
    if (c >= u'0' && c <= u'9') return c - u'0';
    if (c >= u'\uFF10' && c <= u'\uFF19') return c - u'\uFF10';
    return -1;
}

}  // namespace

int32_t readNumber(std::u16string_view text) {
    size_t i = 0;
    while (i < text.size() && isSpace(text[i])) ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == u'+' || text[i] == u'-')) {
        negative = text[i] == u'-';
        ++i;
    }
    // Accumulate the magnitude in 64 bits and stop growing once it is past every 32-bit limit.
    constexpr int64_t kCap = int64_t{std::numeric_limits<int32_t>::max()} + 1;
    int64_t magnitude = 0;
    for (; i < text.size(); ++i) {
        const int d = digitValue(text[i]);
        if (d < 0) break;
        // The test comes before the multiplication, so a magnitude of at most 2147483648 may still
        // take one more digit. That stays near 21 billion, far inside 64 bits, and later digits
        // are consumed without changing anything.
        if (magnitude <= kCap) magnitude = magnitude * 10 + d;
    }
    if (negative) {
        return magnitude >= kCap ? std::numeric_limits<int32_t>::min() : static_cast<int32_t>(-magnitude);
    }
    return magnitude >= kCap ? std::numeric_limits<int32_t>::max() : static_cast<int32_t>(magnitude);
}

void appendNumberText(std::u16string& out, int32_t value, size_t width) {
    // Written back to front into one buffer, zeros and sign too where they fit, and appended in one
    // piece: this runs once per row.
    constexpr size_t kRoom = 64;
    char16_t text[kRoom];
    char16_t* const end = text + kRoom;
    char16_t* first = end;
    // Negating in unsigned arithmetic also handles the lowest value: -2147483648 gives 2147483648,
    // which an int32_t cannot hold.
    uint32_t magnitude = value < 0 ? 0u - static_cast<uint32_t>(value) : static_cast<uint32_t>(value);
    do {
        *--first = static_cast<char16_t>(u'0' + magnitude % 10);
        magnitude /= 10;
    } while (magnitude != 0);

    const auto digits = static_cast<size_t>(end - first);
    const size_t length = digits + (value < 0 ? 1 : 0);
    // The sign counts towards the width: -5 at width 4 has length 2 and gets two zeros, giving
    // "-005".
    const size_t zeros = width > length ? width - length : 0;
    if (zeros < kRoom - length) {
        for (size_t k = 0; k < zeros; ++k) *--first = u'0';
        if (value < 0) *--first = u'-';
        out.append(first, static_cast<size_t>(end - first));
        return;
    }
    if (value < 0) out.push_back(u'-');
    out.append(zeros, u'0');
    out.append(first, digits);
}

int32_t counterAt(int32_t start, int32_t increment, size_t index) {
    // Unsigned arithmetic makes the wrap-around well defined. Cutting the index to 32 bits loses
    // nothing, since the sum is taken modulo 2^32 anyway.
    const uint32_t value =
        static_cast<uint32_t>(start) + static_cast<uint32_t>(increment) * static_cast<uint32_t>(index);
    return static_cast<int32_t>(value);
}

}  // namespace quill
