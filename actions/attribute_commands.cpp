/*
 * Sets or clears one attribute bit on the files of the selected rows and words the outcome for the
 * user. The run brings the selection into ascending order, passes its rows to one platform editor
 * and sorts them into successes and failures. The editor's finish() has to come after the last
 * change and before the paths are built, because it can still turn counted successes into
 * failures. attributeMessage works from the finished result alone.
 */
#include "actions/attribute_commands.h"

#include <algorithm>
#include <string>

#include "platform/attributes.h"

namespace quill {

AttributeResult runAttributeCommand(const FileList& list, const Selection& selection, uint32_t bit,
                                    AttributeChange change, const AttributeProgress& progress) {
    AttributeResult result;
    if (selection.empty()) return result;
    result.ran = true;

    // In list order, each row once; a selection is usually that already.
    Selection rows;
    // An equal neighbour counts as out of order too, so {1, 3, 3} takes the path below that sorts
    // it and drops the second 3.
    const bool ascending = std::adjacent_find(selection.begin(), selection.end(),
                                              [](size_t a, size_t b) { return a >= b; }) == selection.end();
    if (!ascending) {
        rows = selection;
        std::sort(rows.begin(), rows.end());
        rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
    }
    const Selection& ordered = ascending ? selection : rows;
    // One editor for the run: it holds each folder of the rows as the rename run does.
    platform::AttributeEditor editor;
    const uint32_t set = change == AttributeChange::Set ? bit : 0;
    const uint32_t clear = change == AttributeChange::Clear ? bit : 0;
    std::vector<size_t> failedRows;
    for (const size_t row : ordered) {
        // The rows ascend, so once one lies past the end of the list, the rest do as well.
        if (row >= list.rowCount()) break;
        if (editor.change(list.folder(row), list.originalName(row), set, clear, row)) {
            ++result.succeeded;
        } else {
            failedRows.push_back(row);
        }
        if (progress && !progress(result.succeeded + failedRows.size(), ordered.size())) break;
    }
    // Rows whose file took the change but whose folder's list of hidden names did not.
    const std::vector<size_t> late = editor.finish();
    if (!late.empty()) {
        // Each late row was counted as a success in the loop, so it moves from one count to the
        // other.
        result.succeeded -= late.size();
        failedRows.insert(failedRows.end(), late.begin(), late.end());
        // The late rows were appended at the end; sorting restores list order for the paths.
        std::sort(failedRows.begin(), failedRows.end());
    }
    result.failedPaths.reserve(failedRows.size());
    for (const size_t row : failedRows) result.failedPaths.push_back(list.fullPath(row));
    return result;
}

namespace {

constexpr size_t kListedFailures = 10;

void appendNumber(std::u16string& out, size_t value) {
    const std::string digits = std::to_string(value);
    out.append(digits.begin(), digits.end());
}

}  // namespace

std::u16string attributeMessage(const AttributeResult& result) {
    if (!result.ran) return std::u16string(kNoAttributeSelection);
    if (result.failedPaths.empty()) return std::u16string(kAttributesSet);

    std::u16string text = u"设置属性成功:";
    appendNumber(text, result.succeeded);
    text += u"个文件\n设置属性失败:";
    appendNumber(text, result.failedPaths.size());
    text += u"个文件\n";
    const size_t listed = std::min(result.failedPaths.size(), kListedFailures);
    for (size_t i = 0; i < listed; ++i) text.append(result.failedPaths[i]).push_back(u'\n');
    // With 12 failures, ten paths are listed and this line stands for the other two, while the
    // count above still says 12.
    if (result.failedPaths.size() > kListedFailures) text += u"……\n";
    return text;
}

}  // namespace quill
