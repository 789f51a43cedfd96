/*
 * Writes UTF-16 text as a JSON string literal in UTF-8, appending to the caller's buffer. The loop
 * alternates between runs of plain units, encoded in one call, and single units that need an
 * escape or surrogate handling.
 */
#include "actions/json_text.h"

#include "platform/file_name_encoding.h"

namespace quill {
namespace {

bool isHigh(char16_t c) { return c >= 0xD800 && c <= 0xDBFF; }
bool isLow(char16_t c) { return c >= 0xDC00 && c <= 0xDFFF; }

// Units that stand for themselves in a JSON string: no quote, backslash, control or surrogate.
bool isPlainJsonUnit(char16_t c) { return c >= 0x20 && c != u'"' && c != u'\\' && (c < 0xD800 || c > 0xDFFF); }

void appendEscape(std::string& out, char16_t unit) {
    static constexpr char kHex[] = "0123456789abcdef";
    out.append("\\u");
    // Four hex digits, highest first: 0xDC80 gives shifts 12, 8, 4 and 0 and the digits d, c, 8,
    // 0.
    for (int shift = 12; shift >= 0; shift -= 4) out.push_back(kHex[(unit >> shift) & 0xF]);
}

}  // namespace

void appendJsonString(std::string& out, std::u16string_view text) {
    out.push_back('"');
    for (size_t i = 0; i < text.size(); ++i) {
        // A run of plain units is encoded in one piece; without surrogates the file-name encoding is
        // plain UTF-8.
        size_t plain = i;
        while (plain < text.size() && isPlainJsonUnit(text[plain])) ++plain;
        if (plain > i) {
            platform::appendFileName(out, text.substr(i, plain - i));
            // The run reached the end of the text, so there is no unit left to read at
            // text[plain].
            if (plain == text.size()) break;
            i = plain;
        }
        const char16_t c = text[i];
        // Each continue goes on with the outer loop, past the general handling below.
        switch (c) {
            case u'"': out.append("\\\""); continue;
            case u'\\': out.append("\\\\"); continue;
            case u'\n': out.append("\\n"); continue;
            case u'\r': out.append("\\r"); continue;
            case u'\t': out.append("\\t"); continue;
            case u'\b': out.append("\\b"); continue;
            case u'\f': out.append("\\f"); continue;
            default: break;
        }
        if (c < 0x20) {
            appendEscape(out, c);
        } else if (isHigh(c) && i + 1 < text.size() && isLow(text[i + 1])) {
            // Each half carries ten bits: D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 =
            // 0x1F600. The extra step of i then passes over the low half, which would otherwise be
            // escaped as a lone surrogate.
            platform::appendUtf8(out, 0x10000 + ((uint32_t{c} - 0xD800) << 10) + (uint32_t{text[i + 1]} - 0xDC00));
            ++i;
        } else if (isHigh(c) || isLow(c)) {
            appendEscape(out, c);
        } else {
            platform::appendUtf8(out, c);
        }
    }
    out.push_back('"');
}

}  // namespace quill
