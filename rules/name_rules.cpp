#include "rules/name_rules.h"

#include <utility>

#include "rules/number.h"
#include "rules/replace.h"

namespace quill {
namespace {

// True when the template can add no dot and no separator, whatever the token stands for.
bool keepsSplit(std::u16string_view templateText, std::u16string_view token, PathStyle style) {
    const std::u16string withoutToken = replaceAll(templateText, token, u"");
    for (char16_t c : withoutToken) {
        if (c == u'.' || isSeparator(c, style)) return false;
    }
    return true;
}

// Whether the second unit of a followed by b is a colon.
bool colonSecond(std::u16string_view a, std::u16string_view b) {
    if (a.size() >= 2) return a[1] == u':';
    if (a.size() == 1) return !b.empty() && b[0] == u':';
    return b.size() >= 2 && b[1] == u':';
}

}  // namespace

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
    : m_inputs(inputs),
      m_template(inputs.templateText, kOriginalNameToken),
      m_templateKeepsSplit(keepsSplit(inputs.templateText, kOriginalNameToken, style)),
      m_numbering(Numbering::from(inputs.startText, inputs.incrementText)),
      m_style(style) {}

void BaseNamePreview::compute(std::u16string_view original, size_t index, std::u16string& out) {
    if (!computeDirect(original, index, out)) computeStaged(original, index, out);
}

// With a template free of dots and separators, the later splits are known in advance: the base name
// is whatever precedes the original extension. Only a colon landing second (a drive, in the Windows
// style) can change that; such a row takes the staged way.
bool BaseNamePreview::computeDirect(std::u16string_view original, size_t index, std::u16string& out) {
    if (!m_templateKeepsSplit) return false;
    const NameParts source = splitName(original, m_style);
    const bool numberBefore = m_numbering.on && m_inputs.position == NumberPosition::Before;
    const int32_t counter = counterAt(m_numbering.start, m_numbering.increment, index);

    m_first.clear();
    if (numberBefore) appendNumberText(m_first, counter, m_numbering.width);
    const size_t templateStart = m_first.size();
    m_template.appendReplaced(m_first, source.baseName);
    const size_t templateEnd = m_first.size();
    if (m_numbering.on && !numberBefore) appendNumberText(m_first, counter, m_numbering.width);

    if (m_style == PathStyle::Windows) {
        const std::u16string_view expanded =
            std::u16string_view(m_first).substr(templateStart, templateEnd - templateStart);
        if (colonSecond(expanded, source.extension) || colonSecond(m_first, source.extension)) return false;
    }
    out.clear();
    appendReplaced(out, m_first, m_inputs.searchText, m_inputs.replacementText);
    out.append(source.extension);
    return true;
}

void BaseNamePreview::computeStaged(std::u16string_view original, size_t index, std::u16string& out) {
    // Template stage: the token stands for the original base name; the original extension follows.
    const NameParts source = splitName(original, m_style);
    m_first.clear();
    m_template.appendReplaced(m_first, source.baseName);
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
    : m_inputs(inputs),
      m_template(inputs.templateText, kOriginalExtensionToken),
      m_templateKeepsSplit(keepsSplit(inputs.templateText, kOriginalExtensionToken, style)),
      m_numbering(Numbering::from(inputs.startText, inputs.incrementText)),
      m_style(style) {}

void ExtensionPreview::compute(std::u16string_view original, size_t index, std::u16string& out) {
    if (!computeDirect(original, index, out)) computeStaged(original, index, out);
}

// With a template free of dots and separators, the extension always starts at the dot put in after
// the original base name, and the number never moves it.
bool ExtensionPreview::computeDirect(std::u16string_view original, size_t index, std::u16string& out) {
    if (!m_templateKeepsSplit) return false;
    const NameParts source = splitName(original, m_style);
    const std::u16string_view dotless = source.extension.empty() ? source.extension : source.extension.substr(1);
    const bool numberBefore = m_numbering.on && m_inputs.position == NumberPosition::Before;
    const int32_t counter = counterAt(m_numbering.start, m_numbering.increment, index);

    m_first.clear();
    m_first.push_back(u'.');
    if (numberBefore) appendNumberText(m_first, counter, m_numbering.width);
    const size_t templateStart = m_first.size();
    m_template.appendReplaced(m_first, dotless);
    const size_t templateEnd = m_first.size();
    if (m_numbering.on && !numberBefore) appendNumberText(m_first, counter, m_numbering.width);

    if (m_style == PathStyle::Windows) {
        // The template stage's name is base, dot, expanded template; the numbered one is base + m_first.
        const std::u16string_view expanded =
            std::u16string_view(m_first).substr(templateStart, templateEnd - templateStart);
        const bool templateStageColon = source.baseName.empty() ? !expanded.empty() && expanded[0] == u':'
                                                                : colonSecond(source.baseName, u".");
        if (templateStageColon || colonSecond(source.baseName, m_first)) return false;
    }
    out.clear();
    out.append(source.baseName);
    appendReplaced(out, m_first, m_inputs.searchText, m_inputs.replacementText);
    return true;
}

void ExtensionPreview::computeStaged(std::u16string_view original, size_t index, std::u16string& out) {
    // Template stage: base name, a dot (always), then the template with the token standing for the
    // original extension without its dot.
    const NameParts source = splitName(original, m_style);
    const std::u16string_view dotless = source.extension.empty() ? source.extension : source.extension.substr(1);
    m_first.clear();
    m_first.append(source.baseName).push_back(u'.');
    m_template.appendReplaced(m_first, dotless);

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
