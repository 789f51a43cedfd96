#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "rules/name_split.h"
#include "rules/replace.h"

namespace quill {

inline constexpr std::u16string_view kOriginalNameToken = u"原文件名";
inline constexpr std::u16string_view kOriginalExtensionToken = u"原扩展名";

// The part of a name a page changes: the file-name page the base name, the extension page the
// extension. The other part is carried through.
enum class NamePart { BaseName, Extension };

// The token that stands, in a page's template, for the original text of the part the page changes.
constexpr std::u16string_view originalToken(NamePart part) {
    return part == NamePart::BaseName ? kOriginalNameToken : kOriginalExtensionToken;
}

enum class NumberPosition { Before, After };

// The inputs of the file-name or the extension page, as the user typed them; nothing is validated.
struct PageInputs {
    std::u16string templateText{};
    std::u16string startText{};
    std::u16string incrementText{u"1"};
    NumberPosition position = NumberPosition::Before;
    std::u16string searchText{};
    std::u16string replacementText{};

    // The values a page starts with: its token alone as the template, which reproduces every name.
    static PageInputs initial(NamePart part) { return {.templateText = std::u16string(originalToken(part))}; }
};

// Numbering derived from a page's start and increment texts: on when the start text is not empty,
// width = its length in UTF-16 units, the increment read only when numbering is on.
struct Numbering {
    bool on = false;
    size_t width = 0;
    int32_t start = 0;
    int32_t increment = 0;

    static Numbering from(std::u16string_view startText, std::u16string_view incrementText);
};

// Computes one row's new name from its original name and its row index. Each row passes the three
// stages (template, numbering, replace) in order, every stage splitting the previous result again;
// the counter of row k is start + k * increment, as if added once per row. The object keeps scratch
// buffers so that a pass over many rows allocates almost nothing.
class NamePreview {
public:
    NamePreview(NamePart part, const PageInputs& inputs, PathStyle style = kNativeStyle);

    // `out` receives the new name; it must not alias `original`.
    void compute(std::u16string_view original, size_t index, std::u16string& out);

    // The stages one after the other, each splitting the previous result again. compute() gives the
    // same names; it skips the splits whose outcome the inputs already fix.
    void computeStaged(std::u16string_view original, size_t index, std::u16string& out);

private:
    template <NamePart Part>
    bool computeDirect(std::u16string_view original, size_t index, std::u16string& out);
    template <NamePart Part>
    void computeStaged(std::u16string_view original, size_t index, std::u16string& out);
    int32_t counter(size_t index) const;

    NamePart m_part;
    PageInputs m_inputs;
    PresplitText m_template;
    bool m_templateKeepsSplit;
    Numbering m_numbering;
    PathStyle m_style;
    std::u16string m_first;
    std::u16string m_second;
};

// A page's preview as a function from the original names, in row order, to the new names.
std::vector<std::u16string> previewNames(const std::vector<std::u16string>& originals, NamePart part,
                                         const PageInputs& inputs, PathStyle style = kNativeStyle);

}  // namespace quill
