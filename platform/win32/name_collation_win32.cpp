#include <windows.h>

#include <vector>

#include "platform/name_collation.h"

namespace quill::platform {
namespace {

// Digits by value and case ignored, as the shell's lists sort.
constexpr DWORD kFlags = SORT_DIGITSASNUMBERS | LINGUISTIC_IGNORECASE;

const WCHAR* units(std::u16string_view text) { return reinterpret_cast<const WCHAR*>(text.data()); }
int length(std::u16string_view text) { return static_cast<int>(text.size()); }

}  // namespace

struct NameCollator::State {
    std::wstring locale;  // empty: the user's
    const WCHAR* name() const { return locale.empty() ? LOCALE_NAME_USER_DEFAULT : locale.c_str(); }
};

NameCollator::NameCollator(std::string_view locale) : m_state(std::make_unique<State>()) {
    m_state->locale.assign(locale.begin(), locale.end());
}

NameCollator::~NameCollator() = default;

int NameCollator::compare(std::u16string_view a, std::u16string_view b) const {
    const int result =
        ::CompareStringEx(m_state->name(), kFlags, units(a), length(a), units(b), length(b), nullptr, nullptr, 0);
    if (result == 0) return a.compare(b);  // an unknown locale: ordinal, still a total order
    return result - CSTR_EQUAL;
}

void NameCollator::appendSortKey(std::u16string_view name, std::string& out) const {
    const DWORD flags = LCMAP_SORTKEY | kFlags;
    const int needed =
        ::LCMapStringEx(m_state->name(), flags, units(name), length(name), nullptr, 0, nullptr, nullptr, 0);
    if (needed <= 0) {
        // Ordinal units, high byte first, so byte order is still a total order.
        for (const char16_t unit : name) {
            out.push_back(static_cast<char>(unit >> 8));
            out.push_back(static_cast<char>(unit & 0xFF));
        }
        return;
    }
    const size_t start = out.size();
    out.resize(start + static_cast<size_t>(needed));
    ::LCMapStringEx(m_state->name(), flags, units(name), length(name), reinterpret_cast<LPWSTR>(out.data() + start),
                    needed, nullptr, nullptr, 0);
    // The key ends in a zero byte, which byte order needs no more than the key's length.
    if (out.size() > start && out.back() == '\0') out.pop_back();
}

}  // namespace quill::platform
