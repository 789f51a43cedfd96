#include "rules/name_rules.h"

#include <initializer_list>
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

// Whether the second unit of the pieces, joined in order, is a colon.
bool colonSecond(std::initializer_list<std::u16string_view> pieces) {
    size_t at = 1;
    for (std::u16string_view piece : pieces) {
        if (at < piece.size()) return piece[at] == u':';
        at -= piece.size();
    }
    return false;
}

std::u16string_view withoutDot(std::u16string_view extension) {
    return extension.empty() ? extension : extension.substr(1);
}

// A name cut around the part a page changes: a base name stands before its extension, an
// extension after its base name.
struct Cut {
    std::u16string_view before;
    std::u16string_view changed;
    std::u16string_view after;
};

template <NamePart Part>
Cut cut(const NameParts& parts) {
    if constexpr (Part == NamePart::BaseName) return {{}, parts.baseName, parts.extension};
    return {parts.baseName, parts.extension, {}};
}

// What the token stands for: the base name, or the extension without its dot.
template <NamePart Part>
std::u16string_view tokenValue(std::u16string_view changed) {
    if constexpr (Part == NamePart::BaseName) return changed;
    return withoutDot(changed);
}

// The template stage puts its copy straight in place of the base name, but after a dot of its own in
// place of the extension, even where the name had none.
template <NamePart Part>
constexpr std::u16string_view kTemplateLead = Part == NamePart::BaseName ? u"" : u".";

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

NamePreview::NamePreview(NamePart part, const PageInputs& inputs, PathStyle style)
    : m_part(part),
      m_inputs(inputs),
      m_template(inputs.templateText, originalToken(part)),
      m_templateKeepsSplit(keepsSplit(inputs.templateText, originalToken(part), style)),
      m_numbering(Numbering::from(inputs.startText, inputs.incrementText)),
      m_style(style) {}

int32_t NamePreview::counter(size_t index) const { return counterAt(m_numbering.start, m_numbering.increment, index); }

// Each part's own code is generated from the one template below, so that no row pays for asking
// which part it changes.
void NamePreview::compute(std::u16string_view original, size_t index, std::u16string& out) {
    if (m_part == NamePart::BaseName) {
        if (!computeDirect<NamePart::BaseName>(original, index, out)) {
            computeStaged<NamePart::BaseName>(original, index, out);
        }
    } else if (!computeDirect<NamePart::Extension>(original, index, out)) {
        computeStaged<NamePart::Extension>(original, index, out);
    }
}

void NamePreview::computeStaged(std::u16string_view original, size_t index, std::u16string& out) {
    if (m_part == NamePart::BaseName) {
        computeStaged<NamePart::BaseName>(original, index, out);
    } else {
        computeStaged<NamePart::Extension>(original, index, out);
    }
}

// With a template free of dots and separators, the later splits are known in advance: the changed
// part is the template's lead, the expanded template and the number, and the kept part stays where it
// was. Only a colon landing second (a drive, in the Windows style) can change that; such a row takes
// the staged way.
template <NamePart Part>
bool NamePreview::computeDirect(std::u16string_view original, size_t index, std::u16string& out) {
    if (!m_templateKeepsSplit) return false;
    const Cut source = cut<Part>(splitName(original, m_style));
    const bool numberBefore = m_numbering.on && m_inputs.position == NumberPosition::Before;

    if (m_inputs.searchText.empty() && m_style != PathStyle::Windows) {
        // Nothing to replace and no drive to look out for: the name is put together in place.
        out.clear();
        out.append(source.before).append(kTemplateLead<Part>);
        if (numberBefore) appendNumberText(out, counter(index), m_numbering.width);
        m_template.appendReplaced(out, tokenValue<Part>(source.changed));
        if (m_numbering.on && !numberBefore) appendNumberText(out, counter(index), m_numbering.width);
        out.append(source.after);
        return true;
    }

    m_first.clear();
    m_first.append(kTemplateLead<Part>);
    if (numberBefore) appendNumberText(m_first, counter(index), m_numbering.width);
    const size_t templateStart = m_first.size();
    m_template.appendReplaced(m_first, tokenValue<Part>(source.changed));
    const size_t templateEnd = m_first.size();
    if (m_numbering.on && !numberBefore) appendNumberText(m_first, counter(index), m_numbering.width);

    if (m_style == PathStyle::Windows) {
        const std::u16string_view expanded =
            std::u16string_view(m_first).substr(templateStart, templateEnd - templateStart);
        if (colonSecond({source.before, kTemplateLead<Part>, expanded, source.after}) ||
            colonSecond({source.before, m_first, source.after})) {
            return false;
        }
    }
    out.assign(source.before);
    appendReplaced(out, m_first, m_inputs.searchText, m_inputs.replacementText);
    out.append(source.after);
    return true;
}

template <NamePart Part>
void NamePreview::computeStaged(std::u16string_view original, size_t index, std::u16string& out) {
    // Template stage: the token stands for the original text of the changed part.
    const Cut source = cut<Part>(splitName(original, m_style));
    m_first.assign(source.before).append(kTemplateLead<Part>);
    m_template.appendReplaced(m_first, tokenValue<Part>(source.changed));
    m_first.append(source.after);

    if (m_numbering.on) {
        const Cut parts = cut<Part>(splitName(m_first, m_style));
        const bool numberBefore = m_inputs.position == NumberPosition::Before;
        std::u16string_view body = parts.changed;
        m_second.assign(parts.before);
        if constexpr (Part == NamePart::Extension) {
            // The number goes behind the extension's dot; in front of it, a dot is put in where the
            // name has none.
            if (numberBefore || !body.empty()) m_second.push_back(u'.');
            body = withoutDot(body);
        }
        if (numberBefore) appendNumberText(m_second, counter(index), m_numbering.width);
        m_second.append(body);
        if (!numberBefore) appendNumberText(m_second, counter(index), m_numbering.width);
        m_second.append(parts.after);
        std::swap(m_first, m_second);
    }

    // Replace stage always runs: it also drops whatever a separator in the template put in front.
    const Cut parts = cut<Part>(splitName(m_first, m_style));
    out.assign(parts.before);
    appendReplaced(out, parts.changed, m_inputs.searchText, m_inputs.replacementText);
    out.append(parts.after);
}

std::vector<std::u16string> previewNames(const std::vector<std::u16string>& originals, NamePart part,
                                         const PageInputs& inputs, PathStyle style) {
    NamePreview preview(part, inputs, style);
    std::vector<std::u16string> names(originals.size());
    for (size_t i = 0; i < originals.size(); ++i) preview.compute(originals[i], i, names[i]);
    return names;
}

}  // namespace quill
