#include <unicode/ucol.h>
#include <unicode/uloc.h>

#include <clocale>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/name_collation.h"

namespace quill::platform {
namespace {

// The collation locale the user's environment asks for, as POSIX spells it (zh_CN.UTF-8); ICU reads
// the part before the dot.
std::string userLocale() {
    for (const char* variable : {"LC_ALL", "LC_COLLATE", "LANG"}) {
        const char* value = std::getenv(variable);
        if (value && *value) return value;
    }
    return {};
}

std::string icuLocale(std::string_view requested) {
    std::string name(requested.empty() ? userLocale() : std::string(requested));
    name = name.substr(0, name.find_first_of(".@"));
    if (name.empty() || name == "C" || name == "POSIX") return "zh";
    return name;
}

const UChar* units(std::u16string_view text) { return reinterpret_cast<const UChar*>(text.data()); }
int32_t length(std::u16string_view text) { return static_cast<int32_t>(text.size()); }

}  // namespace

// The collator opens on first use: loading ICU's collation data costs the window a part of its start,
// and most windows never sort.
struct NameCollator::State {
    std::string locale;  // as ICU names it, read when the collator is made
    UCollator* collator = nullptr;

    UCollator* get() {
        if (collator) return collator;
        UErrorCode status = U_ZERO_ERROR;
        collator = ucol_open(locale.c_str(), &status);
        if (U_FAILURE(status)) {
            status = U_ZERO_ERROR;
            collator = ucol_open("", &status);  // the root collation: never fails in a sound ICU
        }
        status = U_ZERO_ERROR;
        // Secondary strength: accents count, case does not.
        ucol_setAttribute(collator, UCOL_STRENGTH, UCOL_SECONDARY, &status);
        ucol_setAttribute(collator, UCOL_NUMERIC_COLLATION, UCOL_ON, &status);
        return collator;
    }
};

NameCollator::NameCollator(std::string_view locale) : m_state(std::make_unique<State>()) {
    m_state->locale = icuLocale(locale);
}

NameCollator::~NameCollator() {
    if (m_state->collator) ucol_close(m_state->collator);
}

int NameCollator::compare(std::u16string_view a, std::u16string_view b) const {
    return static_cast<int>(ucol_strcoll(m_state->get(), units(a), length(a), units(b), length(b)));
}

void NameCollator::appendSortKey(std::u16string_view name, std::string& out) const {
    const size_t start = out.size();
    // Most names' keys fit in a few bytes per unit; a second call takes the exact size.
    out.resize(start + name.size() * 4 + 16);
    auto* buffer = reinterpret_cast<uint8_t*>(out.data() + start);
    auto capacity = static_cast<int32_t>(out.size() - start);
    UCollator* collator = m_state->get();
    int32_t needed = ucol_getSortKey(collator, units(name), length(name), buffer, capacity);
    if (needed > capacity) {
        out.resize(start + static_cast<size_t>(needed));
        buffer = reinterpret_cast<uint8_t*>(out.data() + start);
        needed = ucol_getSortKey(collator, units(name), length(name), buffer, needed);
    }
    // The key ends in a zero byte, which byte order needs no more than the key's length.
    out.resize(start + static_cast<size_t>(needed > 0 ? needed - 1 : 0));
}

}  // namespace quill::platform
