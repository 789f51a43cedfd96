#include "rules/name_rules.h"

#include <utility>

#include "rules/number.h"
#include "rules/replace.h"

namespace quill {

Numbering Numbering::from(std::u16string_view startText, std::u16string_view incrementText) {
    Numbering n;
    if (startText.empty()) return n;
    n.on = true;
    n.width = startText.size();
    n.start = readNumber(startText);
    n.increment = readNumber(incrementText);
    return n;
}

BaseNamePreview::BaseNamePreview(const BaseNameInputs& inputs, PathStyle style)
    : m_inputs(inputs), m_numbering(Numbering::from(inputs.startText, inputs.incrementText)), m_style(style) {}

void BaseNamePreview::compute(std::u16string_view original, size_t index, std::u16string& out) {
    // Template stage: the token stands for the original base name; the original extension follows.
    const NameParts source = splitName(original, m_style);
    m_first.clear();
    appendReplaced(m_first, m_inputs.templateText, kOriginalNameToken, source.baseName);
    m_first.append(source.extension);

    if (m_numbering.on) {
        const NameParts parts = splitName(m_first, m_style);
        const int32_t counter = counterAt(m_numbering.start, m_numbering.increment, index);
        m_second.clear();
        if (m_inputs.position == NumberPosition::Before) {
            appendNumberText(m_second, counter, m_numbering.width);
            m_second.append(parts.baseName);
        } else {
            m_second.append(parts.baseName);
            appendNumberText(m_second, counter, m_numbering.width);
        }
        m_second.append(parts.extension);
        std::swap(m_first, m_second);
    }

    // Replace stage always runs: it also drops whatever a separator in the template put in front.
    const NameParts parts = splitName(m_first, m_style);
    out.clear();
    appendReplaced(out, parts.baseName, m_inputs.searchText, m_inputs.replacementText);
    out.append(parts.extension);
}

ExtensionPreview::ExtensionPreview(const ExtensionInputs& inputs, PathStyle style)
    : m_inputs(inputs), m_numbering(Numbering::from(inputs.startText, inputs.incrementText)), m_style(style) {}

void ExtensionPreview::compute(std::u16string_view original, size_t index, std::u16string& out) {
    // Template stage: base name, a dot (always), then the template with the token standing for the
    // original extension without its dot.
    const NameParts source = splitName(original, m_style);
    const std::u16string_view dotless = source.extension.empty() ? source.extension : source.extension.substr(1);
    m_first.clear();
    m_first.append(source.baseName).push_back(u'.');
    appendReplaced(m_first, m_inputs.templateText, kOriginalExtensionToken, dotless);

    if (m_numbering.on) {
        const NameParts parts = splitName(m_first, m_style);
        const int32_t counter = counterAt(m_numbering.start, m_numbering.increment, index);
        m_second.clear();
        m_second.append(parts.baseName);
        if (m_inputs.position == NumberPosition::Before) {
            m_second.push_back(u'.');
            appendNumberText(m_second, counter, m_numbering.width);
            if (!parts.extension.empty()) m_second.append(parts.extension.substr(1));
        } else {
            m_second.append(parts.extension);
            appendNumberText(m_second, counter, m_numbering.width);
        }
        std::swap(m_first, m_second);
    }

    const NameParts parts = splitName(m_first, m_style);
    out.clear();
    out.append(parts.baseName);
    appendReplaced(out, parts.extension, m_inputs.searchText, m_inputs.replacementText);
}

namespace {

template <typename Preview, typename Inputs>
std::vector<std::u16string> previewAll(const std::vector<std::u16string>& originals, const Inputs& inputs,
                                       PathStyle style) {
    Preview preview(inputs, style);
    std::vector<std::u16string> names(originals.size());
    for (size_t i = 0; i < originals.size(); ++i) preview.compute(originals[i], i, names[i]);
    return names;
}

}  // namespace

std::vector<std::u16string> previewBaseNames(const std::vector<std::u16string>& originals,
                                             const BaseNameInputs& inputs, PathStyle style) {
    return previewAll<BaseNamePreview>(originals, inputs, style);
}

std::vector<std::u16string> previewExtensions(const std::vector<std::u16string>& originals,
                                              const ExtensionInputs& inputs, PathStyle style) {
    return previewAll<ExtensionPreview>(originals, inputs, style);
}

}  // namespace quill
