#pragma once

#include <string_view>

namespace quill {

// The address as the help menu shows it: without "scheme://".
constexpr std::u16string_view withoutScheme(std::u16string_view address) {
    const size_t mark = address.find(u"://");
    return mark == std::u16string_view::npos ? address : address.substr(mark + 3);
}

}  // namespace quill
