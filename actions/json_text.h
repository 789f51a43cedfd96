#pragma once

#include <string>
#include <string_view>

namespace quill {

// Appends a JSON string literal: UTF-8, with '"', '\\' and control characters escaped, and every
// surrogate that is not half of a pair written as a \\u escape, so the undecodable byte b of a name
// reads \\udcXX (XX = b) and the text stays valid JSON.
void appendJsonString(std::string& out, std::u16string_view text);

}  // namespace quill
