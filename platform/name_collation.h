#pragma once

#include <memory>
#include <string>
#include <string_view>

namespace quill::platform {

// Orders names as the desktop's file manager does: digit runs by their value (IMG_2 before IMG_10),
// letter case ignored, Chinese by the locale's usual collation. Linux: ICU; Windows: the system's
// linguistic sort with digits as numbers.
class NameCollator {
public:
    // `locale` as a BCP 47 tag ("zh-CN"); empty for the user's own. A locale that names no language
    // (C, POSIX) collates as Chinese, the interface's language.
    explicit NameCollator(std::string_view locale = {});
    ~NameCollator();
    NameCollator(const NameCollator&) = delete;
    NameCollator& operator=(const NameCollator&) = delete;

    // Negative, zero or positive as `a` sorts before, with or after `b`.
    int compare(std::u16string_view a, std::u16string_view b) const;

    // Appends bytes whose plain byte order (memcmp, shorter first on a tie) is compare()'s order, so a
    // long list is sorted from keys made once per row.
    void appendSortKey(std::u16string_view name, std::string& out) const;

private:
    struct State;
    std::unique_ptr<State> m_state;
};

}  // namespace quill::platform
